// In Debian's chromium with a fake microphone: the worklet's live output is the native module's for its captured input, a change made mid-run included; its process() allocates nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import test from "node:test";
import { serve } from "../../web/serve.mjs";
import { kSpeech } from "./cases.mjs";
import { bitDifferences, importPackage, kBuildDir, kWebRoot, launchChromium, tempFolder } from "./support.mjs";

const murmelix = await importPackage();
const kPages = path.join(import.meta.dirname, "pages");

async function openPage(t, options) {
  const { server, url } = await serve({ "/": kWebRoot, "/test/": kPages });
  t.after(() => server.close());
  const browser = await launchChromium(options);
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.goto(`${url}/test/`);
  return page;
}

function interleave(left, right) {
  const frames = new Float32Array(2 * left.length);
  for (let i = 0; i < left.length; ++i) [frames[2 * i], frames[2 * i + 1]] = [left[i], right[i]];
  return frames;
}

test("the live worklet's output is the native module's for its captured input, with a change at the quantum it took effect", async (t) => {
  const page = await openPage(t, { microphoneWav: kSpeech });
  const initial = { preset: "privacy", params: { mix: 0.9 } };
  const change = { grainSizeMs: 200, pitchScramble: 12, mix: 0.6 };
  const captured = await page.evaluate(async ({ initial, change }) => {
    const { MurmelixNode } = await import("/murmelix/murmelix.js");
    const context = new AudioContext({ sampleRate: 44100 });
    const stream = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    const source = context.createMediaStreamSource(stream);
    const node = await MurmelixNode.create(context, initial);
    await context.audioWorklet.addModule("/test/recorder.js");
    const recorder = new AudioWorkletNode(context, "recorder", {
      numberOfInputs: 2, numberOfOutputs: 0, channelCount: 2, channelCountMode: "explicit",
      channelInterpretation: "speakers", processorOptions: { quanta: 700 },
    });
    const recorded = new Promise((resolve) => { recorder.port.onmessage = (event) => resolve(event.data); });
    source.connect(node);
    source.connect(recorder, 0, 0);
    node.connect(recorder, 0, 1);
    // The engine starts afresh once everything is connected: from that frame on, input and output are complete.
    const startFrame = await node.reset();
    await new Promise((resolve) => setTimeout(resolve, 500));
    const changeFrame = await node.setParams(change);
    const { frames, channels } = await recorded;
    await context.close();
    return { startFrame, changeFrame, frames: Array.from(frames), channels: channels.map((c) => Array.from(c)), rate: context.sampleRate };
  }, { initial, change });

  const first = captured.frames.indexOf(captured.startFrame);
  assert.ok(first >= 0, `the recording holds the quantum of the reset (frame ${captured.startFrame})`);
  // The quanta the graph rendered, in order. Where the audio thread fell
  // behind, chromium may skip frames of the context's clock: no quantum is
  // rendered for them, so the recording still holds every one the node ran.
  const quanta = captured.frames.slice(first);
  const skipped = quanta.filter((frame, i) => i > 0 && frame !== quanta[i - 1] + 128).length;
  const changeQuantum = quanta.findIndex((frame) => frame >= captured.changeFrame);
  assert.ok(changeQuantum > 0 && changeQuantum < quanta.length - 50, `the change (frame ${captured.changeFrame}) lies inside the recording`);
  const [inLeft, inRight, outLeft, outRight] = captured.channels.map((c) => Float32Array.from(c.slice(first * 128)));
  assert.ok(inLeft.some((x) => Math.abs(x) > 0.01), "the fake microphone delivered speech");

  // The same quanta through the native module, blocks of 128, the change
  // set before the block where the worklet took it.
  const folder = tempFolder(t);
  writeFileSync(path.join(folder, "in.f32"), interleave(inLeft, inRight));
  const values = murmelix.presets.find((p) => p.id === initial.preset).values;
  const settings = [
    ...murmelix.params.map((p) => `0:${p.index}=${{ ...values, ...initial.params }[p.id]}`),
    ...Object.entries(change).map(([id, value]) => `${128 * changeQuantum}:${murmelix.findParam(id)}=${value}`),
  ];
  execFileSync(path.join(kBuildDir, "murmelix_render_schedule"), [path.join(kBuildDir, "Murmelix.so"), String(captured.rate), "128",
    path.join(folder, "in.f32"), path.join(folder, "out.f32"), ...settings]);
  const native = new Float32Array(readFileSync(path.join(folder, "out.f32")).buffer.slice(0));
  const nativeLeft = native.filter((_, i) => i % 2 === 0);
  const nativeRight = native.filter((_, i) => i % 2 === 1);
  const differences = bitDifferences([outLeft, outRight], [nativeLeft, nativeRight]);
  assert.equal(differences.count, 0, `${differences.count} of ${2 * outLeft.length} samples differ; first ${differences.first}`);

  // And the change one quantum early or late does not give these bits.
  for (const shift of [-1, 1]) {
    const moved = settings.map((s, i) => (i < murmelix.params.length ? s : s.replace(/^\d+/, String(128 * (changeQuantum + shift)))));
    execFileSync(path.join(kBuildDir, "murmelix_render_schedule"), [path.join(kBuildDir, "Murmelix.so"), String(captured.rate), "128",
      path.join(folder, "in.f32"), path.join(folder, "moved.f32"), ...moved]);
    const other = new Float32Array(readFileSync(path.join(folder, "moved.f32")).buffer.slice(0));
    assert.notEqual(bitDifferences([other.filter((_, i) => i % 2 === 0)], [nativeLeft]).count, 0, `a change ${shift} quantum away`);
  }
  console.log(`# ${quanta.length} quanta captured (${skipped} skips of the clock), the change at quantum ${changeQuantum}; output equal bit for bit`);
});

// The allocations that V8's sampling heap profiler samples in the audio
// worklet's scope while `run` runs, each with its "function@file" call path.
let nextId = 0;
const replies = new Map();

async function sampleWorkletAllocations(cdp, worklet, run) {
  if (!replies.size && !cdp.listening) {
    cdp.listening = true;
    cdp.on("Target.receivedMessageFromTarget", (event) => {
      const message = JSON.parse(event.message);
      replies.get(message.id)?.(message);
      replies.delete(message.id);
    });
  }
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = ++nextId;
    replies.set(id, (message) => (message.error ? reject(new Error(message.error.message)) : resolve(message.result)));
    cdp.send("Target.sendMessageToTarget", { sessionId: worklet.sessionId, message: JSON.stringify({ id, method, params }) });
  });
  await send("HeapProfiler.enable");
  // An average of 16 bytes between samples: every allocation repeated in a
  // quantum is seen many times over in a second.
  await send("HeapProfiler.startSampling", { samplingInterval: 16, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  await run();
  const { profile } = await send("HeapProfiler.stopSampling");
  const paths = new Map();
  const walk = (node, stack) => {
    const here = [...stack, `${node.callFrame.functionName}@${node.callFrame.url.split("/").pop()}`];
    paths.set(node.id, here.slice(1).join(" > "));
    node.children.forEach((child) => walk(child, here));
  };
  walk(profile.head, []);
  return profile.samples.map((sample) => ({ path: paths.get(sample.nodeId), bytes: sample.size }));
}

test("the worklet's process() allocates nothing per render quantum", async (t) => {
  const page = await openPage(t, { microphoneWav: kSpeech });
  const cdp = await page.context().newCDPSession(page);
  const attached = new Promise((resolve) => cdp.on("Target.attachedToTarget", (event) => event.targetInfo.type === "worklet" && resolve(event)));
  await cdp.send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
  // The nodes are made while the context is suspended, so that no process()
  // has run before the profiler starts.
  await page.evaluate(async () => {
    const { MurmelixNode } = await import("/murmelix/murmelix.js");
    const context = new AudioContext({ sampleRate: 48000 });
    await context.suspend();
    await context.audioWorklet.addModule("/test/allocating.js");
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const source = context.createMediaStreamSource(stream);
    const mono = await MurmelixNode.create(context, { preset: "unintelligible" });
    const silent = await MurmelixNode.create(context);
    source.connect(mono).connect(context.destination);
    silent.connect(context.destination);
    new AudioWorkletNode(context, "allocating").connect(context.destination);
    window.testContext = context;
    window.testNode = mono;
  });
  const worklet = await attached;
  const pause = (ms) => page.evaluate((ms) => new Promise((resolve) => setTimeout(resolve, ms)), ms);
  const quantaSoFar = () => page.evaluate(() => Math.round(window.testContext.currentTime * 48000 / 128));
  const inProcess = (samples, file) => samples.filter((a) => new RegExp(`(^| > )process@${file}`).test(a.path));
  const bytes = (samples) => samples.reduce((sum, a) => sum + a.bytes, 0);

  // The first calls allocate: V8's feedback for process() and its calls into
  // WebAssembly. Fewer bytes than one of the smallest objects (16 bytes) per
  // quantum would take.
  const warmUp = await sampleWorkletAllocations(cdp, worklet, async () => {
    await page.evaluate(() => window.testContext.resume());
    await pause(1000);
  });
  const warmUpQuanta = await quantaSoFar();
  const warmUpBytes = bytes(inProcess(warmUp, "processor.js"));
  assert.ok(warmUpBytes < 16 * warmUpQuanta, `warming up, process() allocates ${warmUpBytes} bytes in ${warmUpQuanta} quanta`);

  // Then six windows of about 100 quanta each. An allocation in every
  // quantum is sampled about once per 16 bytes, hundreds of times in a window,
  // as the allocating processor's is; V8's optimising compiler, which may still
  // rebuild process() and its calls into WebAssembly, a few samples in all
  // (less than a quarter of what the control gives in any one window).
  const windows = [];
  for (let i = 0; i < 6; ++i) {
    windows.push(await sampleWorkletAllocations(cdp, worklet, async () => {
      await pause(300);
      // Changes and resets arrive between quanta; process() stays clean after them.
      if (i === 2) {
        await page.evaluate(async () => {
          for (let i = 0; i < 20; ++i) window.testNode.set("mix", i / 20);
          await window.testNode.reset();
        });
      }
    }));
  }
  const quanta = (await quantaSoFar()) - warmUpQuanta;
  const perWindow = windows.map((samples) => inProcess(samples, "processor.js").length);
  windows.forEach((samples, i) => assert.ok(inProcess(samples, "allocating.js").length >= 50, `the profiler samples the allocating processor in window ${i}`));
  const found = windows.flatMap((samples) => inProcess(samples, "processor.js"));
  const fewestOfControl = Math.min(...windows.map((samples) => inProcess(samples, "allocating.js").length));
  assert.ok(found.length < fewestOfControl / 4,
    `process() is sampled ${found.length} times in ${quanta} quanta (by window ${perWindow.join(" ")}): ${JSON.stringify(found)}`);
  console.log(`# process() allocated ${warmUpBytes} bytes in its first ${warmUpQuanta} quanta; then ${found.length} samples (${bytes(found)} bytes) in ${quanta} quanta, by window ${perWindow.join(" ")}; the allocating control ${windows.map((w) => inProcess(w, "allocating.js").length).join(" ")}`);
});
