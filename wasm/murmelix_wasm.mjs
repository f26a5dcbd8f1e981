// Murmelix.wasm for a JavaScript host: a fresh instance of the module, and the
// room where the host puts its sample buffers and records (docs/portability.md).
//
// The module imports nothing and allocates nothing, and never grows its
// memory: the pages a host adds with memory.grow are the host's alone.
// Growing replaces memory.buffer, so views are made after the last growth,
// and growing allocates, so it is done at setup, never on the audio thread.

const kPageBytes = 65536;

// The eight exported functions, by the names of the module's C interface.
export const kModuleFunctions = [
  'qulm_mod_get_info', 'qulm_mod_init', 'qulm_mod_process', 'qulm_mod_shutdown',
  'qulm_mod_get_param_count', 'qulm_mod_get_param_info', 'qulm_mod_set_param',
  'qulm_mod_get_param',
];

// Sizes of the records that qulm_mod_get_info and qulm_mod_get_param_info fill.
export const kModuleInfoBytes = 148;
export const kParamInfoBytes = 44;

// One effect instance: every instance starts from the state at load, as a
// freshly loaded Murmelix.so does. `module` is a WebAssembly.Module or its bytes.
export function instantiateMurmelix(module) {
  const compiled = module instanceof WebAssembly.Module ? module : new WebAssembly.Module(module);
  return new WebAssembly.Instance(compiled, {}).exports;
}

// Adds at least `bytes` bytes of room for the host; returns the byte offset
// where it starts (a multiple of 65536, so aligned for any view).
export function reserveHostBytes(memory, bytes) {
  const pages = Math.max(1, Math.ceil(bytes / kPageBytes));
  return memory.grow(pages) * kPageBytes;
}
