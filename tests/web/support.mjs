// Shared pieces of the package's tests: the build's paths, the native host, bit comparison, and Debian's chromium.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const kSourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
// The build tree, given by ctest as the first argument.
export const kBuildDir = path.resolve(process.argv[2] ?? path.join(kSourceDir, "build"));
export const kWebRoot = path.join(kBuildDir, "web");
export const kPackageDir = path.join(kWebRoot, "murmelix");
export const kSkipCode = 77;

export function skip(reason) {
  console.log(`SKIP: ${reason}`);
  process.exit(kSkipCode);
}

export function tempFolder(t) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "murmelix-web-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// `murmelix process IN OUT --float --block 128 ARGS...`, the reference for every render.
export function nativeProcess(input, output, args = []) {
  execFileSync(path.join(kBuildDir, "murmelix"), ["process", input, output, "--float", "--block", "128", "-q", ...args]);
  return output;
}

export { bitDifferences } from "./pages/bit_differences.mjs";

// The package's entry for node, and its WAV codec.
export async function importPackage() {
  return import(path.join(kPackageDir, "node.js"));
}

// playwright-core from web/node_modules (`npm ci` in web/), or a skip.
export function playwright() {
  const require = createRequire(path.join(kSourceDir, "web", "package.json"));
  try {
    return require("playwright-core");
  } catch {
    skip("playwright-core is not installed: run `npm ci` in web/");
  }
}

export function chromiumPath() {
  if (process.env.MURMELIX_CHROMIUM) return process.env.MURMELIX_CHROMIUM;
  for (const folder of (process.env.PATH ?? "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        const file = path.join(folder, name);
        readFileSync(file, { length: 1 });
        return file;
      } catch {}
    }
  }
  skip("no chromium on PATH (Debian: apt-get install chromium)");
}

// Debian's chromium, headless, with a fake microphone that plays `microphoneWav`.
export async function launchChromium({ microphoneWav, denyMicrophone = false } = {}) {
  const { chromium } = playwright();
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
    "--use-fake-device-for-media-stream",
  ];
  if (!denyMicrophone) args.push("--use-fake-ui-for-media-stream");
  if (microphoneWav) args.push(`--use-file-for-fake-audio-capture=${microphoneWav}`);
  // playwright-core gives chromium a fresh profile of its own and --no-sandbox where needed.
  return chromium.launch({ executablePath: chromiumPath(), args, chromiumSandbox: process.getuid?.() !== 0 });
}
