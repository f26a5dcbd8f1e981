// The npm package as npm packs it: its files and sizes, its metadata, its types, and its parameter list against the module's own.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import test from "node:test";
import { importPackage, kPackageDir, kSourceDir, tempFolder } from "./support.mjs";

const kProjectVersion = process.argv[3];
const murmelix = await importPackage();

const kFiles = [
  "LICENSE", "README.md", "package.json", "murmelix.wasm", "murmelix.d.ts", "names.d.ts",
  "murmelix.js", "node.js", "murmelix-node.js", "processor.js", "offline.js", "settings.js", "wasm.js", "wav.js",
  "params.js", "presets.js",
].sort();

test("npm pack gives a small tarball of exactly the package's files", () => {
  const [packed] = JSON.parse(execFileSync("npm", ["pack", "--dry-run", "--json", "--ignore-scripts"], { cwd: kPackageDir, encoding: "utf8" }));
  assert.deepEqual(packed.files.map((f) => f.path).sort(), kFiles);
  assert.ok(packed.size < 40 * 1024, `the tarball is ${packed.size} bytes`);
  assert.ok(packed.unpackedSize < 120 * 1024, `the package unpacks to ${packed.unpackedSize} bytes`);
  console.log(`# ${packed.filename}: ${packed.size} bytes packed, ${packed.unpackedSize} unpacked, ${packed.files.length} files`);
});

test("package.json carries the project's version and licence, and its entries exist", () => {
  const manifest = JSON.parse(readFileSync(path.join(kPackageDir, "package.json"), "utf8"));
  assert.equal(manifest.name, "murmelix");
  assert.equal(manifest.version, kProjectVersion);
  assert.equal(manifest.license, "ISC");
  assert.match(readFileSync(path.join(kSourceDir, "LICENSE"), "utf8"), /^ISC License/);
  const targets = [manifest.types, ...Object.values(manifest.exports).flatMap((e) => (typeof e === "string" ? [e] : Object.values(e)))];
  for (const target of targets) assert.ok(existsSync(path.join(kPackageDir, target)), target);
  assert.deepEqual(Object.keys(manifest.exports).slice(0, 2), [".", "./processor"]);
});

test("the parameter list in the package is the one the WebAssembly module reports", async () => {
  const instance = new murmelix.ModuleInstance(await murmelix.loadModule());
  assert.equal(instance.paramCount(), murmelix.params.length);
  for (const param of murmelix.params) {
    const single = (x) => Math.fround(x);
    assert.deepEqual(instance.paramInfo(param.index), { name: param.name, min: single(param.min), max: single(param.max), default: single(param.default) });
    assert.equal(instance.getParam(param.index), Math.fround(param.default));
  }
  assert.deepEqual(instance.info(), { name: "Murmelix", author: "Tarvolo", version: "1.0" });
  for (const preset of murmelix.presets) {
    assert.deepEqual(Object.keys(preset.values), murmelix.params.map((p) => p.id), preset.id);
    assert.match(preset.intelligibility.reading, /^[a-z ]+$/);
  }
});

test("a web app's TypeScript against the package's declarations compiles", (t) => {
  const require = createRequire(path.join(kSourceDir, "web", "package.json"));
  let tsc;
  try {
    tsc = require.resolve("typescript/bin/tsc");
  } catch {
    t.skip("typescript is not installed: run `npm ci` in web/");
    return;
  }
  const folder = tempFolder(t);
  mkdirSync(path.join(folder, "node_modules"));
  symlinkSync(kPackageDir, path.join(folder, "node_modules", "murmelix"));
  writeFileSync(path.join(folder, "package.json"), JSON.stringify({ type: "module" }));
  writeFileSync(path.join(folder, "consumer.ts"), readFileSync(path.join(import.meta.dirname, "types", "consumer.ts")));
  writeFileSync(path.join(folder, "tsconfig.json"), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, target: "es2022", module: "node16", moduleResolution: "node16", lib: ["es2022", "dom"], types: [] },
    files: ["consumer.ts"],
  }));
  try {
    execFileSync(process.execPath, [tsc, "-p", folder], { cwd: folder, encoding: "utf8", stdio: "pipe" });
  } catch (error) {
    assert.fail(`tsc: ${error.stdout}${error.stderr}`);
  }
});
