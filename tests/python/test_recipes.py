"""The corpus recipe of the Python guide on a small corpus: the outputs the
command line gives, speakers seeded alike, a run that stopped finished by
running it again; and the guide quoting every recipe file as it is."""

import os
import subprocess
import sys
import zlib

import pytest
import soundfile

from conftest import SOURCE, run_cli

RATE = 44100
EXAMPLES = SOURCE / "python" / "examples"


def make_corpus(folder, speech):
    paths = []
    for s, speaker in enumerate(("anna", "ben")):
        for take in range(3):
            piece = speech[(s * 3 + take) * 30000 :][: RATE + 7000 * take]
            path = folder / speaker / "session" / f"take-{take}.flac"
            path.parent.mkdir(parents=True, exist_ok=True)
            soundfile.write(path, piece, RATE, subtype="PCM_16")
            paths.append(path)
    return paths


def run_recipe(*args):
    return subprocess.run([sys.executable, str(EXAMPLES / "scramble_corpus.py"), *map(str, args)],
                          capture_output=True, text=True)


def test_the_corpus_recipe_seeds_speakers_and_resumes(tmp_path, speech):
    corpus, out = tmp_path / "corpus", tmp_path / "scrambled"
    inputs = make_corpus(corpus, speech)
    first = run_recipe(corpus, out, "--seed-per-speaker", "--jobs", 3)
    assert first.returncode == 0, first.stderr
    assert first.stdout.strip() == "6 scrambled, 0 failed, 0 there already"
    assert "6/6" in first.stderr  # the progress bar

    for source in inputs:
        speaker = source.relative_to(corpus).parts[0]
        run_cli("process", source, tmp_path / "expected.flac", "-q", "--preset", SOURCE / "examples/presets/privacy.preset",
                "--seed", zlib.crc32(speaker.encode()))
        assert (out / source.relative_to(corpus)).read_bytes() == (tmp_path / "expected.flac").read_bytes(), source

    lost = out / inputs[4].relative_to(corpus)
    lost.unlink()
    kept = {p: p.stat().st_mtime_ns for p in out.rglob("*.flac")}
    again = run_recipe(corpus, out, "--seed-per-speaker")
    assert again.stdout.strip() == "1 scrambled, 0 failed, 5 there already"
    assert {p: p.stat().st_mtime_ns for p in kept} == kept and lost.exists()


def test_shards_cover_the_corpus_once(tmp_path, speech):
    corpus, out = tmp_path / "corpus", tmp_path / "scrambled"
    inputs = make_corpus(corpus, speech)
    counts = []
    for shard in range(4):
        result = run_recipe(corpus, out, "--shard", shard, "--shards", 4)
        assert result.returncode == 0, result.stderr
        counts.append(int(result.stdout.split()[0]))
    assert counts == [2, 2, 1, 1]
    assert sorted(p.relative_to(out) for p in out.rglob("*.flac")) == sorted(p.relative_to(corpus) for p in inputs)


def test_a_failing_file_is_listed_and_the_status_is_1(tmp_path, speech):
    corpus, out = tmp_path / "corpus", tmp_path / "scrambled"
    make_corpus(corpus, speech)
    (corpus / "ben" / "notes.wav").write_text("not audio")
    result = run_recipe(corpus, out)
    assert result.returncode == 1
    assert result.stdout.strip() == "6 scrambled, 1 failed, 0 there already"
    assert result.stderr.strip().splitlines()[-1].startswith(f"{corpus / 'ben' / 'notes.wav'}: ")


@pytest.mark.parametrize("name", sorted(p.name for p in EXAMPLES.iterdir()))
def test_the_guide_quotes_each_recipe_as_it_is(name):
    guide = (SOURCE / "docs" / "python.md").read_text()
    quoted = "".join(f"    {line}\n" if line else "\n" for line in (EXAMPLES / name).read_text().splitlines())
    if quoted not in guide:
        pytest.fail(f"docs/python.md does not quote python/examples/{name} as it is")
