/* Stereo frames for the module from two channels and back, compiled to a
 * WebAssembly module of its own that shares the module's memory: the worklet
 * moves samples with these and typed-array copies only, so that no sample
 * becomes a JavaScript number (which the interpreter would allocate). */

__attribute__((export_name("interleave"))) void interleave(float* frames, const float* left,
                                                           const float* right, int count) {
    for (int i = 0; i < count; ++i) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
}

__attribute__((export_name("deinterleave"))) void deinterleave(float* left, float* right,
                                                               const float* frames, int count) {
    for (int i = 0; i < count; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
    }
}
