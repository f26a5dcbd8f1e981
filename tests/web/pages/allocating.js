// A processor that allocates in every render quantum: what the allocation check must catch.
registerProcessor("allocating", class extends AudioWorkletProcessor {
  process(inputs, outputs) {
    this.last = outputs[0][0].slice();
    return true;
  }
});
