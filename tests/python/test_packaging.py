"""The package installed the Python way, offline: `pip install
--no-build-isolation` into a venv of Debian's python3 with its system site
packages, and a wheel from `python3 -m build --no-isolation --wheel`, from a
copy of the source tree."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import zipfile

import numpy as np
import pytest

import murmelix
from conftest import SOURCE, same_bits

INTERPRETER = "/usr/bin/python3"
IGNORED = shutil.ignore_patterns("build*", "dist", ".git", "*.egg-info", "__pycache__")


def run(*command, cwd=None, env=None):
    result = subprocess.run(list(map(str, command)), capture_output=True, text=True, cwd=cwd,
                            env=dict(os.environ, **(env or {})))
    assert result.returncode == 0, f"{' '.join(map(str, command))}: {result.returncode}\n{result.stdout[-3000:]}\n{result.stderr[-3000:]}"
    return result.stdout


@pytest.fixture(scope="module")
def source_copy(tmp_path_factory):
    if not os.access(INTERPRETER, os.X_OK):
        pytest.skip(f"no {INTERPRETER}")
    copy = tmp_path_factory.mktemp("source") / "murmelix"
    shutil.copytree(SOURCE, copy, ignore=IGNORED)
    return copy


def venv(folder):
    run(INTERPRETER, "-m", "venv", "--system-site-packages", folder)
    return folder / "bin" / "python"


# Whatever runs outside the build tree: not the tree's package, a copy of the module elsewhere.
CHECK = """
import json, sys, numpy, murmelix
audio = numpy.sin(numpy.arange(30000) * 0.05).astype(numpy.float32)
print(json.dumps({"version": murmelix.__version__, "file": murmelix.__file__,
                  "module": murmelix.module_path(), "output": murmelix.process(audio, 16000, seed=3).tobytes().hex()}))
"""

def installed_package(python, cwd):
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", murmelix.MODULE_ENVIRONMENT)}
    result = subprocess.run([str(python), "-c", CHECK], capture_output=True, text=True, cwd=cwd, env=environment)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def project_version():
    return re.search(r"project\(Murmelix VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)


def expected_output():
    audio = np.sin(np.arange(30000) * 0.05).astype(np.float32)
    return murmelix.process(audio, 16000, seed=3).tobytes().hex()


def test_pip_install_in_a_venv_then_a_wheel(source_copy, tmp_path):
    build_jobs = {"CMAKE_BUILD_PARALLEL_LEVEL": str(min(8, len(os.sched_getaffinity(0))))}
    python = venv(tmp_path / "venv")
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", ".", cwd=source_copy, env=build_jobs)
    found = installed_package(python, tmp_path)
    site = tmp_path / "venv" / "lib"
    assert found["version"] == project_version() == murmelix.__version__
    assert pathlib.Path(found["file"]).is_relative_to(site)
    assert pathlib.Path(found["module"]).is_relative_to(site) and found["module"].endswith("murmelix/Murmelix.so")
    assert found["output"] == expected_output()

    # Every file of the package's build had the project's float flags.
    commands = next(source_copy.glob("build-python/temp*/cmake/compile_commands.json"))
    for entry in json.loads(commands.read_text()):
        assert "-ffp-contract=off" in entry["command"] and "-ffast-math" not in entry["command"], entry["file"]

    run(INTERPRETER, "-m", "build", "--no-isolation", "--wheel", "--outdir", tmp_path / "dist", cwd=source_copy, env=build_jobs)
    (wheel,) = (tmp_path / "dist").glob("murmelix-*.whl")
    assert wheel.name.startswith(f"murmelix-{project_version()}-")
    names = zipfile.ZipFile(wheel).namelist()
    for part in ("murmelix/__init__.py", "murmelix/Murmelix.so", "murmelix/presets/privacy.preset"):
        assert part in names
    assert any(re.fullmatch(r"murmelix/_murmelix\..*\.so", name) for name in names)
    other = venv(tmp_path / "wheel-venv")
    run(other, "-m", "pip", "install", "--no-index", wheel)
    assert installed_package(other, tmp_path)["output"] == expected_output()
