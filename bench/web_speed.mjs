#!/usr/bin/env node
// Murmelix.wasm under node against the native module in alternating rounds, and the worklet's share of the render quantum in chromium.
//
//   node bench/web_speed.mjs [BUILD_DIR] [ROUNDS]
//
// BUILD_DIR is a build with -DMURMELIX_BUILD_WASM=ON -DMURMELIX_BUILD_WEB=ON
// (default build). Both sides process 58 s of speech (examples/speech.wav
// seven times) with the defaults and six voices: the native module through
// murmelix_module_time (qulm_mod_init and 512-frame blocks, timed inside
// the program), the WebAssembly module in this process through the package's
// ModuleInstance (blocks of 512 and of 128 frames, the copies in and out
// included). In chromium, an OfflineAudioContext renders the same speech at
// 48 kHz through MurmelixNode and, in the alternate rounds, through a plain
// GainNode; the difference over the audio's length is the worklet's share of
// each render quantum's time.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const kSource = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const build = path.resolve(process.argv[2] ?? path.join(kSource, "build"));
const rounds = Number(process.argv[3] ?? 15);
process.argv[2] = build;
const { launchChromium } = await import("../tests/web/support.mjs");
const { serve } = await import("../web/serve.mjs");
const murmelix = await import(path.join(build, "web", "murmelix", "node.js"));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const speech = murmelix.decodeWav(readFileSync(path.join(kSource, "examples", "speech.wav")));
const mono = new Float32Array(speech.channels[0].length * 7);
for (let i = 0; i < 7; ++i) mono.set(speech.channels[0], i * speech.channels[0].length);
const folder = mkdtempSync(path.join(os.tmpdir(), "murmelix-bench-"));
const input = path.join(folder, "speech58.wav");
writeFileSync(input, murmelix.encodeWav([mono], speech.sampleRate));
const seconds = mono.length / speech.sampleRate;
const kDensity = murmelix.findParam("density");

function nativeRound() {
  return Number(execFileSync(path.join(build, "murmelix_module_time"), [path.join(build, "Murmelix.so"), input, `${kDensity}=6`], { encoding: "utf8" }));
}

const wasmModule = await murmelix.loadModule();
function wasmRound(blockFrames) {
  const output = new Float32Array(mono.length);
  const started = performance.now();
  const instance = new murmelix.ModuleInstance(wasmModule);
  instance.setParam(kDensity, 6);
  instance.init(speech.sampleRate);
  for (let start = 0; start < mono.length; start += blockFrames) {
    const block = mono.subarray(start, Math.min(start + blockFrames, mono.length));
    instance.left.set(block);
    instance.right.set(block);
    instance.processChannels(block.length);
    output.set(instance.left.subarray(0, block.length), start);
  }
  return (performance.now() - started) / 1000;
}

const times = { native: [], wasm512: [], wasm128: [] };
nativeRound();
wasmRound(512);
for (let round = 0; round < rounds; ++round) {
  times.native.push(nativeRound());
  times.wasm512.push(wasmRound(512));
  times.wasm128.push(wasmRound(128));
}
const [native, wasm512, wasm128] = [times.native, times.wasm512, times.wasm128].map(median);
console.log(`${seconds.toFixed(1)} s of speech, defaults and six voices, ${rounds} alternating rounds, medians:`);
console.log(`  native Murmelix.so, 512-frame blocks:  ${(native * 1000).toFixed(1)} ms (${(seconds / native).toFixed(0)}x real time)`);
console.log(`  Murmelix.wasm in node, 512-frame blocks: ${(wasm512 * 1000).toFixed(1)} ms (${(seconds / wasm512).toFixed(0)}x real time), ${(native / wasm512).toFixed(2)} of native speed`);
console.log(`  Murmelix.wasm in node, 128-frame blocks: ${(wasm128 * 1000).toFixed(1)} ms (${(seconds / wasm128).toFixed(0)}x real time), ${(native / wasm128).toFixed(2)} of native speed`);

// The worklet in chromium.
const { server, url } = await serve({ "/": path.join(build, "web"), "/bench/": folder });
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(`${url}/demo/`);
  const result = await page.evaluate(async ({ rounds }) => {
    const { MurmelixNode, decodeWav } = await import("/murmelix/murmelix.js");
    const { channels } = decodeWav(await (await fetch("/bench/speech58.wav")).arrayBuffer());
    const rate = 48000;
    const render = async (withMurmelix) => {
      const context = new OfflineAudioContext(2, channels[0].length, rate);
      const buffer = new AudioBuffer({ length: channels[0].length, numberOfChannels: 1, sampleRate: rate });
      buffer.copyToChannel(channels[0], 0);
      const source = new AudioBufferSourceNode(context, { buffer });
      const effect = withMurmelix ? await MurmelixNode.create(context, { params: { density: 6 } }) : new GainNode(context);
      source.connect(effect).connect(context.destination);
      source.start();
      const started = performance.now();
      await context.startRendering();
      return (performance.now() - started) / 1000;
    };
    await render(true);
    const withTimes = [];
    const withoutTimes = [];
    for (let i = 0; i < rounds; ++i) {
      withTimes.push(await render(true));
      withoutTimes.push(await render(false));
    }
    return { withTimes, withoutTimes, seconds: channels[0].length / rate };
  }, { rounds });
  const withMurmelix = median(result.withTimes);
  const without = median(result.withoutTimes);
  const quantumMs = (128 / 48000) * 1000;
  const share = (withMurmelix - without) / result.seconds;
  console.log(`chromium ${browser.version()}, OfflineAudioContext at 48 kHz, ${result.seconds.toFixed(1)} s, ${rounds} alternating rounds, medians:`);
  console.log(`  through MurmelixNode ${(withMurmelix * 1000).toFixed(1)} ms, through a GainNode ${(without * 1000).toFixed(1)} ms`);
  console.log(`  the worklet's share of a render quantum: ${(share * 100).toFixed(2)} % (${(share * quantumMs * 1000).toFixed(1)} µs of ${(quantumMs * 1000).toFixed(0)} µs)`);
} finally {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
