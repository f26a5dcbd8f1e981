"""The documented Dask recipe on a real scheduler and two worker processes
on loopback: every output equals the command line's byte for byte, and one
file that fails is reported while the others are finished."""

import os
import subprocess
import sys

import pytest
import soundfile
from dask.distributed import Client, LocalCluster

from conftest import SOURCE, run_cli

RATE = 44100
RECIPE = SOURCE / "python" / "examples" / "dask_corpus.py"


@pytest.fixture(scope="module")
def scheduler():
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster:
        with Client(cluster) as client:
            workers = client.run(os.getpid)
            assert len(set(workers.values()) - {os.getpid()}) == 2
        yield cluster.scheduler_address


def make_corpus(folder, speech):
    for speaker in ("anna", "ben", "chloe"):
        for take in range(2):
            piece = speech[take * 50000 : take * 50000 + RATE * (1 + take)]
            path = folder / speaker / f"take-{take}.wav"
            path.parent.mkdir(parents=True, exist_ok=True)
            soundfile.write(path, piece, RATE, subtype="PCM_16")
    broken = folder / "ben" / "take-9.wav"
    broken.write_bytes((folder / "ben" / "take-1.wav").read_bytes()[:3000])  # truncated
    return broken


def test_the_dask_recipe(scheduler, tmp_path, speech):
    corpus, out = tmp_path / "corpus", tmp_path / "scrambled"
    broken = make_corpus(corpus, speech)
    recipe = [sys.executable, RECIPE, scheduler, corpus, out, "--preset", "privacy"]
    result = subprocess.run(list(map(str, recipe)), capture_output=True, text=True)
    assert result.returncode == 1, result.stderr
    assert result.stdout.strip() == "6 scrambled, 1 failed, 0 there already"
    refusal = run_cli("process", broken, tmp_path / "refused.wav", check=False).stderr
    assert result.stderr.strip() == f"{broken}: {refusal.removeprefix('murmelix: ').strip()}"
    assert not (out / "ben" / "take-9.wav").exists()
    assert [p.name for p in (out / "ben").iterdir()] in (["take-0.wav", "take-1.wav"], ["take-1.wav", "take-0.wav"])

    for source in sorted(corpus.rglob("take-[01].wav")):
        run_cli("process", source, tmp_path / "expected.wav", "-q", "--preset", SOURCE / "examples/presets/privacy.preset")
        target = out / source.relative_to(corpus)
        assert target.read_bytes() == (tmp_path / "expected.wav").read_bytes(), target

    again = subprocess.run(list(map(str, recipe)), capture_output=True, text=True)
    assert again.stdout.strip() == "0 scrambled, 1 failed, 6 there already"
