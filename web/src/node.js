// The murmelix package under node: as in a page, with the module read from this folder.
import { readFile } from "node:fs/promises";
import { useDefaultWasmReader } from "./wasm.js";

useDefaultWasmReader(() => readFile(new URL("./murmelix.wasm", import.meta.url)));

export * from "./murmelix.js";
