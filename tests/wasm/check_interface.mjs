// Murmelix.wasm's boundary: nothing imported, the memory and the eight
// functions exported and nothing else; and the module never grows its memory
// nor writes into the host's room outside the buffer it is handed.
//   node check_interface.mjs MURMELIX.wasm
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import {
  instantiateMurmelix, kModuleFunctions, kModuleInfoBytes, reserveHostBytes,
} from '../../wasm/murmelix_wasm.mjs';

const module = new WebAssembly.Module(readFileSync(process.argv[2]));

assert.deepEqual(WebAssembly.Module.imports(module), [], 'Murmelix.wasm imports nothing');
const exported = WebAssembly.Module.exports(module).map(({ name, kind }) => `${name}:${kind}`).sort();
const expected = ['memory:memory', ...kModuleFunctions.map((name) => `${name}:function`)].sort();
assert.deepEqual(exported, expected, 'Murmelix.wasm exports its memory and the eight functions');

const fn = instantiateMurmelix(module);
const infoOffset = reserveHostBytes(fn.memory, kModuleInfoBytes);
fn.qulm_mod_get_info(infoOffset);
const name = new TextDecoder().decode(new Uint8Array(fn.memory.buffer, infoOffset, 8));
assert.equal(name, 'Murmelix');
assert.equal(fn.qulm_mod_get_param_count(), 10);

// A buffer in the middle of the host's room, a marker all around it.
const kFrames = 4096;
const kMarker = 0x5A5A5A5A;
const roomOffset = reserveHostBytes(fn.memory, 3 * 2 * kFrames * 4);
const pages = fn.memory.buffer.byteLength;
const room = new Uint32Array(fn.memory.buffer, roomOffset, 3 * 2 * kFrames);
room.fill(kMarker);
const samples = new Float32Array(fn.memory.buffer, roomOffset + 2 * kFrames * 4, 2 * kFrames);
fn.qulm_mod_set_param(8, 6);  // every voice may sound
fn.qulm_mod_init(48000);
for (let block = 0; block < 100; ++block) {
  for (let i = 0; i < samples.length; ++i) samples[i] = Math.sin(block * samples.length + i);
  fn.qulm_mod_process(roomOffset + 2 * kFrames * 4, kFrames, 2);
}
assert.equal(fn.memory.buffer.byteLength, pages, 'processing never grows the memory');
assert.ok(room.subarray(0, 2 * kFrames).every((word) => word === kMarker), 'nothing written before the buffer');
assert.ok(room.subarray(4 * kFrames).every((word) => word === kMarker), 'nothing written after the buffer');
console.log('Murmelix.wasm: no imports; exports', exported.join(' '));
