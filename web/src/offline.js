// Whole buffers through the module, in blocks, as the command-line host processes files.
import { ModuleInstance, kBlockFrames } from "./processor.js";
import { loadModule } from "./wasm.js";
import { valuesOf } from "./settings.js";

function channelsOf(input) {
  if (input && typeof input.getChannelData === "function") {
    return Array.from({ length: input.numberOfChannels }, (_, c) => input.getChannelData(c));
  }
  if (Array.isArray(input) && input.every((channel) => channel instanceof Float32Array)) return input;
  throw new TypeError("the input must be an AudioBuffer or an array of Float32Array channels");
}

// Synchronous: [left, right] for one or two channels of `sampleRate`; a mono
// input is duplicated, as the command-line host does.
export function renderChannels(wasmModule, input, sampleRate, options = {}) {
  const channels = channelsOf(input);
  if (channels.length < 1 || channels.length > 2) throw new RangeError(`the input has ${channels.length} channels; Murmelix takes one or two`);
  const length = channels[0].length;
  if (channels.some((channel) => channel.length !== length)) throw new RangeError("the input's channels differ in length");
  if (!(sampleRate > 0) || !Number.isFinite(sampleRate)) throw new RangeError(`the sample rate must be positive, not ${sampleRate}`);
  const blockFrames = options.blockFrames ?? kBlockFrames;
  const tailFrames = Math.round((options.tailSeconds ?? 0) * sampleRate);
  if (!Number.isInteger(blockFrames) || blockFrames < 1) throw new RangeError(`blockFrames must be a whole number from 1, not ${blockFrames}`);
  if (!(tailFrames >= 0)) throw new RangeError(`tailSeconds must not be negative, not ${options.tailSeconds}`);

  const instance = new ModuleInstance(wasmModule);
  valuesOf(options.preset, options.params).forEach((value, index) => instance.setParam(index, value));
  instance.init(sampleRate);
  const frames = length + tailFrames;
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  left.set(channels[0]);
  right.set(channels.length > 1 ? channels[1] : channels[0]);
  const step = Math.min(blockFrames, instance.capacityFrames);
  for (let start = 0; start < frames; start += step) {
    const count = Math.min(step, frames - start);
    instance.left.set(left.subarray(start, start + count));
    instance.right.set(right.subarray(start, start + count));
    instance.processChannels(count);
    left.set(instance.left.subarray(0, count), start);
    right.set(instance.right.subarray(0, count), start);
  }
  return [left, right];
}

export async function processBuffer(input, sampleRate, options = {}) {
  const rate = sampleRate ?? input?.sampleRate;
  return renderChannels(await loadModule(options.wasm), input, rate, options);
}
