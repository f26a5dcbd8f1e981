// processBuffer under node gives `murmelix process --float --block 128`'s bits for every render case.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";
import { kCases, renderWithHost } from "./cases.mjs";
import { bitDifferences, importPackage, tempFolder } from "./support.mjs";

const murmelix = await importPackage();

test("processBuffer under node equals the native host bit for bit", async (t) => {
  const { inputs, outputs } = renderWithHost(tempFolder(t), murmelix);
  for (const [i, testCase] of kCases.entries()) {
    await t.test(testCase.name, async () => {
      const input = murmelix.decodeWav(readFileSync(inputs[testCase.input]));
      const expected = murmelix.decodeWav(readFileSync(outputs[i])).channels;
      const actual = await murmelix.processBuffer(input.channels, input.sampleRate, testCase);
      const differences = bitDifferences(actual, expected);
      assert.equal(differences.count, 0, `${differences.count} samples differ; first ${differences.first}`);
    });
  }
});

test("processBuffer refuses what the host refuses, in words", async () => {
  const mono = [new Float32Array(256)];
  await assert.rejects(murmelix.processBuffer(mono, 44100, { params: { grainSize: 3 } }), /unknown parameter "grainSize"; valid: grainSizeMs, /);
  await assert.rejects(murmelix.processBuffer(mono, 44100, { params: { mix: NaN } }), /mix: NaN is not a finite number/);
  await assert.rejects(murmelix.processBuffer(mono, 44100, { preset: "loud" }), /unknown preset "loud"; shipped: light-blur, /);
  await assert.rejects(murmelix.processBuffer([mono[0], mono[0], mono[0]], 44100), /3 channels; Murmelix takes one or two/);
  await assert.rejects(murmelix.processBuffer([new Float32Array(3), new Float32Array(4)], 44100), /differ in length/);
  await assert.rejects(murmelix.processBuffer(mono, 0), /sample rate must be positive/);
  await assert.rejects(murmelix.processBuffer("speech.wav", 44100), /AudioBuffer or an array of Float32Array/);
  await assert.rejects(murmelix.processBuffer(mono, 44100, { wasm: new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]) }), /not Murmelix: it exports no memory/);
});

test("names, display names and indices reach the same parameter", async () => {
  const mono = [Float32Array.from({ length: 44100 }, (_, i) => Math.sin(i / 7))];
  const byId = await murmelix.processBuffer(mono, 44100, { params: { pitchScramble: 12 } });
  for (const name of ["PITCH SCRAMBLE", "pitchscramble", "5"]) {
    const other = await murmelix.processBuffer(mono, 44100, { params: { [name]: 12 } });
    assert.equal(bitDifferences(other, byId).count, 0, name);
  }
});
