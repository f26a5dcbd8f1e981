// Types of the murmelix package: MurmelixNode for a page, processBuffer for whole buffers, the parameter list and the presets.
import type { ParamId, PresetId } from "./names.js";

export type { ParamId, PresetId };

/** A parameter as an identifier, a display name (any case) or an index. */
export type ParamName = ParamId | (string & {}) | number;

/** Parameter values by name; values outside a range are used as given (the module clamps). */
export type ParamSettings = Partial<Record<ParamId, number>> & Record<string, number>;

export interface ParamDescription {
  /** Position in the module's parameter table. */
  readonly index: number;
  readonly id: ParamId;
  /** The display name the module reports, unit included ("Grain Size ms"). */
  readonly name: string;
  /** The display name without its unit ("Grain Size"). */
  readonly label: string;
  /** "ms", "Hz", "semitones" or "". */
  readonly unit: string;
  readonly min: number;
  readonly max: number;
  readonly default: number;
  /** The module rounds the value to a whole number. */
  readonly wholeNumbers: boolean;
  /** What it does, one line. */
  readonly summary: string;
}

/** How intelligible speech stays: the best STOI (0 to 1) over delays, and its reading. */
export interface Intelligibility {
  /** On examples/speech.wav. */
  readonly speechStoi: number;
  /** On six Harvard sentences by six voices. */
  readonly sentencesStoi: { readonly mean: number; readonly low: number; readonly high: number };
  /** "followable", "hard to follow", "unintelligible", ... for the highest of the seven figures. */
  readonly reading: string;
}

export interface Preset {
  readonly id: PresetId;
  readonly label: string;
  readonly description: string;
  /** Every parameter's value. */
  readonly values: Readonly<Record<ParamId, number>>;
  readonly intelligibility: Intelligibility;
}

/** The module's parameters, in index order. */
export declare const params: readonly ParamDescription[];
/** The shipped presets. */
export declare const presets: readonly Preset[];
/** The defaults' intelligibility, measured as the presets' is. */
export declare const defaultsIntelligibility: Intelligibility;

/** The index of a parameter by identifier, display name (any case) or index; undefined for none. */
export declare function findParam(name: ParamName): number | undefined;

/** Where the compiled module comes from: a module, its bytes, a Response, or a URL to fetch. */
export type WasmSource = WebAssembly.Module | BufferSource | Response | string | URL;

/** Compiles the module once; without a source, the package's own murmelix.wasm. */
export declare function loadModule(source?: WasmSource): Promise<WebAssembly.Module>;

export interface SettingsOptions {
  /** A shipped preset's id, or settings that act as a preset; applied over the defaults. */
  preset?: PresetId | ParamSettings;
  /** Applied over the preset. */
  params?: ParamSettings;
}

export interface MurmelixNodeOptions extends SettingsOptions {
  /** The URL of the package's processor.js, where a bundler moves it. */
  processorUrl?: string | URL;
  /** The module, where a bundler moves murmelix.wasm. */
  wasm?: WasmSource;
}

/**
 * The effect as an AudioNode: one stereo input (mono is duplicated), one
 * stereo output. Every change takes effect at the start of the next render
 * quantum, in the order made.
 */
export declare class MurmelixNode extends AudioWorkletNode {
  /** Loads the processor and the module (once per context) and makes a node. */
  static create(context: BaseAudioContext, options?: MurmelixNodeOptions): Promise<MurmelixNode>;
  private constructor(context: BaseAudioContext, module: WebAssembly.Module, values: Float32Array);
  /** Sets one parameter; the value is stored in single precision. */
  set(name: ParamName, value: number): void;
  /** Sets several parameters in the same render quantum; resolves with the context frame where it starts. */
  setParams(settings: ParamSettings): Promise<number>;
  /** Sets every parameter of a shipped preset at once. */
  applyPreset(id: PresetId): Promise<number>;
  /** The value last set. */
  get(name: ParamName): number;
  /** Every value last set, by identifier. */
  getParams(): Record<ParamId, number>;
  /** Empties the engine (past input, grains, clock, random source), parameters kept; resolves with the frame. */
  reset(): Promise<number>;
}

export interface ProcessOptions extends SettingsOptions {
  /** Frames per call of the module; the output is the same for every size. Default 128. */
  blockFrames?: number;
  /** Seconds of silence appended, so that grains ring out. Default 0. */
  tailSeconds?: number;
  wasm?: WasmSource;
}

/**
 * Scrambles a whole buffer: one or two channels (mono is duplicated) at
 * `sampleRate` (an AudioBuffer's own by default). Resolves with the left and
 * right output channels, the same bits as `murmelix process --float`.
 */
export declare function processBuffer(
  input: AudioBuffer | readonly Float32Array[],
  sampleRate?: number,
  options?: ProcessOptions,
): Promise<[Float32Array, Float32Array]>;

/** processBuffer with a module already compiled; synchronous. */
export declare function renderChannels(
  module: WebAssembly.Module,
  input: AudioBuffer | readonly Float32Array[],
  sampleRate: number,
  options?: Omit<ProcessOptions, "wasm">,
): [Float32Array, Float32Array];

/** Frames per call of the module in the worklet: the render quantum. */
export declare const kBlockFrames: 128;

/** One instance of the module (its own memory), driven directly. */
export declare class ModuleInstance {
  constructor(module: WebAssembly.Module);
  readonly capacityFrames: number;
  /** The channel buffers: input before processChannels, output after. */
  readonly left: Float32Array;
  readonly right: Float32Array;
  init(sampleRate: number): void;
  setParam(index: number, value: number): void;
  getParam(index: number): number;
  paramCount(): number;
  paramInfo(index: number): { name: string; min: number; max: number; default: number };
  info(): { name: string; author: string; version: string };
  /** Scrambles the first `frames` frames of left and right in place (real-time safe). */
  processChannels(frames: number): void;
}

/** A 32-bit float WAV file of the channels (interleaved), as `murmelix process --float` writes. */
export declare function encodeWav(channels: readonly Float32Array[], sampleRate: number): Uint8Array;

/** The channels of a WAV file: 16-, 24- or 32-bit PCM, or 32-bit float. */
export declare function decodeWav(bytes: ArrayBuffer | Uint8Array): { sampleRate: number; channels: Float32Array[] };
