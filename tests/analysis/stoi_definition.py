#!/usr/bin/env python3
"""STOI written out plainly from its definition (Taal et al., IEEE TASLP 2011),
as an independent check of the C++ library: numpy in double precision, its own
band matrix, its own silent-frame removal.

    stoi_definition.py REFERENCE.wav PROCESSED.wav   (mono, 10 kHz)

prints the STOI of PROCESSED against REFERENCE. The conventions are the
library's: the shorter length is used; frames start every 128 samples and end
before the last sample; a band and segment whose processed envelope has no
energy, or whose envelopes are constant, counts as 0.
"""
import sys
import warnings

import numpy as np
from scipy.io import wavfile

RATE = 10000
FRAME = 256
HOP = 128
FFT = 512
BANDS = 15
LOWEST_CENTRE = 150.0
SEGMENT = 30
BETA_DB = -15.0
RANGE_DB = 40.0


def hann():
    n = np.arange(1, FRAME + 1)
    return 0.5 * (1.0 - np.cos(2.0 * np.pi * n / (FRAME + 1)))


def frame_starts(length):
    return list(range(0, length - FRAME, HOP))


def band_matrix():
    freqs = np.arange(FFT // 2 + 1) * RATE / FFT
    matrix = np.zeros((BANDS, FFT // 2 + 1))
    for k in range(BANDS):
        centre = LOWEST_CENTRE * 2.0 ** (k / 3.0)
        below = LOWEST_CENTRE * 2.0 ** ((k - 1) / 3.0)
        above = LOWEST_CENTRE * 2.0 ** ((k + 1) / 3.0)
        lower_edge = np.sqrt(centre * below)
        upper_edge = np.sqrt(centre * above)
        first = int(np.argmin(np.abs(freqs - lower_edge)))
        end = int(np.argmin(np.abs(freqs - upper_edge)))
        matrix[k, first:end] = 1.0
    return matrix


def without_silence(x, y):
    w = hann()
    starts = frame_starts(len(x))
    with np.errstate(divide="ignore"):  # a frame of zeros is -inf dB
        levels = np.array([20.0 * np.log10(np.linalg.norm(x[s:s + FRAME] * w) / np.sqrt(FRAME))
                           for s in starts])
    keep = [s for s, level in zip(starts, levels) if level - levels.max() + RANGE_DB > 0]
    length = HOP * (len(keep) - 1) + FRAME
    x_out = np.zeros(length)
    y_out = np.zeros(length)
    for slot, s in enumerate(keep):
        x_out[slot * HOP:slot * HOP + FRAME] += x[s:s + FRAME] * w
        y_out[slot * HOP:slot * HOP + FRAME] += y[s:s + FRAME] * w
    return x_out, y_out


def envelopes(x, matrix):
    w = hann()
    spectra = np.array([np.fft.rfft(x[s:s + FRAME] * w, FFT) for s in frame_starts(len(x))])
    power = np.abs(spectra) ** 2
    return np.sqrt(power @ matrix.T).T  # bands x frames


def correlation(a, b):
    a = a - a.mean()
    b = b - b.mean()
    norm = np.sqrt(np.sum(a * a)) * np.sqrt(np.sum(b * b))
    return float(np.sum(a * b) / norm) if norm > 0 else 0.0


def stoi(reference, processed):
    length = min(len(reference), len(processed))
    x, y = without_silence(reference[:length], processed[:length])
    matrix = band_matrix()
    X = envelopes(x, matrix)
    Y = envelopes(y, matrix)
    clip = 10.0 ** (-BETA_DB / 20.0)
    scores = []
    for end in range(SEGMENT, X.shape[1] + 1):
        for band in range(BANDS):
            xs = X[band, end - SEGMENT:end]
            ys = Y[band, end - SEGMENT:end]
            energy = np.sum(ys ** 2)
            if energy == 0:
                scores.append(0.0)
                continue
            scaled = ys * np.sqrt(np.sum(xs ** 2) / energy)
            scores.append(correlation(xs, np.minimum(scaled, xs + xs * clip)))
    return float(np.mean(scores))


def read(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wavfile.WavFileWarning)  # libsndfile's PEAK chunk
        rate, samples = wavfile.read(path)
    if rate != RATE or samples.ndim != 1:
        sys.exit(f"{path}: need mono at {RATE} Hz")
    return samples.astype(np.float64)


if __name__ == "__main__":
    print(f"{stoi(read(sys.argv[1]), read(sys.argv[2])):.12f}")
