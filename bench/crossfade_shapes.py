#!/usr/bin/python3
"""How three crossfade shapes and six lengths sound at the edge of a scrambled range.

    bench/crossfade_shapes.py [BUILD_DIR]

Scrambles examples/speech.wav with the built murmelix (BUILD_DIR defaults to
build/) at its default settings, then fades from IN into the scramble at 300
edges where both are sounding (chosen with a fixed seed), for each shape and
length, and prints per row, as medians over the edges (and the 90th or 10th
percentile):
  - click: the energy above 12 kHz in a 23 ms Hann window centred on the fade,
    in dB against the larger of the two signals' own energy there (the speech
    has almost none up there, so a discontinuity shows; above 0 dB the fade
    adds a click);
  - level: the mean power over the fade's middle half, in dB against the mean
    of the two signals' powers there (0 dB: no dip, no bump);
  - IN left: how much of IN the fade lets through, as milliseconds of IN at
    full weight (the integral of IN's squared weight).
Needs Debian's python3-numpy and python3-scipy.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io.wavfile as wavfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
SPEECH = os.path.join(ROOT, "examples", "speech.wav")


def weights(shape, frames):
    """The scramble's and IN's weights over a fade from IN into the scramble."""
    x = (np.arange(frames) + 1) / (frames + 1)
    if shape == "linear":
        return x, 1 - x
    if shape == "raised cosine":
        return np.sin(np.pi / 2 * x) ** 2, np.cos(np.pi / 2 * x) ** 2
    return np.sin(np.pi / 2 * x), np.cos(np.pi / 2 * x)  # equal power


def main():
    with tempfile.TemporaryDirectory() as work:
        scrambled_path = os.path.join(work, "scrambled.wav")
        subprocess.run([os.path.join(BUILD, "murmelix"), "process", SPEECH, scrambled_path,
                        "--float", "-q"], check=True)
        rate, speech = wavfile.read(SPEECH)
        _, scrambled = wavfile.read(scrambled_path)
    speech = speech.astype(np.float64) / 32768
    scrambled = scrambled[:, 0].astype(np.float64)

    def loudness(signal):
        return np.convolve(signal ** 2, np.ones(441) / 441, "same")

    window = 1024
    both = np.where((loudness(speech) > 1e-3) & (loudness(scrambled) > 1e-3))[0]
    both = both[(both > window * 4) & (both < len(speech) - window * 4)]
    edges = np.random.default_rng(1).choice(both, 300, replace=False)
    hann = np.hanning(window)
    high = np.fft.rfftfreq(window, 1 / rate) > 12000

    def high_energy(signal, at):
        part = signal[at - window // 2:at + window // 2] * hann
        return np.sum(np.abs(np.fft.rfft(part))[high] ** 2) + 1e-20

    print(f"{'shape':14s} {'fade':>6s}  {'click dB (90%)':>15s}  {'level dB (10%)':>15s}  {'IN left':>8s}")
    for shape in ["linear", "raised cosine", "equal power"]:
        for ms in [0, 1, 2, 5, 10, 20]:
            frames = int(round(ms * rate / 1000))
            clicks, levels = [], []
            for edge in edges:
                out = speech.copy()
                if frames:
                    to_scramble, to_input = weights(shape, frames)
                    out[edge:edge + frames] = (to_input * speech[edge:edge + frames] +
                                               to_scramble * scrambled[edge:edge + frames])
                out[edge + frames:] = scrambled[edge + frames:]
                centre = edge + frames // 2
                clicks.append(10 * np.log10(high_energy(out, centre) /
                                            max(high_energy(speech, centre),
                                                high_energy(scrambled, centre))))
                if frames >= 4:
                    middle = slice(edge + frames // 4, edge + 3 * frames // 4)
                    mean_power = (np.mean(speech[middle] ** 2) + np.mean(scrambled[middle] ** 2)) / 2
                    levels.append(10 * np.log10(np.mean(out[middle] ** 2) / mean_power))
            input_left = 1000 * np.sum(weights(shape, frames)[1] ** 2) / rate if frames else 0.0
            level = (f"{np.median(levels):6.2f} ({np.percentile(levels, 10):6.2f})"
                     if levels else f"{'-':>15s}")
            print(f"{shape:14s} {ms:3d} ms  {np.median(clicks):6.1f} ({np.percentile(clicks, 90):6.1f})"
                  f"  {level}  {input_left:5.2f} ms")
    print(f"correlation of IN and its scramble: {np.corrcoef(speech, scrambled)[0, 1]:.2f}")


if __name__ == "__main__":
    main()
