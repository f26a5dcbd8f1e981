"""Builds the murmelix Python package with the project's own CMake build.

The extension, Murmelix.so and the presets come from one CMake tree
configured for the package alone, so every file is compiled with the
project's flags; the build stops if any compile command lacks
-ffp-contract=off or asks for fast math. The version is the one of the top
CMakeLists.txt.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))
FAST_MATH = ("-ffast-math", "-Ofast", "-funsafe-math-optimizations")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as top:
        match = re.search(r"project\(\s*Murmelix\s+VERSION\s+([0-9.]+)", top.read())
    if match is None:
        raise RuntimeError("CMakeLists.txt: no project(Murmelix VERSION ...) line")
    return match.group(1)


def check_float_flags(build_folder):
    with open(os.path.join(build_folder, "compile_commands.json"), encoding="utf-8") as commands:
        entries = json.load(commands)
    for entry in entries:
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        contract = [w for w in words if w.startswith("-ffp-contract=")]
        fast = [i for i, w in enumerate(words) if w in FAST_MATH]
        no_fast = [i for i, w in enumerate(words) if w == "-fno-fast-math"]
        # The last word on each wins.
        if contract[-1:] != ["-ffp-contract=off"] or (fast and (not no_fast or fast[-1] > no_fast[-1])):
            raise RuntimeError(f"{entry['file']}: compiled without -ffp-contract=off or with fast math")


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build_folder = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build_folder, exist_ok=True)
        configure = [
            "cmake", "-S", SOURCE, "-B", build_folder, "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
            "-DMURMELIX_BUILD_TESTS=OFF", "-DMURMELIX_BUILD_LV2=OFF", "-DMURMELIX_BUILD_BENCH=OFF",
            "-DMURMELIX_BUILD_LIVE=OFF",
            "-DMURMELIX_BUILD_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        subprocess.run(["cmake", "--build", build_folder, "--target", "murmelix_python", "-j", jobs], check=True)
        check_float_flags(build_folder)

        built = os.path.join(build_folder, "python", "murmelix")
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(extension.name)))
        os.makedirs(target, exist_ok=True)
        for name in os.listdir(built):
            if name.startswith("_murmelix.") or name == "Murmelix.so":
                shutil.copy2(os.path.join(built, name), target)
        shutil.copytree(os.path.join(built, "presets"), os.path.join(target, "presets"), dirs_exist_ok=True)


setup(
    version=project_version(),
    ext_modules=[Extension("murmelix._murmelix", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
