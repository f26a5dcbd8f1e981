// The demo page: a microphone scrambled live, a recording scrambled offline, every parameter and preset as a control.
import { MurmelixNode, decodeWav, defaultsIntelligibility, encodeWav, params, presets, processBuffer } from "../murmelix/murmelix.js";

const $ = (id) => document.getElementById(id);

// What the page holds; `window.murmelixDemo` lets a test look at it.
const demo = { settings: Object.fromEntries(params.map((p) => [p.id, p.default])), preset: "", context: null, node: null, stream: null };
window.murmelixDemo = demo;

function showError(message) {
  $("error").textContent = message;
  $("error").hidden = !message;
}

// A step that gives about a few hundred positions over the range, or whole numbers.
function stepOf(param) {
  if (param.wholeNumbers) return 1;
  return 10 ** Math.floor(Math.log10((param.max - param.min) / 100));
}

function formatValue(value) {
  return String(Number(value.toPrecision(6)));
}

function unitSuffix(param) {
  return param.unit ? ` ${param.unit}` : "";
}

function buildControls() {
  const controls = $("controls");
  for (const param of params) {
    const id = `param-${param.id}`;
    const label = document.createElement("label");
    label.htmlFor = id;
    label.textContent = param.unit ? `${param.label} (${param.unit})` : param.label;
    label.title = param.summary;
    const slider = document.createElement("input");
    Object.assign(slider, { type: "range", id, min: param.min, max: param.max, step: stepOf(param), value: param.default, title: param.summary });
    slider.setAttribute("aria-describedby", `${id}-range`);
    const number = document.createElement("input");
    Object.assign(number, { type: "number", id: `${id}-value`, min: param.min, max: param.max, step: stepOf(param), value: param.default });
    number.setAttribute("aria-label", `${param.label} value${unitSuffix(param)}`);
    const range = document.createElement("span");
    range.className = "range";
    range.id = `${id}-range`;
    range.textContent = `${formatValue(param.min)} to ${formatValue(param.max)}${unitSuffix(param)}, default ${formatValue(param.default)}: ${param.summary}`;
    const change = (source) => {
      const value = Number(source.value);
      if (!Number.isFinite(value)) return;
      (source === slider ? number : slider).value = source.value;
      setParam(param.id, value);
      if ($("preset").value !== "custom") selectPresetOption("custom");
    };
    slider.addEventListener("input", () => change(slider));
    number.addEventListener("change", () => change(number));
    controls.append(label, slider, number, range);
  }
}

function setParam(id, value) {
  demo.settings[id] = value;
  demo.node?.set(id, value);
}

function showSettings() {
  for (const param of params) {
    $(`param-${param.id}`).value = demo.settings[param.id];
    $(`param-${param.id}-value`).value = formatValue(demo.settings[param.id]);
  }
}

function readingText({ reading, speechStoi }) {
  return `${reading}, STOI ${speechStoi.toFixed(2)}`;
}

function buildPresetMenu() {
  const menu = $("preset");
  const add = (value, text) => menu.append(new Option(text, value));
  add("", `Defaults (${readingText(defaultsIntelligibility)})`);
  for (const preset of presets) add(preset.id, `${preset.label} (${readingText(preset.intelligibility)})`);
  add("custom", "Custom");
  menu.addEventListener("change", () => applyPreset(menu.value));
}

function selectPresetOption(value) {
  $("preset").value = value;
  demo.preset = value;
  const preset = presets.find((p) => p.id === value);
  $("preset-description").textContent = value === "custom" ? "Your own settings."
    : preset ? `${preset.description} Intelligibility: ${preset.intelligibility.reading} (best STOI ${preset.intelligibility.speechStoi.toFixed(2)} on speech, 1 = every word clear).`
    : `The module's defaults. Intelligibility: ${readingText(defaultsIntelligibility)}.`;
}

function applyPreset(value) {
  if (value === "custom") return selectPresetOption(value);
  const preset = presets.find((p) => p.id === value);
  demo.settings = Object.fromEntries(params.map((p) => [p.id, preset ? preset.values[p.id] : p.default]));
  showSettings();
  selectPresetOption(value);
  demo.node?.setParams(demo.settings);
}

// The live chain: microphone, then Murmelix or, bypassed, straight through;
// an analyser on each side for the meters.
async function start() {
  showError("");
  $("start").disabled = true;
  $("status").textContent = "Asking for the microphone…";
  try {
    if (!window.isSecureContext || !window.AudioWorkletNode) {
      throw new Error("This page needs AudioWorklet, which browsers give only to secure pages: open it from http://localhost or https://, not from a file.");
    }
    if (!navigator.mediaDevices?.getUserMedia) throw new Error("This browser offers no microphone to pages.");
    try {
      demo.stream = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    } catch (error) {
      if (error.name === "NotAllowedError") throw new Error("The microphone was refused. Allow it for this page in the browser's site settings, then press Start again.");
      if (error.name === "NotFoundError") throw new Error("No microphone was found. Connect one, then press Start again.");
      throw new Error(`The microphone could not be opened: ${error.message}`);
    }
    const context = new AudioContext();
    demo.context = context;
    const source = context.createMediaStreamSource(demo.stream);
    demo.node = await MurmelixNode.create(context, { params: demo.settings });
    const dry = new GainNode(context, { gain: 0 });
    const wet = new GainNode(context, { gain: 1 });
    demo.gains = { dry, wet };
    demo.inputAnalyser = new AnalyserNode(context, { fftSize: 2048 });
    demo.outputAnalyser = new AnalyserNode(context, { fftSize: 2048 });
    source.connect(demo.node).connect(wet).connect(demo.outputAnalyser);
    source.connect(dry).connect(demo.outputAnalyser);
    source.connect(demo.inputAnalyser);
    demo.outputAnalyser.connect(context.destination);
    setBypass($("bypass").checked);
    await context.resume();
    $("status").textContent = `Running at ${context.sampleRate} Hz.`;
    $("stop").disabled = false;
    requestAnimationFrame(updateMeters);
  } catch (error) {
    await stop();
    showError(error.message);
  }
}

async function stop() {
  demo.stream?.getTracks().forEach((track) => track.stop());
  await demo.context?.close();
  Object.assign(demo, { stream: null, context: null, node: null });
  $("start").disabled = false;
  $("stop").disabled = true;
  $("status").textContent = "Stopped.";
  for (const side of ["input", "output"]) showLevel(side, -Infinity);
}

function setBypass(bypassed) {
  if (!demo.gains) return;
  demo.gains.dry.gain.value = bypassed ? 1 : 0;
  demo.gains.wet.gain.value = bypassed ? 0 : 1;
  $("status").textContent = demo.context ? `Running at ${demo.context.sampleRate} Hz${bypassed ? ", bypassed" : ""}.` : $("status").textContent;
}

function showLevel(side, dbfs) {
  $(`${side}-meter`).value = Math.max(-60, dbfs);
  $(`${side}-level`).textContent = Number.isFinite(dbfs) ? `${dbfs.toFixed(1)} dBFS` : "-∞ dBFS";
}

const meterSamples = new Float32Array(2048);
function peakDbfs(analyser) {
  analyser.getFloatTimeDomainData(meterSamples);
  let peak = 0;
  for (const x of meterSamples) peak = Math.max(peak, Math.abs(x));
  return 20 * Math.log10(peak);
}

function updateMeters() {
  if (!demo.context) return;
  showLevel("input", peakDbfs(demo.inputAnalyser));
  showLevel("output", peakDbfs(demo.outputAnalyser));
  requestAnimationFrame(updateMeters);
}

// WAV files as the command-line host reads them; anything else through the
// browser's decoder, at the rate it decodes to.
async function decodeFile(file) {
  const bytes = await file.arrayBuffer();
  try {
    return decodeWav(bytes);
  } catch {
    try {
      const decoded = await new AudioContext().decodeAudioData(bytes);
      return { sampleRate: decoded.sampleRate, channels: Array.from({ length: decoded.numberOfChannels }, (_, c) => decoded.getChannelData(c)) };
    } catch {
      throw new Error(`${file.name} cannot be decoded: it is not a recording this browser can read.`);
    }
  }
}

async function scrambleFile(file) {
  showError("");
  $("file-status").textContent = `Scrambling ${file.name}…`;
  $("download").hidden = true;
  $("player").hidden = true;
  try {
    const { sampleRate, channels } = await decodeFile(file);
    if (channels.length > 2) throw new Error(`${file.name} has ${channels.length} channels; Murmelix takes mono or stereo.`);
    const started = performance.now();
    const output = await processBuffer(channels, sampleRate, { params: demo.settings });
    const seconds = output[0].length / sampleRate;
    const url = URL.createObjectURL(new Blob([encodeWav(output, sampleRate)], { type: "audio/wav" }));
    $("player").src = url;
    $("player").hidden = false;
    $("download").href = url;
    $("download").download = `${file.name.replace(/\.[^.]*$/, "")}-scrambled.wav`;
    $("download").hidden = false;
    $("file-status").textContent = `${file.name}: ${seconds.toFixed(1)} s at ${sampleRate} Hz, scrambled in ${((performance.now() - started) / 1000).toFixed(2)} s.`;
  } catch (error) {
    $("file-status").textContent = "";
    showError(error.message);
  }
}

function setUpFile() {
  const drop = $("drop");
  $("file-input").addEventListener("change", (event) => event.target.files[0] && scrambleFile(event.target.files[0]));
  drop.addEventListener("dragover", (event) => { event.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    const file = event.dataTransfer.files[0];
    if (file) scrambleFile(file);
  });
}

buildControls();
buildPresetMenu();
selectPresetOption("");
setUpFile();
$("start").addEventListener("click", start);
$("stop").addEventListener("click", stop);
$("bypass").addEventListener("change", (event) => setBypass(event.target.checked));
if (!window.isSecureContext) showError("This page is not a secure context (opened from a file?): the microphone and AudioWorklet need http://localhost or https://. Serve it with `node web/serve.mjs`.");
