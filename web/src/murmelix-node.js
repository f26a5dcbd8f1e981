// MurmelixNode: the effect as an AudioNode of the Web Audio API, running processor.js in the audio thread.
import { params } from "./params.js";
import { loadModule } from "./wasm.js";
import { changesOf, findPreset, paramIndex, paramValue, valuesOf } from "./settings.js";

const processorLoads = new WeakMap();

// Once per context: a worklet scope registers a processor name only once.
function loadProcessor(context, processorUrl) {
  if (!context.audioWorklet) {
    throw new Error("this browser offers no AudioWorklet here: it needs a secure context (https: or http://localhost)");
  }
  let load = processorLoads.get(context);
  if (!load) {
    load = context.audioWorklet.addModule(processorUrl ?? new URL("./processor.js", import.meta.url));
    processorLoads.set(context, load);
    load.catch(() => processorLoads.delete(context));
  }
  return load;
}

const Base = globalThis.AudioWorkletNode ?? class {
  constructor() {
    throw new Error("MurmelixNode needs the Web Audio API (AudioWorkletNode), which this environment lacks");
  }
};

export class MurmelixNode extends Base {
  // Main thread: loads the processor and the module once per context, then
  // makes a node whose parameters are the defaults, then `preset`, then `params`.
  static async create(context, options = {}) {
    const values = valuesOf(options.preset, options.params);
    const [module] = await Promise.all([loadModule(options.wasm), loadProcessor(context, options.processorUrl)]);
    const node = new MurmelixNode(context, module, values);
    await node.ready;
    return node;
  }

  constructor(context, module, values) {
    super(context, "murmelix", {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: "explicit",
      channelInterpretation: "speakers",
      processorOptions: { module, values },
    });
    this.values = Float32Array.from(values);
    this.nextAck = 0;
    this.pending = new Map();
    this.ready = new Promise((resolve, reject) => {
      this.onprocessorerror = () => reject(new Error("the Murmelix processor failed to start (see the console)"));
      this.port.onmessage = (event) => {
        const message = event.data;
        if (message.type === "ready") {
          resolve(this);
        } else if (message.ack !== undefined) {
          this.pending.get(message.ack)?.(message.frame);
          this.pending.delete(message.ack);
        }
      };
    });
  }

  // Posts a message and resolves with the context frame from which it applies.
  send(message) {
    const ack = this.nextAck++;
    const applied = new Promise((resolve) => this.pending.set(ack, resolve));
    this.port.postMessage({ ...message, ack });
    return applied;
  }

  // Any time: takes effect at the start of the next render quantum, after
  // every change made before it. `name` is an identifier, a display name or an index.
  set(name, value) {
    const index = paramIndex(name);
    const stored = paramValue(name, value);
    this.values[index] = stored;
    this.port.postMessage({ type: "set", changes: [[index, stored]] });
  }

  // Several parameters at once, all from the same render quantum; resolves
  // with the context frame at which that quantum starts.
  setParams(settings) {
    const changes = changesOf(settings);
    for (const [index, value] of changes) this.values[index] = value;
    return this.send({ type: "set", changes });
  }

  // Every parameter of a shipped preset (by id), at once.
  applyPreset(id) {
    return this.setParams(findPreset(id).values);
  }

  get(name) {
    return this.values[paramIndex(name)];
  }

  // The values this node has set, by identifier.
  getParams() {
    return Object.fromEntries(params.map((p) => [p.id, this.values[p.index]]));
  }

  // Empties the engine (its ring of past input, grains, clock and random
  // source) from the next render quantum; parameters are kept.
  reset() {
    return this.send({ type: "reset" });
  }
}
