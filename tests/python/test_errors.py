"""What the package refuses, and how: Python exceptions carrying the
messages the command-line host gives, never a crash."""

import os
import shutil

import numpy as np
import pytest

import murmelix

RATE = 44100
GOOD = np.zeros((100, 2), dtype=np.float32)
EXPECTED_SHAPES = "shape (n,) or (n, 1) for mono, (n, 2) for stereo"

# (case name, call, exception type, text the message contains)
CASES = [
    ("channels-first", lambda: murmelix.process(np.zeros((2, 1000), np.float32), RATE),
     ValueError, "shape (2, 1000): expected frames along the first axis: " + EXPECTED_SHAPES),
    ("three-channels", lambda: murmelix.process(np.zeros((1000, 3), np.float32), RATE), ValueError, "shape (1000, 3)"),
    ("three-axes", lambda: murmelix.process(np.zeros((10, 2, 1), np.float32), RATE), ValueError, "shape (10, 2, 1)"),
    ("zero-axes", lambda: murmelix.process(np.array(0.5, np.float32), RATE), ValueError, "shape ()"),
    ("scalar", lambda: murmelix.process(np.float32(0.5), RATE), ValueError, "got <class 'numpy.float32'>"),
    ("int16", lambda: murmelix.process(np.zeros(100, np.int16), RATE), ValueError, "expected float32 or float64 samples, got int16"),
    ("float16", lambda: murmelix.process(np.zeros(100, np.float16), RATE), ValueError, "got float16"),
    ("big-endian", lambda: murmelix.process(np.zeros(100, ">f4"), RATE), ValueError, "got >f4"),
    ("a-list", lambda: murmelix.process([0.0, 0.1], RATE), ValueError, "expected a numpy array of float32 or float64 samples, got <class 'list'>"),
    ("block-shape", lambda: murmelix.Scrambler(RATE).process(np.zeros((2, 512), np.float32)), ValueError, "block: shape (2, 512)"),
    ("unknown-parameter", lambda: murmelix.process(GOOD, RATE, grainSize=90), ValueError,
     'unknown parameter "grainSize"; valid: grainSizeMs, grainRateHz, rateJitter, scrambleDepthMs, '
     "reverseChance, pitchScramble, repeatChance, panScramble, density, mix"),
    ("unknown-in-set", lambda: murmelix.Scrambler(RATE).set(wet=1), ValueError, 'unknown parameter "wet"; valid: grainSizeMs'),
    ("nan-value", lambda: murmelix.process(GOOD, RATE, mix=float("nan")), ValueError, 'mix: "nan" is not a finite number'),
    ("text-value", lambda: murmelix.process(GOOD, RATE, mix="loud"), ValueError, 'mix: "loud" is not a finite number'),
    ("bool-value", lambda: murmelix.process(GOOD, RATE, mix=True), ValueError, 'mix: "True" is not a finite number'),
    ("huge-value", lambda: murmelix.process(GOOD, RATE, density=1e300), ValueError, 'density: "1e+300" is not a finite number'),
    ("block-0", lambda: murmelix.process(GOOD, RATE, block=0), ValueError, "block: 0 is not a whole number from 1 to 1048576"),
    ("block-float", lambda: murmelix.process(GOOD, RATE, block=512.0), ValueError, "block: 512.0 is not a whole number"),
    ("seed-negative", lambda: murmelix.process(GOOD, RATE, seed=-1), ValueError, "seed: -1 is not a whole number from 0 to 4294967295"),
    ("seed-too-large", lambda: murmelix.Scrambler(RATE, seed=2**32), ValueError, "seed: 4294967296 is not a whole number"),
    ("seed-text", lambda: murmelix.process(GOOD, RATE, seed="7"), ValueError, "seed: '7' is not a whole number"),
    ("rate-zero", lambda: murmelix.process(GOOD, 0), ValueError, "sample_rate: 0 is not a number of hertz above 0"),
    ("rate-nan", lambda: murmelix.Scrambler(float("nan")), ValueError, "sample_rate: nan is not a number"),
    ("unknown-preset", lambda: murmelix.process(GOOD, RATE, preset="loud"), ValueError,
     'no preset file "loud" and no shipped preset of that name; shipped: light-blur, privacy, reversed-chatter, unintelligible'),
    ("missing-preset-file", lambda: murmelix.process(GOOD, RATE, preset="/no/such.preset"), FileNotFoundError,
     "/no/such.preset: cannot open preset file"),
    ("missing-module", lambda: murmelix.process(GOOD, RATE, module="/no/Murmelix.so"), FileNotFoundError,
     "/no/Murmelix.so: cannot open module: No such file or directory"),
    ("missing-module-scrambler", lambda: murmelix.Scrambler(RATE, module="/no/Murmelix.so"), FileNotFoundError,
     "/no/Murmelix.so: cannot open module"),
    ("not-a-module", lambda: murmelix.process(GOOD, RATE, module=os.devnull), murmelix.ModuleError,
     "/dev/null: cannot load a further copy of the module"),
    ("assess-shape", lambda: murmelix.assess(np.zeros((2, 9000)), np.zeros(9000), RATE), ValueError, "reference: shape (2, 9000)"),
    ("assess-dtype", lambda: murmelix.assess(np.zeros(9000), np.zeros(9000, np.int32), RATE), ValueError,
     "processed: expected float32 or float64 samples, got int32"),
    ("assess-silent", lambda: murmelix.assess(np.zeros(RATE), np.ones(RATE), RATE), ValueError, "the reference is silent"),
    ("assess-too-short", lambda: murmelix.assess(np.sin(np.arange(4000.0)), np.sin(np.arange(4000.0)), RATE), ValueError,
     "too short"),
]


@pytest.mark.parametrize("name, call, error, text", CASES, ids=[c[0] for c in CASES])
def test_refused_with_the_hosts_message(name, call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)


def test_a_bad_preset_line_names_file_and_line(tmp_path):
    preset = tmp_path / "bad.preset"
    preset.write_text("# Bad: a preset\nmix=0.5\ndensity\n")
    with pytest.raises(ValueError, match=rf'{preset}:3: expected NAME=VALUE, got "density"'):
        murmelix.Scrambler(RATE, preset)
    preset.write_text("mix=lots\n")
    with pytest.raises(ValueError, match=rf'{preset}:1: mix: "lots" is not a finite number'):
        murmelix.process(GOOD, RATE, preset=preset)


@pytest.mark.parametrize(
    "variable, text",
    [
        ("MURMELIX_STUB_WRONG_NAMES", 'module\'s parameter 3 is "Scramble Depth", this host expects "Scramble Depth ms"'),
        ("MURMELIX_STUB_MISSING_SYMBOL", "not a Murmelix module: function qulm_mod_set_param is missing"),
    ],
)
def test_a_module_other_than_the_parameter_list_describes_is_refused(variable, text):
    stub = os.environ[variable]
    with pytest.raises(murmelix.ModuleError) as raised:
        murmelix.Scrambler(RATE, module=stub)
    assert str(raised.value) == f"{stub}: {text}"


def test_the_module_is_found_through_the_environment(tmp_path, monkeypatch):
    copy = tmp_path / "elsewhere.so"
    shutil.copy(murmelix.module_path(), copy)
    monkeypatch.setenv(murmelix.MODULE_ENVIRONMENT, str(copy))
    assert murmelix.module_path() == str(copy)
    assert murmelix.Scrambler(RATE).module == str(copy)
    monkeypatch.setenv(murmelix.MODULE_ENVIRONMENT, str(tmp_path / "missing.so"))
    with pytest.raises(FileNotFoundError, match="missing.so: cannot open module"):
        murmelix.process(GOOD, RATE)
    assert murmelix.module_path("/given.so") == "/given.so"


def test_errors_leave_the_package_working(speech):
    for name, call, error, _ in CASES:
        with pytest.raises(error):
            call()
    assert murmelix.process(speech[:1000], RATE).shape == (1000, 2)
