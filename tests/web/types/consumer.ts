// A web app's use of the package, which `tsc --noEmit` must accept as typed.
import { MurmelixNode, decodeWav, encodeWav, params, presets, processBuffer, type ParamId, type PresetId } from "murmelix";

export async function scrambleLive(context: AudioContext, stream: MediaStream): Promise<MurmelixNode> {
  const node = await MurmelixNode.create(context, { preset: "privacy", params: { mix: 0.9 }, processorUrl: "/assets/processor.js" });
  context.createMediaStreamSource(stream).connect(node).connect(context.destination);
  node.set("grainSizeMs", 120);
  node.set("Grain Size ms", 120);
  const frame: number = await node.setParams({ pitchScramble: 5, density: 6 });
  await node.applyPreset("unintelligible");
  await node.reset();
  const id: ParamId = params[0].id;
  const preset: PresetId = presets[0].id;
  console.log(frame, id, preset, node.get(id), node.getParams().mix);
  return node;
}

export async function scrambleFile(bytes: ArrayBuffer): Promise<Uint8Array> {
  const { sampleRate, channels } = decodeWav(bytes);
  const [left, right] = await processBuffer(channels, sampleRate, { preset: "light-blur", tailSeconds: 0.5 });
  return encodeWav([left, right], sampleRate);
}
