// A test's recorder in the worklet: each render quantum's frame, and its two stereo inputs, until full.
registerProcessor("recorder", class extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.capacity = options.processorOptions.quanta;
    this.frames = new Float64Array(this.capacity);
    this.channels = Array.from({ length: 4 }, () => new Float32Array(this.capacity * 128));
    this.count = 0;
  }

  process(inputs) {
    if (this.count === this.capacity) return false;
    this.frames[this.count] = currentFrame;
    for (let input = 0; input < 2; ++input) {
      for (let c = 0; c < 2; ++c) {
        const source = inputs[input][c] ?? inputs[input][0];
        if (source) this.channels[2 * input + c].set(source, this.count * 128);
      }
    }
    if (++this.count === this.capacity) this.port.postMessage({ frames: this.frames, channels: this.channels });
    return true;
  }
});
