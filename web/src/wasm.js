// The compiled module: given by the caller, or read once from beside this file.
let readDefault = async () => {
  const url = new URL("./murmelix.wasm", import.meta.url);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
};
let defaultModule = null;

// How the package's entry for node reads the file.
export function useDefaultWasmReader(reader) {
  readDefault = reader;
  defaultModule = null;
}

// A WebAssembly.Module from a module, the bytes of one, a Response, or a URL
// (string or URL) to fetch; the package's own file when `source` is undefined.
export async function loadModule(source) {
  if (source === undefined) {
    defaultModule ??= readDefault().then((bytes) => WebAssembly.compile(bytes));
    try {
      return await defaultModule;
    } catch (error) {
      defaultModule = null;
      throw error;
    }
  }
  if (source instanceof WebAssembly.Module) return source;
  if (typeof Response !== "undefined" && source instanceof Response) return WebAssembly.compile(await source.arrayBuffer());
  if (typeof source === "string" || source instanceof URL) {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`cannot load ${source}: HTTP ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
  return WebAssembly.compile(source);
}
