"""murmelix.process and Scrambler against `murmelix process --float` of the
same build: the same bits for every shape, sample type, block size, preset
and seed, and the same bits on threads as one after another."""

import concurrent.futures

import numpy as np
import pytest

import murmelix
from conftest import PRESETS, read_float, run_cli, same_bits, write_audio

RATE = 44100

# (case name, shape, dtype, block, preset, keyword parameters, seed)
CASES = [
    ("mono-flat-f32", "(n,)", np.float32, 512, None, {}, None),
    ("mono-column-f32", "(n,1)", np.float32, 512, None, {}, None),
    ("stereo-f32", "(n,2)", np.float32, 512, None, {}, None),
    ("mono-flat-f64", "(n,)", np.float64, 512, None, {}, None),
    ("mono-column-f64", "(n,1)", np.float64, 64, None, {}, None),
    ("stereo-f64", "(n,2)", np.float64, 4096, None, {}, None),
    ("block-1", "(n,2)", np.float32, 1, None, {}, None),
    ("block-37", "(n,)", np.float32, 37, None, {}, None),
    ("block-whole-file", "(n,2)", np.float32, 1 << 20, None, {}, None),
    ("light-blur", "(n,)", np.float32, 512, "light-blur", {}, None),
    ("privacy", "(n,2)", np.float64, 256, "privacy", {}, None),
    ("reversed-chatter", "(n,1)", np.float32, 1000, "reversed-chatter", {}, None),
    ("unintelligible", "(n,2)", np.float32, 512, "unintelligible", {}, None),
    ("preset-and-params", "(n,2)", np.float32, 512, "privacy", {"mix": 0.35, "density": 2}, None),
    ("seed-0", "(n,2)", np.float32, 512, None, {}, 0),
    ("seed-largest", "(n,)", np.float64, 333, "privacy", {}, 2**32 - 1),
    ("seed-block-1", "(n,1)", np.float32, 1, "unintelligible", {"mix": 0.9}, 4096 + 17),
    ("params-out-of-range", "(n,)", np.float64, 128, None, {"grainRateHz": 0.1, "pitchScramble": 30, "mix": 0.1}, None),
]


def shaped(mono, stereo, shape, dtype):
    audio = {"(n,)": mono, "(n,1)": mono[:, None], "(n,2)": stereo}[shape]
    if dtype == np.float64:
        # Samples between two floats, so that how they are rounded to float shows.
        return np.ascontiguousarray(audio, dtype=np.float64) * (1.0 + 2.0**-30)
    return np.ascontiguousarray(audio, dtype=dtype)


def cli_options(block, preset, params, seed):
    options = ["--float", "--block", block]
    if preset is not None:
        options += ["--preset", PRESETS / f"{preset}.preset"]
    for name, value in params.items():
        options += ["-p", f"{name}={value!r}"]
    if seed is not None:
        options += ["--seed", seed]
    return options


@pytest.mark.parametrize("name, shape, dtype, block, preset, params, seed", CASES, ids=[c[0] for c in CASES])
def test_process_gives_the_command_lines_bits(tmp_path, speech, stereo_speech, name, shape, dtype, block, preset, params, seed):
    audio = shaped(speech, stereo_speech, shape, dtype)
    source = write_audio(tmp_path / "in.wav", audio, RATE)
    run_cli("process", source, tmp_path / "out.wav", "-q", *cli_options(block, preset, params, seed))
    expected = read_float(tmp_path / "out.wav")

    result = murmelix.process(audio, RATE, preset=preset, block=block, seed=seed, **params)
    assert result.dtype == np.float32 and result.shape == (len(audio), 2) and result.flags.c_contiguous
    assert same_bits(result, expected)


def test_strided_and_reversed_arrays_are_read_as_their_values(speech, stereo_speech):
    wide = np.zeros((len(speech), 5), dtype=np.float64)
    wide[:, 3] = stereo_speech[:, 0]
    wide[:, 1] = stereo_speech[:, 1]
    view = wide[:, 3:0:-2]  # columns 3 and 1: non-contiguous, negative channel stride
    assert same_bits(murmelix.process(view, RATE), murmelix.process(stereo_speech, RATE))


def test_nan_and_infinite_input_come_out_as_the_module_makes_them(tmp_path, stereo_speech):
    audio = stereo_speech[:RATE].copy()
    audio[1000, 0] = np.nan
    audio[5000, 1] = np.inf
    audio[9000:9010, :] = -np.inf
    source = write_audio(tmp_path / "in.wav", audio, RATE)
    run_cli("process", source, tmp_path / "out.wav", "-q", "--float")
    result = murmelix.process(audio, RATE)
    assert same_bits(result, read_float(tmp_path / "out.wav"))
    assert np.isnan(result).any()


def test_empty_input_gives_empty_stereo_output():
    result = murmelix.process(np.zeros(0, dtype=np.float32), RATE)
    assert result.shape == (0, 2) and result.dtype == np.float32


@pytest.mark.parametrize("blocks", [[512] * 40, [1, 7, 4096, 300, 10000, 2], [300000]])
def test_scrambler_blocks_continue_one_stream(stereo_speech, blocks):
    audio = stereo_speech[: sum(blocks)]
    whole = murmelix.process(audio, RATE, preset="privacy", seed=5)
    scrambler = murmelix.Scrambler(RATE, "privacy", seed=5)
    pieces, at = [], 0
    for frames in blocks:
        pieces.append(scrambler.process(audio[at : at + frames]))
        at += frames
    assert same_bits(np.concatenate(pieces), whole)
    scrambler.reset()
    assert same_bits(scrambler.process(audio), whole)


def test_scrambler_set_takes_effect_from_the_next_block(stereo_speech):
    audio = stereo_speech[: 3 * RATE]
    scrambler = murmelix.Scrambler(RATE)
    first = scrambler.process(audio[:RATE])
    scrambler.set(mix=0.0)
    rest = scrambler.process(audio[RATE:])
    assert same_bits(first, murmelix.process(audio[:RATE], RATE))
    # All dry: mix 0 gives the input back in value (a -0.0 may come back as +0.0).
    assert np.array_equal(rest, audio[RATE:])
    assert scrambler.values["mix"] == 0.0


def test_scramblers_are_independent(stereo_speech):
    audio = stereo_speech[: 2 * RATE]
    a = murmelix.Scrambler(RATE)
    b = murmelix.Scrambler(RATE, mix=1.0)
    interleaved = []
    for at in range(0, len(audio), 4410):
        interleaved.append((a.process(audio[at : at + 4410]), b.process(audio[at : at + 4410])))
    assert same_bits(np.concatenate([x for x, _ in interleaved]), murmelix.process(audio, RATE))
    assert same_bits(np.concatenate([y for _, y in interleaved]), murmelix.process(audio, RATE, mix=1.0))


def test_a_thread_pool_gives_what_one_call_after_another_gives(stereo_speech):
    pieces = [stereo_speech[start : start + 2 * RATE] for start in range(0, 6 * RATE, RATE // 2)]
    settings = [dict(preset=p, seed=s) for p in (None, "privacy", "unintelligible") for s in (None, 3)]
    jobs = [(piece, settings[i % len(settings)]) for i, piece in enumerate(pieces)]
    sequential = [murmelix.process(piece, RATE, **kw) for piece, kw in jobs]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(lambda job: murmelix.process(job[0], RATE, **job[1]), jobs * 3))
    for i, result in enumerate(threaded):
        assert same_bits(result, sequential[i % len(jobs)]), f"job {i % len(jobs)}"


def test_scramblers_on_threads_give_their_sequential_bits(stereo_speech):
    audio = stereo_speech[: 3 * RATE]

    def stream(seed):
        scrambler = murmelix.Scrambler(RATE, "light-blur", seed=seed)
        return np.concatenate([scrambler.process(audio[at : at + 512]) for at in range(0, len(audio), 512)])

    sequential = [stream(seed) for seed in range(6)]
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        threaded = list(pool.map(stream, range(6)))
    for seed in range(6):
        assert same_bits(threaded[seed], sequential[seed])
