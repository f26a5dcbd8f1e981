"""Seeds: the same scramble for the same seed, another one for another seed,
today's output without one."""

import numpy as np
import pytest

import murmelix
from conftest import same_bits

RATE = 44100


def wet(audio, seed, **params):
    return murmelix.process(audio, RATE, seed=seed, mix=1.0, **params)


def correlation(a, b):
    return float(np.corrcoef(a.ravel(), b.ravel())[0, 1])


@pytest.mark.parametrize("seed", [0, 1, 4095, 2**32 - 1])
def test_a_seed_gives_the_same_bits_every_time(stereo_speech, seed):
    first = murmelix.process(stereo_speech, RATE, preset="privacy", seed=seed)
    assert same_bits(murmelix.process(stereo_speech, RATE, preset="privacy", seed=seed), first)
    scrambler = murmelix.Scrambler(RATE, "privacy", seed=seed)
    assert same_bits(scrambler.process(stereo_speech), first)
    scrambler.reset()
    assert same_bits(scrambler.process(stereo_speech), first)


def test_different_seeds_give_unrelated_scrambles(speech):
    seeds = [None, 0, 1, 2, 3, 1000, 4095]
    outputs = [wet(speech, seed) for seed in seeds]
    for i in range(len(seeds)):
        for j in range(i):
            r = correlation(outputs[i], outputs[j])
            assert abs(r) < 0.2, f"seeds {seeds[i]} and {seeds[j]}: correlation {r:.3f}"


def test_seeds_4096_apart_agree_and_none_is_todays_output(speech):
    assert same_bits(wet(speech, 7), wet(speech, 7 + 4096))
    assert same_bits(murmelix.process(speech, RATE), murmelix.process(speech, RATE, seed=None))
    assert not same_bits(murmelix.process(speech, RATE), murmelix.process(speech, RATE, seed=0))


def test_a_seed_changes_only_the_random_decisions(speech):
    # The dry share is untouched, and before the first grain starts the
    # output is the same as without a seed.
    plain = murmelix.process(speech, RATE)
    seeded = murmelix.process(speech, RATE, seed=123)
    first_trigger = 3675  # at 12 Hz, 44.1 kHz, counted from 0
    assert same_bits(plain[:first_trigger], seeded[:first_trigger])
    assert not same_bits(plain, seeded)
    assert same_bits(murmelix.process(speech, RATE, mix=0.0, seed=9), murmelix.process(speech, RATE, mix=0.0))
