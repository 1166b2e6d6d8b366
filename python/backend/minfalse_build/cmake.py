"""The module built by the project's own CMake build, for the Python that
runs the backend: configured in a folder of its own (Release, no tests, no
MPI), then only the target of the Python module and what it links."""

import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import sysconfig

from .errors import BuildError

TARGET = "minfalse_python"


def configure_command(cmake, source, build):
    command = [
        cmake,
        "-S", str(source),
        "-B", str(build),
        "-DCMAKE_BUILD_TYPE=Release",
        "-DMINFALSE_TESTS=OFF",
        "-DMINFALSE_SHARED=ON",
        # The module is for this interpreter: python/CMakeLists.txt builds
        # for the one it is given here instead of the python3 on PATH.
        f"-DMINFALSE_PYTHON3={sys.executable}",
        # Only the programs need MPI; looking for it is slow.
        "-DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON",
    ]
    # Extra settings, as other CMake-driven Python builds take them (where
    # pybind11 is, another compiler).
    return command + shlex.split(os.environ.get("CMAKE_ARGS", ""))


def build_command(cmake, build):
    command = [cmake, "--build", str(build), "--target", TARGET]
    # CMake itself honours CMAKE_BUILD_PARALLEL_LEVEL; without it, one job
    # per processor (make alone would run one at a time).
    if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        command += ["--parallel", str(os.cpu_count() or 1)]
    return command


def run(command):
    # Its output goes where the backend's goes: the front end shows it when
    # the build fails (pip: also with -v).
    print("+", shlex.join(command), flush=True)
    if subprocess.run(command).returncode != 0:
        raise BuildError(f"{shlex.join(command)} failed (its output is above)")


def build_package(source, build):
    """Builds the package in the folder build; returns the package's folder
    there (minfalse/ with __init__.py and the compiled module)."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise BuildError("cmake not found on PATH: the package is built by CMake (Debian: apt-get install cmake, "
                         "or ./deps.sh in the source folder)")
    run(configure_command(cmake, source, build))
    package = pathlib.Path(build) / "python" / "minfalse"
    # python/CMakeLists.txt writes the package's __init__.py only when it
    # has what the module needs.
    if not (package / "__init__.py").exists():
        raise BuildError(f"CMake did not set up the Python module: it needs pybind11 (Debian: pybind11-dev) and "
                         f"the development files of {sys.executable} (Debian: python3-dev); CMake's note is above")
    run(build_command(cmake, build))
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    modules = sorted(p.name for p in package.glob("_core*"))
    if modules != [f"_core{suffix}"]:
        raise BuildError(f"the build made {modules or 'no module'}, not _core{suffix} for {sys.executable}")
    return package
