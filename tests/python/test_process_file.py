"""murmelix.process_file against `murmelix process IN OUT` of the same build:
the same bytes, the same figures and warnings, the same refusals, and OUT
complete or untouched."""

import concurrent.futures
import os
import signal
import threading
import time
import warnings

import numpy as np
import pytest
import soundfile

import murmelix
from conftest import PRESETS, read_float, run_cli

RATE = 44100


@pytest.fixture(scope="module")
def inputs(tmp_path_factory, speech, stereo_speech):
    folder = tmp_path_factory.mktemp("inputs")
    made = {
        "stereo16.wav": (stereo_speech, "PCM_16"),
        "mono24.flac": (speech[: 3 * RATE], "PCM_24"),
        "float.wav": (stereo_speech[: 2 * RATE], "FLOAT"),
    }
    for name, (audio, subtype) in made.items():
        soundfile.write(folder / name, audio, RATE, subtype=subtype)
    return folder


# (case name, input, output name, keyword arguments, the same as command-line options)
CASES = [
    ("defaults", "stereo16.wav", "out.wav", {}, []),
    ("preset-by-name", "mono24.flac", "out.flac", {"preset": "privacy"}, ["--preset", PRESETS / "privacy.preset"]),
    ("preset-file-and-params", "stereo16.wav", "out.wav", {"preset": PRESETS / "light-blur.preset", "mix": 0.25},
     ["--preset", PRESETS / "light-blur.preset", "-p", "mix=0.25"]),
    ("float-tail-block", "mono24.flac", "out.wav", {"float_output": True, "tail": 0.5, "block": 100},
     ["--float", "--tail", "0.5", "--block", "100"]),
    ("seeded-to-w64", "float.wav", "out.w64", {"seed": 31337}, ["--seed", "31337"]),
    ("float-in-aiff-out", "float.wav", "out.aiff", {"density": 6, "grainRateHz": 40}, ["-p", "density=6", "-p", "grainRateHz=40"]),
]


@pytest.mark.parametrize("name, source, target, kwargs, options", CASES, ids=[c[0] for c in CASES])
def test_process_file_writes_the_command_lines_bytes(tmp_path, inputs, name, source, target, kwargs, options):
    run_cli("process", inputs / source, tmp_path / f"cli-{target}", "-q", *options)
    result = murmelix.process_file(inputs / source, tmp_path / target, **kwargs)
    assert (tmp_path / target).read_bytes() == (tmp_path / f"cli-{target}").read_bytes()
    info = soundfile.info(inputs / source)
    assert result.frames == info.frames + round(kwargs.get("tail", 0) * RATE)
    assert result.sample_rate == RATE and result.non_finite_samples == 0
    assert sorted(os.listdir(tmp_path)) == sorted([target, f"cli-{target}"])


def test_the_figures_are_the_outputs(tmp_path):
    audio = np.zeros((RATE, 2), dtype=np.float32)
    audio[:, 0] = 0.5 * np.sin(np.arange(RATE) * 0.01)
    audio[100, 1] = np.nan
    soundfile.write(tmp_path / "in.wav", audio, RATE, subtype="FLOAT")
    result = murmelix.process_file(tmp_path / "in.wav", tmp_path / "out.wav")
    written = read_float(tmp_path / "out.wav")
    finite = written[np.isfinite(written)]
    assert result.peak == np.abs(finite).max()
    assert result.non_finite_samples == np.count_nonzero(~np.isfinite(written)) > 0


def test_values_outside_their_range_are_warned_about_in_the_hosts_words(tmp_path, inputs, speech):
    with pytest.warns(murmelix.SettingWarning, match=r"^mix = 2 is outside its range 0\.\.1; used as given$"):
        murmelix.process_file(inputs / "mono24.flac", tmp_path / "out.wav", mix=2)
    with pytest.warns(murmelix.SettingWarning, match="repeatChance = 1: every grain repeats for ever"):
        murmelix.process(speech[:1000], RATE, repeatChance=1)
    with pytest.warns(murmelix.SettingWarning, match="density = 7 is outside its range 1..6"):
        scrambler = murmelix.Scrambler(RATE, density=7)
    with pytest.warns(murmelix.SettingWarning, match="grainSizeMs = 1 is outside its range 20..400"):
        scrambler.set(grainSizeMs=1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        murmelix.process(speech[:1000], RATE, preset="privacy", mix=0.5)


def test_a_format_that_cannot_hold_floats_is_a_note(tmp_path, inputs):
    expected = run_cli("process", inputs / "float.wav", tmp_path / "out.flac").stderr
    (tmp_path / "out.flac").unlink()
    with pytest.warns(murmelix.SettingWarning) as noted:
        murmelix.process_file(inputs / "float.wav", tmp_path / "out.flac")
    assert [str(w.message) for w in noted] == [line.removeprefix("murmelix: note: ") for line in expected.splitlines()]


# (case name, make the files, call's keyword arguments, exception, message)
FAILURES = [
    ("missing-input", lambda d: None, {}, FileNotFoundError, "{d}/in.wav: cannot read: System error : No such file or directory."),
    ("not-audio", lambda d: (d / "in.wav").write_text("junk"), {}, OSError, "{d}/in.wav: cannot read: Format not recognised."),
    ("truncated", lambda d: (d / "in.wav").write_bytes(d.parent.joinpath("whole.wav").read_bytes()[:5000]), {}, OSError,
     "{d}/in.wav: the file is truncated"),
    ("three-channels", lambda d: soundfile.write(d / "in.wav", np.zeros((1000, 3)), RATE), {}, OSError,
     "{d}/in.wav: has 3 channels; murmelix processes mono or stereo files only"),
    ("unknown-extension", lambda d: soundfile.write(d / "in.wav", np.zeros(1000), RATE), {"out": "out.xyz"}, ValueError,
     '{d}/out.xyz: unknown output format ".xyz"'),
    ("output-is-input", lambda d: soundfile.write(d / "in.wav", np.zeros(1000), RATE), {"out": "in.wav"}, ValueError,
     "{d}/in.wav: is the same file as the input {d}/in.wav; refusing to overwrite it"),
    ("output-folder-missing", lambda d: soundfile.write(d / "in.wav", np.zeros(1000), RATE), {"out": "no/out.wav"}, OSError,
     "{d}/no/out.wav: cannot create a file in {d}/no: No such file or directory"),
    ("negative-tail", lambda d: soundfile.write(d / "in.wav", np.zeros(1000), RATE), {"tail": -1},
     ValueError, "tail: -1 is not a number of seconds from 0 to 86400"),
]


@pytest.mark.parametrize("name, make, kwargs, error, message", FAILURES, ids=[f[0] for f in FAILURES])
def test_a_failed_run_leaves_no_output_and_an_existing_one_untouched(tmp_path, speech, name, make, kwargs, error, message):
    soundfile.write(tmp_path / "whole.wav", speech[: RATE // 2], RATE, subtype="PCM_16")
    folder = tmp_path / "run"
    folder.mkdir()
    make(folder)
    kwargs = dict(kwargs)
    target = folder / kwargs.pop("out", "out.wav")
    if target.parent.exists() and target.name != "in.wav":
        target.write_bytes(b"the previous output")
    before = sorted(os.listdir(folder))
    with pytest.raises(error) as raised:
        murmelix.process_file(folder / "in.wav", target, **kwargs)
    assert str(raised.value).startswith(message.format(d=folder))
    assert sorted(os.listdir(folder)) == before
    if target.exists() and target.name != "in.wav":
        assert target.read_bytes() == b"the previous output"


def test_a_thread_pool_writes_what_one_call_after_another_writes(tmp_path, inputs):
    jobs = [(inputs / name, seed) for name in sorted(os.listdir(inputs)) for seed in (None, 1, 2)]
    for i, (source, seed) in enumerate(jobs):
        murmelix.process_file(source, tmp_path / f"one-{i}.wav", seed=seed, preset="unintelligible")
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        list(pool.map(lambda job: murmelix.process_file(job[1][0], tmp_path / f"pool-{job[0]}.wav", seed=job[1][1],
                                                         preset="unintelligible"), enumerate(jobs)))
    for i in range(len(jobs)):
        assert (tmp_path / f"pool-{i}.wav").read_bytes() == (tmp_path / f"one-{i}.wav").read_bytes()


def test_ctrl_c_reaches_python_once_the_file_is_complete(tmp_path):
    # The package installs no signal handlers: an interrupt during a call is
    # Python's, raised when the run has ended, and OUT is whole.
    frames = 120 * RATE
    soundfile.write(tmp_path / "in.wav", np.zeros((frames, 2), np.float32), RATE, subtype="PCM_16")
    returned = False
    timer = threading.Timer(0.01, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        murmelix.process_file(tmp_path / "in.wav", tmp_path / "out.wav")
        returned = True
        time.sleep(10)
    timer.join()
    if returned:
        pytest.skip("the file was done before the signal came")
    assert soundfile.info(tmp_path / "out.wav").frames == frames
    assert sorted(os.listdir(tmp_path)) == ["in.wav", "out.wav"]
