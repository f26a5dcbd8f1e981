// The murmelix package: the scrambler in a page (MurmelixNode) and for whole buffers (processBuffer).
export { MurmelixNode } from "./murmelix-node.js";
export { processBuffer, renderChannels } from "./offline.js";
export { loadModule } from "./wasm.js";
export { findParam } from "./settings.js";
export { params } from "./params.js";
export { presets, defaultsIntelligibility } from "./presets.js";
export { ModuleInstance, kBlockFrames } from "./processor.js";
export { encodeWav, decodeWav } from "./wav.js";
