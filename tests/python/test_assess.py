"""murmelix.assess against `murmelix assess` on the same pairs: the same
STOI, best STOI, delay and reading."""

import numpy as np
import pytest

import murmelix
from conftest import run_cli, write_audio

RATE = 44100


def delayed(audio, seconds):
    frames = int(round(seconds * RATE))
    return np.concatenate([np.zeros((frames,) + audio.shape[1:], audio.dtype), audio[:-frames]])


# (case name, reference maker, processed maker, rate)
PAIRS = [
    ("itself", lambda s, st: s, lambda s, st: s, RATE),
    ("default-scramble", lambda s, st: s, lambda s, st: murmelix.process(s, RATE), RATE),
    ("privacy", lambda s, st: st, lambda s, st: murmelix.process(st, RATE, preset="privacy"), RATE),
    ("light-blur-f64", lambda s, st: s.astype(np.float64), lambda s, st: murmelix.process(s, RATE, preset="light-blur").astype(np.float64), RATE),
    ("delayed-120ms", lambda s, st: s, lambda s, st: delayed(s, 0.12), RATE),
    ("column-against-stereo", lambda s, st: s[:, None], lambda s, st: murmelix.process(s, RATE, mix=0.5), RATE),
    ("seeded", lambda s, st: s, lambda s, st: murmelix.process(s, RATE, preset="unintelligible", seed=11), RATE),
    ("at-16k", lambda s, st: s[::3].copy(), lambda s, st: murmelix.process(s[::3].copy(), 14700), 14700),
]


@pytest.mark.parametrize("name, reference, processed, rate", PAIRS, ids=[p[0] for p in PAIRS])
def test_assess_reports_what_the_command_line_reports(tmp_path, speech, stereo_speech, name, reference, processed, rate):
    ref = reference(speech, stereo_speech)
    out = processed(speech, stereo_speech)
    ref_file = write_audio(tmp_path / "reference.wav", ref, rate)
    out_file = write_audio(tmp_path / "processed.wav", out, rate)
    printed = run_cli("assess", ref_file, out_file).stdout.strip()

    result = murmelix.assess(ref, out, rate)
    assert printed == f"murmelix: {out_file} against {ref_file}: {result}"
    assert str(result) == result.text
    assert result.reading in ("unintelligible", "hard to follow", "followable")
    assert 0.0 <= result.best_delay_seconds <= 0.6 and result.stoi <= result.best_stoi


def test_the_readings_and_figures(speech):
    same = murmelix.assess(speech, speech, RATE)
    assert same.stoi == pytest.approx(1.0) and same.best_delay_seconds == 0.0 and same.reading == "followable"
    late = murmelix.assess(speech, delayed(speech, 0.12), RATE)
    assert late.best_delay_seconds == pytest.approx(0.12, abs=0.002) and late.best_stoi > late.stoi
    scrambled = murmelix.assess(speech, murmelix.process(speech, RATE, preset="privacy"), RATE)
    assert scrambled.reading == "unintelligible"
