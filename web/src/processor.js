// The Murmelix AudioWorkletProcessor, and the glue over the module's WebAssembly exports that it shares with the offline renderer.
//
// Self-contained, so that a bundler may copy it as one file: the worklet
// scope has no fetch, so the module comes compiled in processorOptions and is
// instantiated synchronously; it imports nothing.

// The small WebAssembly module of frames.c, its bytes filled in when the
// package is built (the worklet scope has no base64 decoder either).
const kFramesWasm = new Uint8Array([/*@FRAMES_WASM_BYTES@*/]);

// Frames per call of the module: the render quantum of the Web Audio API.
export const kBlockFrames = 128;

// Frames the sample buffers hold; a render quantum of up to this many frames is one call.
const kCapacityFrames = 16384;

const kInfoBytes = 148;
const kParamInfoBytes = 44;

let framesModule = null;

function nulTerminated(bytes) {
  const end = bytes.indexOf(0);
  let text = "";
  for (const byte of end < 0 ? bytes : bytes.subarray(0, end)) text += String.fromCharCode(byte);
  return text;
}

// Room for the host's buffers: pages added to the module's memory, which the
// module never grows itself and never touches (memory.grow returns the old size).
function reserveBytes(memory, bytes) {
  return memory.grow(Math.ceil(bytes / 65536)) * 65536;
}

// One effect instance: an instance of the module (its state is the
// instance's memory), with a left and a right channel buffer of
// kCapacityFrames frames and the stereo frames between them.
export class ModuleInstance {
  // Instantiation: synchronous, so that a worklet can make one in its constructor.
  constructor(wasmModule) {
    const instance = new WebAssembly.Instance(wasmModule, {});
    const exports = instance.exports;
    for (const name of ["memory", "qulm_mod_init", "qulm_mod_process", "qulm_mod_set_param",
      "qulm_mod_get_param", "qulm_mod_get_param_count", "qulm_mod_get_param_info", "qulm_mod_get_info"]) {
      if (!(name in exports)) throw new Error(`the WebAssembly module is not Murmelix: it exports no ${name}`);
    }
    this.exports = exports;
    const memory = exports.memory;
    const channelBytes = kCapacityFrames * 4;
    const base = reserveBytes(memory, 4 * channelBytes + kInfoBytes);
    this.framesPointer = base;
    this.leftPointer = base + 2 * channelBytes;
    this.rightPointer = base + 3 * channelBytes;
    this.recordPointer = base + 4 * channelBytes;
    /** The left and right channels: input before processChannels, output after. */
    this.left = new Float32Array(memory.buffer, this.leftPointer, kCapacityFrames);
    this.right = new Float32Array(memory.buffer, this.rightPointer, kCapacityFrames);
    this.record = new Uint8Array(memory.buffer, this.recordPointer, kInfoBytes);
    framesModule ??= new WebAssembly.Module(kFramesWasm);
    this.frames = new WebAssembly.Instance(framesModule, { env: { memory } }).exports;
  }

  get capacityFrames() {
    return kCapacityFrames;
  }

  // Not concurrently with processChannels: the rate, and a fresh engine; parameters are kept.
  init(sampleRate) {
    this.exports.qulm_mod_init(sampleRate);
  }

  // The value is rounded to single precision, as the module stores it.
  setParam(index, value) {
    this.exports.qulm_mod_set_param(index, value);
  }

  getParam(index) {
    return this.exports.qulm_mod_get_param(index);
  }

  paramCount() {
    return this.exports.qulm_mod_get_param_count();
  }

  // The module's own description of parameter `index`: { name, min, max, default }.
  paramInfo(index) {
    this.exports.qulm_mod_get_param_info(index, this.recordPointer);
    const view = new DataView(this.record.buffer, this.recordPointer, kParamInfoBytes);
    return {
      name: nulTerminated(this.record.subarray(0, 32)),
      min: view.getFloat32(32, true),
      max: view.getFloat32(36, true),
      default: view.getFloat32(40, true),
    };
  }

  // The module's record: { name, author, version }.
  info() {
    this.exports.qulm_mod_get_info(this.recordPointer);
    return {
      name: nulTerminated(this.record.subarray(0, 64)),
      author: nulTerminated(this.record.subarray(64, 128)),
      version: nulTerminated(this.record.subarray(128, 144)),
    };
  }

  // Real-time safe: scrambles the first `frames` frames of left and right in place.
  processChannels(frames) {
    this.frames.interleave(this.framesPointer, this.leftPointer, this.rightPointer, frames);
    this.exports.qulm_mod_process(this.framesPointer, frames, 2);
    this.frames.deinterleave(this.leftPointer, this.rightPointer, this.framesPointer, frames);
  }
}

// Messages from MurmelixNode, each applied when it arrives, between two
// render quanta, so that it takes effect at the start of the next one:
//   { type: "set", changes: [[index, value], ...] }   in order
//   { type: "reset" }                                 a fresh engine, parameters kept
// With `ack`, the reply { ack, frame } names the context frame from which it applies.
function defineProcessor() {
  class MurmelixProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const { module, values } = options.processorOptions;
      this.instance = new ModuleInstance(module);
      values.forEach((value, index) => this.instance.setParam(index, value));
      this.instance.init(sampleRate);
      this.viewFrames = 0;
      this.useViews(kBlockFrames);
      this.port.onmessage = (event) => this.receive(event.data);
      this.port.postMessage({ type: "ready", frame: currentFrame });
    }

    // The channel buffers as views of one quantum's length, for typed-array copies.
    useViews(frames) {
      if (frames > kCapacityFrames) throw new RangeError(`a render quantum of ${frames} frames is more than ${kCapacityFrames}`);
      this.leftView = this.instance.left.subarray(0, frames);
      this.rightView = this.instance.right.subarray(0, frames);
      this.viewFrames = frames;
    }

    receive(message) {
      if (message.type === "set") {
        for (const [index, value] of message.changes) this.instance.setParam(index, value);
      } else if (message.type === "reset") {
        this.instance.init(sampleRate);
      }
      if (message.ack !== undefined) this.port.postMessage({ ack: message.ack, frame: currentFrame });
    }

    // Audio thread, real-time safe: typed-array copies and WebAssembly calls
    // only; mono input is duplicated, no input is silence.
    process(inputs, outputs) {
      const input = inputs[0];
      const output = outputs[0];
      const frames = output[0].length;
      if (frames !== this.viewFrames) this.useViews(frames);
      if (input.length === 0) {
        this.leftView.fill(0);
        this.rightView.fill(0);
      } else {
        this.leftView.set(input[0]);
        this.rightView.set(input.length > 1 ? input[1] : input[0]);
      }
      this.instance.processChannels(frames);
      output[0].set(this.leftView);
      if (output.length > 1) output[1].set(this.rightView);
      return true;
    }
  }
  registerProcessor("murmelix", MurmelixProcessor);
}

if (typeof AudioWorkletProcessor === "function" && typeof registerProcessor === "function") {
  defineProcessor();
}
