"""The build backend that pip runs (python/backend): the project's metadata,
the wheel's tag, members and RECORD, the sdist's contents, and the CMake
commands, without a build (pip_install.py installs for real)."""

import base64
import csv
import hashlib
import io
import os
import pathlib
import re
import stat
import sys
import sysconfig
import tarfile
import tempfile
import unittest
import zipfile
from unittest import mock

import support

sys.path.insert(0, str(support.REPO / "python" / "backend"))
import minfalse_build  # noqa: E402
from minfalse_build import cmake, project, sdist, wheel  # noqa: E402

PROJECT = {"name": "minfalse", "version": "1.2.3", "description": "a solver", "requires-python": ">=3.8"}


def temporary_folder(test):
    folder = tempfile.TemporaryDirectory()
    test.addCleanup(folder.cleanup)
    return pathlib.Path(folder.name)


class ProjectTest(unittest.TestCase):
    def test_the_reader_agrees_with_tomllib(self):
        try:
            import tomllib
        except ImportError:
            self.skipTest("tomllib is in Python 3.11 and later")
        text = (support.REPO / "pyproject.toml").read_text()
        self.assertEqual(project.read_project_table(text), tomllib.loads(text)["project"])

    def test_the_version_is_the_cmake_projects(self):
        cmake_lists = (support.REPO / "CMakeLists.txt").read_text()
        version = re.search(r"project\(minfalse VERSION (\S+)", cmake_lists).group(1)
        info = project.read_project(support.REPO)
        self.assertEqual((info["name"], info["version"]), ("minfalse", version))

    def test_the_reader_reads_its_shapes_and_refuses_others(self):
        cases = [
            # (name, text, table, or the line a BuildError names)
            ("strings, lists, comments, other tables",
             '[build-system]\nrequires = ["x"]\n\n[project]\n# a comment\nname = "a"  # its name\n'
             'dynamic = ["version", "readme"]\n[tool.other]\nname = 3\n',
             {"name": "a", "dynamic": ["version", "readme"]}),
            ("a number", '[project]\nname = "a"\nx = 3\n', 3),
            ("an inline table", '[project]\nlicense = {text = "MIT"}\n', 2),
            ("a list over several lines", '[project]\nclassifiers = [\n  "a",\n]\n', 2),
            ("a list of numbers", '[project]\nx = [1, 2]\n', 2),
            ("a string left open", '[project]\nname = "a\n', 2),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                if isinstance(expected, dict):
                    self.assertEqual(project.read_project_table(text), expected)
                    continue
                with self.assertRaisesRegex(minfalse_build.BuildError, rf"^pyproject.toml, line {expected}:"):
                    project.read_project_table(text)

    def test_metadata_text(self):
        self.assertEqual(
            project.metadata_text(PROJECT),
            "Metadata-Version: 2.1\nName: minfalse\nVersion: 1.2.3\nSummary: a solver\nRequires-Python: >=3.8\n")


def supported_tags():
    """The tags this interpreter installs, as pip computes them; None
    without the packaging library (pip carries its own copy)."""
    for name in ("packaging.tags", "pip._vendor.packaging.tags"):
        try:
            tags = __import__(name, fromlist=["sys_tags"])
        except ImportError:
            continue
        return {str(tag) for tag in tags.sys_tags()}
    return None


class WheelTest(unittest.TestCase):
    def test_the_tag_is_this_interpreters(self):
        tag = wheel.wheel_tag()
        if sys.implementation.name == "cpython":
            self.assertTrue(tag.startswith(f"cp{sys.version_info[0]}{sys.version_info[1]}-cp"), tag)
        # The compiled module's suffix names the same ABI.
        abi_digits = wheel.abi_tag()[2:]
        self.assertIn(abi_digits, sysconfig.get_config_var("EXT_SUFFIX"))
        tags = supported_tags()
        if tags is None:
            self.skipTest("no packaging library to list the supported tags")
        self.assertIn(tag, tags)

    def make_package(self):
        """A package folder as the build leaves it, with a cache to leave
        out."""
        package = temporary_folder(self) / "minfalse"
        (package / "__pycache__").mkdir(parents=True)
        (package / "__init__.py").write_text("from . import _core\n")
        module = package / "_core.cpython-311-x86_64-linux-gnu.so"
        module.write_bytes(b"\x7fELF" + bytes(range(256)) * 40)
        module.chmod(0o755)
        (package / "__pycache__" / "__init__.cpython-311.pyc").write_bytes(b"cache")
        return package

    def test_members_record_and_metadata(self):
        package = self.make_package()
        out = temporary_folder(self)
        name = wheel.write_wheel(out, package, PROJECT, tag="cp311-cp311-linux_x86_64")
        self.assertEqual(name, "minfalse-1.2.3-cp311-cp311-linux_x86_64.whl")
        with zipfile.ZipFile(out / name) as whl:
            self.assertIsNone(whl.testzip())
            names = whl.namelist()
            self.assertEqual(names, [
                "minfalse/__init__.py",
                "minfalse/_core.cpython-311-x86_64-linux-gnu.so",
                "minfalse-1.2.3.dist-info/METADATA",
                "minfalse-1.2.3.dist-info/WHEEL",
                "minfalse-1.2.3.dist-info/RECORD",
            ])
            rows = list(csv.reader(io.StringIO(whl.read("minfalse-1.2.3.dist-info/RECORD").decode())))
            self.assertEqual([row[0] for row in rows], names)
            for path, digest, size in rows[:-1]:
                with self.subTest(path):
                    data = whl.read(path)
                    expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
                    self.assertEqual((digest, size), ("sha256=" + expected, str(len(data))))
            self.assertEqual(rows[-1], ["minfalse-1.2.3.dist-info/RECORD", "", ""])
            self.assertEqual(whl.read("minfalse/_core.cpython-311-x86_64-linux-gnu.so"),
                             (package / "_core.cpython-311-x86_64-linux-gnu.so").read_bytes())
            mode = whl.getinfo("minfalse/_core.cpython-311-x86_64-linux-gnu.so").external_attr >> 16
            self.assertTrue(stat.S_ISREG(mode) and mode & 0o111, oct(mode))
            self.assertEqual(whl.read("minfalse-1.2.3.dist-info/WHEEL").decode(),
                             "Wheel-Version: 1.0\nGenerator: minfalse_build\nRoot-Is-Purelib: false\n"
                             "Tag: cp311-cp311-linux_x86_64\n")
            self.assertEqual(whl.read("minfalse-1.2.3.dist-info/METADATA").decode(), project.metadata_text(PROJECT))

    def test_the_same_package_gives_the_same_wheel(self):
        package = self.make_package()
        first, second = temporary_folder(self), temporary_folder(self)
        for out in (first, second):
            name = wheel.write_wheel(out, package, PROJECT)
        self.assertEqual((first / name).read_bytes(), (second / name).read_bytes())

    def test_metadata_before_the_build(self):
        out = temporary_folder(self)
        folder = wheel.write_metadata(out, PROJECT)
        self.assertEqual(folder, "minfalse-1.2.3.dist-info")
        self.assertEqual((out / folder / "METADATA").read_text(), project.metadata_text(PROJECT))
        self.assertIn(f"Tag: {wheel.wheel_tag()}\n", (out / folder / "WHEEL").read_text())


class SdistTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.folder = pathlib.Path(folder.name)
        with mock.patch.dict(os.environ, {"SOURCE_DATE_EPOCH": "1700000000"}):
            cls.name = minfalse_build.build_sdist(cls.folder)
        info = project.read_project(support.REPO)
        cls.top = f"minfalse-{info['version']}"
        with tarfile.open(cls.folder / cls.name) as tar:
            cls.members = {m.name: m for m in tar.getmembers()}

    def test_name_and_top_folder(self):
        self.assertEqual(self.name, self.top + ".tar.gz")
        self.assertTrue(all(name.startswith(self.top + "/") for name in self.members))
        for name in ("PKG-INFO", "pyproject.toml", "CMakeLists.txt", "python/backend/minfalse_build/__init__.py"):
            self.assertIn(f"{self.top}/{name}", self.members)

    def test_every_source_the_build_names_is_in_it(self):
        # Each file the CMake files name, from the folder of the CMake file.
        for cmake_file in ("CMakeLists.txt", "python/CMakeLists.txt", "tests/CMakeLists.txt"):
            folder = pathlib.PurePosixPath(cmake_file).parent
            text = (support.REPO / cmake_file).read_text()
            named = set(re.findall(r"[\w/.-]+\.(?:cpp|c|in|py)\b", text))
            named = {n for n in named if (support.REPO / folder / n).is_file()}
            self.assertTrue(named, cmake_file)
            for source in sorted(named):
                with self.subTest(cmake_file, source=source):
                    self.assertIn(f"{self.top}/{(folder / source).as_posix()}", self.members)

    def test_nothing_built_or_cached(self):
        for name in self.members:
            parts = name.split("/")[1:]
            with self.subTest(name):
                self.assertFalse(parts[0].startswith("build"))
                self.assertNotIn("__pycache__", parts)
                self.assertFalse(any(part.startswith(".") for part in parts))

    def test_source_date_epoch_fixes_the_bytes(self):
        again = temporary_folder(self)
        with mock.patch.dict(os.environ, {"SOURCE_DATE_EPOCH": "1700000000"}):
            minfalse_build.build_sdist(again)
        self.assertEqual((again / self.name).read_bytes(), (self.folder / self.name).read_bytes())
        self.assertEqual({m.mtime for m in self.members.values()}, {1700000000})


class CMakeCommandTest(unittest.TestCase):
    def test_configure_for_this_interpreter(self):
        cases = [
            # (name, CMAKE_ARGS, what follows the backend's own settings)
            ("no extra settings", None, []),
            ("extra settings", "-Dpybind11_DIR='/opt/a b' -G Ninja", ["-Dpybind11_DIR=/opt/a b", "-G", "Ninja"]),
        ]
        for name, extra, tail in cases:
            with self.subTest(name):
                env = {k: v for k, v in os.environ.items() if k != "CMAKE_ARGS"}
                if extra is not None:
                    env["CMAKE_ARGS"] = extra
                with mock.patch.dict(os.environ, env, clear=True):
                    command = cmake.configure_command("cmake", "/src", "/build")
                self.assertEqual(command[:5], ["cmake", "-S", "/src", "-B", "/build"])
                for setting in ("-DCMAKE_BUILD_TYPE=Release", "-DMINFALSE_TESTS=OFF",
                                f"-DMINFALSE_PYTHON3={sys.executable}"):
                    self.assertIn(setting, command)
                self.assertEqual(command[len(command) - len(tail):], tail)

    def test_build_only_the_module_with_the_jobs_asked_for(self):
        cases = [
            # (CMAKE_BUILD_PARALLEL_LEVEL, the --parallel the backend adds)
            (None, ["--parallel", str(os.cpu_count() or 1)]),
            ("2", []),  # CMake reads it itself
        ]
        for level, parallel in cases:
            with self.subTest(level=level):
                env = {k: v for k, v in os.environ.items() if k != "CMAKE_BUILD_PARALLEL_LEVEL"}
                if level is not None:
                    env["CMAKE_BUILD_PARALLEL_LEVEL"] = level
                with mock.patch.dict(os.environ, env, clear=True):
                    command = cmake.build_command("cmake", "/build")
                self.assertEqual(command, ["cmake", "--build", "/build", "--target", "minfalse_python"] + parallel)

    def test_without_cmake_the_message_says_so(self):
        with mock.patch("shutil.which", return_value=None):
            with self.assertRaisesRegex(minfalse_build.BuildError, "^cmake not found on PATH"):
                cmake.build_package(support.REPO, temporary_folder(self))


if __name__ == "__main__":
    unittest.main()
