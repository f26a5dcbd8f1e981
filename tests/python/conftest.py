"""Fixtures of the Python package's tests: the package and the command-line
host of one build tree, and the speech they scramble."""

import os
import pathlib
import subprocess

import numpy as np
import pytest
import soundfile

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PRESETS = SOURCE / "examples" / "presets"


def _cli_path():
    path = os.environ.get("MURMELIX_CLI")
    if not path:
        raise RuntimeError("MURMELIX_CLI must name the murmelix program of the build under test")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def cli():
    return _cli_path()


def run_cli(*args, check=True):
    """murmelix with these arguments; the finished process."""
    result = subprocess.run([str(_cli_path()), *map(str, args)], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"murmelix {' '.join(map(str, args))}: status {result.returncode}\n{result.stderr}")
    return result


@pytest.fixture(scope="session")
def speech():
    """examples/speech.wav, mono float32 at 44.1 kHz."""
    samples, rate = soundfile.read(SOURCE / "examples" / "speech.wav", dtype="float32")
    assert rate == 44100
    return samples


@pytest.fixture(scope="session")
def stereo_speech(speech):
    """Two different sides: the speech, and the speech reversed and softer."""
    return np.stack([speech, 0.7 * speech[::-1]], axis=1).astype(np.float32)


def write_audio(path, audio, rate):
    """A WAV holding the array's samples exactly: 32-bit float for float32,
    64-bit for float64, mono for (n,) and (n, 1)."""
    subtype = "FLOAT" if audio.dtype == np.float32 else "DOUBLE"
    soundfile.write(path, audio, rate, subtype=subtype, format="WAV")
    return path


def read_float(path):
    """A float file's samples as stored, (n, channels)."""
    samples, _ = soundfile.read(path, dtype="float32", always_2d=True)
    return samples


def same_bits(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()
