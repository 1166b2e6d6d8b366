"""The build backend of the minfalse package (PEP 517), named by
pyproject.toml: `python3 -m pip install .` calls these hooks.

A wheel is the project's CMake build of the Python module for the
interpreter that runs the backend, packed with the standard library; an
sdist is the sources. Neither needs a package from an index, so pip
installs offline. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs, and
CMAKE_ARGS adds settings to its configuration. MINFALSE_WHEEL_BUILD_DIR
names a build folder to use and keep instead of a temporary one, so that
installing again (another environment, --user) builds only what changed.
"""

import contextlib
import os
import pathlib
import tempfile

from . import cmake, project, sdist, wheel
from .errors import BuildError

__all__ = [
    "BuildError",
    "get_requires_for_build_wheel",
    "get_requires_for_build_sdist",
    "prepare_metadata_for_build_wheel",
    "build_wheel",
    "build_sdist",
]

# python/backend/minfalse_build/ lies three folders below the project's
# root (the folder the front end runs the hooks in, too).
ROOT = pathlib.Path(__file__).resolve().parents[3]


def get_requires_for_build_wheel(config_settings=None):
    # CMake, the compiler, pybind11 and CaDiCaL come from the system, not
    # from an index.
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return wheel.write_metadata(metadata_directory, project.read_project(ROOT))


def build_folder():
    kept = os.environ.get("MINFALSE_WHEEL_BUILD_DIR")
    if kept:
        os.makedirs(kept, exist_ok=True)
        return contextlib.nullcontext(kept)
    return tempfile.TemporaryDirectory(prefix="minfalse-build-")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    info = project.read_project(ROOT)
    with build_folder() as build:
        package = cmake.build_package(ROOT, build)
        return wheel.write_wheel(wheel_directory, package, info)


def build_sdist(sdist_directory, config_settings=None):
    return sdist.write_sdist(sdist_directory, ROOT, project.read_project(ROOT))
