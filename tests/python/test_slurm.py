"""The documented Slurm array recipes, run for real on a one-node Slurm that
the test starts: every output equals the one-file command line's, byte for
byte, and a task run again passes over the files already written."""

import os
import sys
import textwrap
import zlib

import numpy as np
import pytest
import soundfile

from conftest import SOURCE, run_cli
from slurm_cluster import OneNodeSlurm, Unavailable

RATE = 44100
PRIVACY = SOURCE / "examples" / "presets" / "privacy.preset"


@pytest.fixture(scope="module")
def slurm(tmp_path_factory):
    cluster = OneNodeSlurm(str(tmp_path_factory.mktemp("slurm")))
    try:
        cluster.start()
    except Unavailable as reason:
        cluster.stop()
        pytest.skip(f"no one-node Slurm here: {reason}")
    yield cluster
    cluster.stop()


def docs_block(document, first_line):
    """The indented code block of a documentation file that starts with this line."""
    lines = (SOURCE / "docs" / document).read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if line.strip() == first_line and line.startswith("    "))
    block = []
    for line in lines[start:]:
        if line and not line.startswith("    "):
            break
        block.append(line)
    return textwrap.dedent("\n".join(block).rstrip()) + "\n"


def speech_files(folder, speech, count):
    folder.mkdir(parents=True)
    paths = []
    for i in range(count):
        piece = speech[i * 20000 : i * 20000 + RATE + 5000 * i]
        audio = piece if i % 2 else np.stack([piece, piece[::-1]], axis=1)
        path = folder / f"take-{i}.wav"
        soundfile.write(path, audio, RATE, subtype="PCM_16")
        paths.append(path)
    return paths


def test_the_command_line_array_recipe(slurm, tmp_path, speech):
    script = docs_block("process.md", "#!/bin/bash")
    assert "murmelix process" in script and "SLURM_ARRAY_TASK_ID" in script
    script = script.replace("/usr/share/murmelix/presets/", f"{SOURCE}/examples/presets/")
    (tmp_path / "scramble.sh").write_text(script)
    inputs = speech_files(tmp_path / "dialogue", speech, 5)
    cli_folder = os.path.dirname(os.environ["MURMELIX_CLI"])
    path = {"PATH": f"{cli_folder}:{os.environ['PATH']}"}

    job = slurm.submit("scramble.sh", f"--array=0-{len(inputs) - 1}", cwd=tmp_path, env=path)
    tasks = slurm.wait_for(job)
    assert tasks == {i: ("COMPLETED", "0:0") for i in range(len(inputs))}

    outputs = tmp_path / "scrambled"
    for source in inputs:
        run_cli("process", source, tmp_path / "expected.wav", "-q", "--preset", PRIVACY)
        assert (outputs / source.name).read_bytes() == (tmp_path / "expected.wav").read_bytes(), source.name

    # A lost output is made again by its task alone; the others are passed over.
    (outputs / "take-3.wav").unlink()
    before = {p.name: p.stat().st_mtime_ns for p in outputs.iterdir()}
    tasks = slurm.wait_for(slurm.submit("scramble.sh", "--array=0-4", cwd=tmp_path, env=path))
    assert all(state == ("COMPLETED", "0:0") for state in tasks.values())
    assert {p.name: p.stat().st_mtime_ns for p in outputs.iterdir() if p.name != "take-3.wav"} == before
    run_cli("process", inputs[3], tmp_path / "expected.wav", "-q", "--preset", PRIVACY)
    assert (outputs / "take-3.wav").read_bytes() == (tmp_path / "expected.wav").read_bytes()


def test_the_python_array_recipe(slurm, tmp_path, speech):
    for name in ("scramble_corpus.sbatch", "scramble_corpus.py"):
        (tmp_path / name).write_text((SOURCE / "python" / "examples" / name).read_text())
    corpus = tmp_path / "corpus"
    inputs = []
    for s, speaker in enumerate(("anna", "ben", "chloe")):
        inputs += speech_files(corpus / speaker, speech[s * 7000 :], 2)
    # The job's python3 is the interpreter of this test, with the package under test.
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    (bin_folder / "python3").symlink_to(sys.executable)
    env = {"PATH": f"{bin_folder}:{os.environ['PATH']}"}

    tasks = slurm.wait_for(slurm.submit("scramble_corpus.sbatch", "--array=0-3", "--cpus-per-task=2", cwd=tmp_path, env=env))
    assert tasks == {i: ("COMPLETED", "0:0") for i in range(4)}
    for source in inputs:
        speaker = source.relative_to(corpus).parts[0]
        run_cli("process", source, tmp_path / "expected.wav", "-q", "--preset", PRIVACY,
                "--seed", zlib.crc32(speaker.encode()))
        target = tmp_path / "scrambled" / source.relative_to(corpus)
        assert target.read_bytes() == (tmp_path / "expected.wav").read_bytes(), target
