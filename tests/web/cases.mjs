// The render cases that the package must give `murmelix process --float --block 128`'s bits for.
import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { kSourceDir, nativeProcess } from "./support.mjs";

export const kSpeech = path.join(kSourceDir, "examples", "speech.wav");

// Each: an input (speech.wav, 16-bit mono 44.1 kHz, or a stereo float file
// at 48 kHz made from it), and settings as the package and the host take them.
export const kCases = [
  { name: "defaults", input: "speech" },
  { name: "preset light-blur", input: "speech", preset: "light-blur" },
  { name: "preset privacy", input: "speech", preset: "privacy" },
  { name: "preset reversed-chatter", input: "speech", preset: "reversed-chatter" },
  { name: "preset unintelligible", input: "speech", preset: "unintelligible" },
  { name: "preset with a parameter over it", input: "speech", preset: "privacy", params: { mix: 0.5, grainSizeMs: 40 } },
  { name: "shortest grains, one voice", input: "speech", params: { grainSizeMs: 20, density: 1, grainRateHz: 40 } },
  { name: "longest grains, widest pitch", input: "stereo", params: { grainSizeMs: 400, pitchScramble: 24, reverseChance: 1, density: 6 } },
  { name: "regular triggers, no look-back", input: "stereo", params: { rateJitter: 0, scrambleDepthMs: 0, repeatChance: 1, panScramble: 0 } },
  { name: "values outside their ranges", input: "stereo", params: { grainSizeMs: 1000, mix: 1.5, density: 9, grainRateHz: 0.05 } },
  { name: "dry only, with a tail", input: "stereo", params: { mix: 0 }, tailSeconds: 0.75 },
];

// The stereo input: speech on the left, reversed and quieter on the right,
// as 32-bit floats at 48 kHz.
export function writeStereoInput(file, { decodeWav, encodeWav }) {
  const [speech] = decodeWav(readFileSync(kSpeech)).channels;
  const right = speech.map((_, i) => speech[speech.length - 1 - i] * 0.5);
  writeFileSync(file, encodeWav([speech, right], 48000));
  return file;
}

export function hostArguments(testCase) {
  const args = [];
  if (testCase.preset) args.push("--preset", path.join(kSourceDir, "examples", "presets", `${testCase.preset}.preset`));
  for (const [name, value] of Object.entries(testCase.params ?? {})) args.push("-p", `${name}=${value}`);
  if (testCase.tailSeconds) args.push("--tail", String(testCase.tailSeconds));
  return args;
}

// Renders every case with the host into `folder`: inputs as
// `input-NAME.wav`, outputs as `case-N.wav`.
export function renderWithHost(folder, codec) {
  const speech = path.join(folder, "input-speech.wav");
  copyFileSync(kSpeech, speech);
  const inputs = { speech, stereo: writeStereoInput(path.join(folder, "input-stereo.wav"), codec) };
  const outputs = kCases.map((testCase, i) => nativeProcess(inputs[testCase.input], path.join(folder, `case-${i}.wav`), hostArguments(testCase)));
  return { inputs, outputs };
}
