// WAV files: 32-bit float ones written from channels, and PCM or float ones read into channels.

// A WAVE_FORMAT_IEEE_FLOAT file of 32-bit samples: the exact values, as
// `murmelix process --float` writes them.
export function encodeWav(channels, sampleRate) {
  const count = channels.length;
  const frames = count ? channels[0].length : 0;
  const dataBytes = frames * count * 4;
  const bytes = new ArrayBuffer(58 + dataBytes);
  const view = new DataView(bytes);
  const text = (offset, value) => [...value].forEach((c, i) => view.setUint8(offset + i, c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 50 + dataBytes, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 18, true);
  view.setUint16(20, 3, true);
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  view.setUint16(36, 0, true);
  text(38, "fact");
  view.setUint32(42, 4, true);
  view.setUint32(46, frames, true);
  text(50, "data");
  view.setUint32(54, dataBytes, true);
  for (let i = 0, at = 58; i < frames; ++i) {
    for (let c = 0; c < count; ++c, at += 4) view.setFloat32(at, channels[c][i], true);
  }
  return new Uint8Array(bytes);
}

// { sampleRate, channels: Float32Array[] } from the bytes of a WAV file:
// 16-, 24- or 32-bit PCM (scaled by 2^-15, 2^-23, 2^-31, as libsndfile
// does) or 32-bit float; Error for anything else.
export function decodeWav(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (offset) => String.fromCharCode(...bytes.subarray(offset, offset + 4));
  if (bytes.length < 12 || tag(0) !== "RIFF" || tag(8) !== "WAVE") throw new Error("not a WAV file");
  let format = null;
  for (let offset = 12; offset + 8 <= bytes.length;) {
    const size = view.getUint32(offset + 4, true);
    const body = offset + 8;
    if (tag(offset) === "fmt ") {
      let code = view.getUint16(body, true);
      if (code === 0xfffe) code = view.getUint16(body + 24, true);
      format = { code, channels: view.getUint16(body + 2, true), sampleRate: view.getUint32(body + 4, true), bits: view.getUint16(body + 14, true) };
    } else if (tag(offset) === "data") {
      if (!format) throw new Error("WAV data before its format");
      const { code, channels: count, bits, sampleRate } = format;
      const width = bits / 8;
      const frames = Math.floor(Math.min(size, bytes.length - body) / (width * count));
      const channels = Array.from({ length: count }, () => new Float32Array(frames));
      const read = code === 3 && bits === 32 ? (at) => view.getFloat32(at, true)
        : code === 1 && bits === 16 ? (at) => view.getInt16(at, true) / 32768
        : code === 1 && bits === 24 ? (at) => ((view.getInt8(at + 2) << 16) | view.getUint16(at, true)) / 8388608
        : code === 1 && bits === 32 ? (at) => view.getInt32(at, true) / 2147483648
        : null;
      if (!read) throw new Error(`WAV format ${code} with ${bits}-bit samples is not read here`);
      for (let i = 0, at = body; i < frames; ++i) {
        for (let c = 0; c < count; ++c, at += width) channels[c][i] = read(at);
      }
      return { sampleRate, channels };
    }
    offset = body + size + (size & 1);
  }
  throw new Error("WAV file without data");
}
