// Replays the golden sets and the render-hash cases written by murmelix_render_plan
// through Murmelix.wasm, and writes golden_actual.txt and render_hashes.txt
// exactly as the native golden test and murmelix_render_hashes write them.
//   node render_wasm.mjs MURMELIX.wasm PLAN-FOLDER OUT-FOLDER
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  instantiateMurmelix, kParamInfoBytes, reserveHostBytes,
} from '../../wasm/murmelix_wasm.mjs';

const kChannels = 2;
const kBytesPerFloat = 4;
const kDefaultValueOffset = 40;  // ParamInfo.defaultValue
const kCanonicalNaNBits = 0x7FC00000;

function floatOfBits(bits) {
  return new Float32Array(new Uint32Array([bits]).buffer)[0];
}

function readSamples(file) {
  const bytes = readFileSync(file);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / kBytesPerFloat);
}

// One instance and room for its largest block and a parameter record.
class WasmHost {
  constructor(module, maxFrames) {
    this.fn = instantiateMurmelix(module);
    const memory = this.fn.memory;
    const blockBytes = maxFrames * kChannels * kBytesPerFloat;
    this.blockOffset = reserveHostBytes(memory, blockBytes);
    this.recordOffset = reserveHostBytes(memory, kParamInfoBytes);
    this.block = new Float32Array(memory.buffer, this.blockOffset, maxFrames * kChannels);
    this.blockBits = new Uint32Array(memory.buffer, this.blockOffset, maxFrames * kChannels);
    this.record = new DataView(memory.buffer, this.recordOffset, kParamInfoBytes);
  }

  setDefaultParams() {
    const count = this.fn.qulm_mod_get_param_count();
    for (let index = 0; index < count; ++index) {
      this.fn.qulm_mod_get_param_info(index, this.recordOffset);
      this.fn.qulm_mod_set_param(index, this.record.getFloat32(kDefaultValueOffset, true));
    }
  }

  // Runs `frames` frames of `samples` from `frame` on through the module in
  // place of its block buffer; the output is left there.
  process(samples, frame, frames) {
    this.block.set(samples.subarray(frame * kChannels, (frame + frames) * kChannels));
    this.fn.qulm_mod_process(this.blockOffset, frames, kChannels);
  }
}

// 64-bit FNV-1a over bytes, in two 32-bit halves: the prime is 2^40 + 435.
// `start` is the first value, 16 hex digits.
class Fnv64 {
  constructor(start) {
    this.high = parseInt(start.slice(0, 8), 16);
    this.low = parseInt(start.slice(8), 16);
  }

  addWord(word) {
    for (let b = 0; b < 32; b += 8) {
      const low = (this.low ^ ((word >>> b) & 0xFF)) >>> 0;
      const product = low * 435;  // below 2^41: exact
      this.low = product >>> 0;
      this.high = (Math.imul(this.high, 435) + Math.floor(product / 0x100000000) + (low << 8)) >>> 0;
    }
  }

  hex() {
    return this.high.toString(16).padStart(8, '0') + this.low.toString(16).padStart(8, '0');
  }
}

function renderGolden(module, plan, folder) {
  const input = readSamples(join(folder, plan.input));
  let text = '';
  for (const set of plan.sets) {
    // A fresh instance per set, as the golden test loads a fresh copy.
    const host = new WasmHost(module, plan.blockFrames);
    host.fn.qulm_mod_init(plan.sampleRateHz);
    set.paramBits.forEach((bits, index) => host.fn.qulm_mod_set_param(index, floatOfBits(bits)));
    const sha = createHash('sha256');
    for (let frame = 0; frame < plan.frames; frame += plan.blockFrames) {
      const frames = Math.min(plan.blockFrames, plan.frames - frame);
      host.process(input, frame, frames);
      sha.update(new Uint8Array(host.block.buffer, host.blockOffset, frames * kChannels * kBytesPerFloat));
    }
    text += `${sha.digest('hex')}  ${set.name}\n`;
  }
  return text;
}

function renderCase(host, c, input, plan) {
  host.setDefaultParams();
  for (const [index, bits] of c.overrides) host.fn.qulm_mod_set_param(index, floatOfBits(bits));
  const { grainSizeIndex } = plan;
  const grainSizeMs = host.fn.qulm_mod_get_param(grainSizeIndex);
  const altGrainSizeMs = floatOfBits(c.altGrainSizeMsBits);
  host.fn.qulm_mod_init(c.sampleRateHz);

  const exact = new Fnv64(plan.hashStart);
  const valueOnly = new Fnv64(plan.hashStart);
  for (let done = 0, blockIndex = 0; done < c.frames; ++blockIndex) {
    const frames = Math.min(c.blockSizes[blockIndex % c.blockSizes.length], c.frames - done);
    if (c.changeEvery > 0) {
      const alt = Math.floor(blockIndex / c.changeEvery) % 2 === 1;
      host.fn.qulm_mod_set_param(grainSizeIndex, alt ? altGrainSizeMs : grainSizeMs);
    }
    host.process(input, done, frames);
    for (let i = 0; i < frames * kChannels; ++i) {
      const bits = host.blockBits[i];
      exact.addWord(bits);
      valueOnly.addWord(Number.isNaN(host.block[i]) ? kCanonicalNaNBits : bits);
    }
    done += frames;
  }
  return `${c.label} exact ${exact.hex()} values ${valueOnly.hex()}\n`;
}

function renderCases(module, plan, folder) {
  const inputs = {};
  for (const [name, { file }] of Object.entries(plan.inputs)) inputs[name] = readSamples(join(folder, file));
  const maxFrames = Math.max(...plan.cases.flatMap((c) => c.blockSizes));
  // One instance for every case, as murmelix_render_hashes loads the module once.
  const host = new WasmHost(module, maxFrames);
  return plan.cases.map((c) => renderCase(host, c, inputs[c.input], plan)).join('');
}

const [modulePath, planFolder, outFolder] = process.argv.slice(2);
if (!outFolder) {
  console.error('usage: node render_wasm.mjs MURMELIX.wasm PLAN-FOLDER OUT-FOLDER');
  process.exit(2);
}
const module = new WebAssembly.Module(readFileSync(modulePath));
const plan = JSON.parse(readFileSync(join(planFolder, 'plan.json'), 'utf8'));
writeFileSync(join(outFolder, 'golden_actual.txt'), renderGolden(module, plan.golden, planFolder));
writeFileSync(join(outFolder, 'render_hashes.txt'), renderCases(module, plan.render, planFolder));
