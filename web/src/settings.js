// Parameters as users name them, and the values a preset and settings give, from the generated parameter list.
import { params } from "./params.js";
import { presets } from "./presets.js";

// The index for an identifier or a display name, both in any case, or for an
// index; undefined when no parameter has that name.
export function findParam(name) {
  if (typeof name === "number") return Number.isInteger(name) && name >= 0 && name < params.length ? name : undefined;
  const wanted = String(name).toLowerCase();
  const found = params.find((p) => p.id.toLowerCase() === wanted || p.name.toLowerCase() === wanted);
  if (found) return found.index;
  return /^[0-9]{1,4}$/.test(wanted) ? findParam(Number(wanted)) : undefined;
}

export function paramIndex(name) {
  const index = findParam(name);
  if (index === undefined) {
    throw new RangeError(`unknown parameter "${name}"; valid: ${params.map((p) => p.id).join(", ")} (or a display name, or an index 0..${params.length - 1})`);
  }
  return index;
}

// The single-precision value the module will store; values outside a range
// are used as given (the engine clamps), but must be finite.
export function paramValue(name, value) {
  if (typeof value !== "number" || !Number.isFinite(value)) {
    throw new TypeError(`${name}: ${String(value)} is not a finite number`);
  }
  return Math.fround(value);
}

export function findPreset(id) {
  const preset = presets.find((p) => p.id === id);
  if (!preset) throw new RangeError(`unknown preset "${id}"; shipped: ${presets.map((p) => p.id).join(", ")}`);
  return preset;
}

// [[index, value], ...] for an object of settings, in its order.
export function changesOf(settings) {
  return Object.entries(settings ?? {}).map(([name, value]) => [paramIndex(name), paramValue(name, value)]);
}

// Every parameter's value, as Float32Array in index order: the defaults,
// then the preset (a shipped one's id, or an object of settings), then `settings`.
export function valuesOf(preset, settings) {
  const values = Float32Array.from(params, (p) => p.default);
  const presetSettings = typeof preset === "string" ? findPreset(preset).values : preset;
  for (const [index, value] of [...changesOf(presetSettings), ...changesOf(settings)]) values[index] = value;
  return values;
}
