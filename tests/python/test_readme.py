"""The README's Python example: the file it shows, and what it prints
from the build tree, from an installed prefix and from a virtual
environment set up by the README's own commands."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest

import support

EXAMPLE = "examples/python_example.py"


def readme_block(kind):
    """The fenced block after the README's "<!-- kind: EXAMPLE -->" marker."""
    text = (support.REPO / "README.md").read_text()
    found = re.search(rf"^<!-- {kind}: {re.escape(EXAMPLE)} -->\n```[a-z]*\n(.*?)^```$", text, re.S | re.M)
    if not found:
        raise AssertionError(f"README: no {kind} block for {EXAMPLE}")
    return found.group(1)


def readme_venv_commands():
    """The README's indented command block that makes a virtual environment
    from the build tree (without pip; pip_install.py tests pip's way)."""
    text = (support.REPO / "README.md").read_text()
    found = re.search(r"^(    python3 -m venv --without-pip .*\n(?:    \S.*\n)*)", text, re.M)
    if not found:
        raise AssertionError("README: no virtual environment commands")
    return "".join(line[4:] + "\n" for line in found.group(1).splitlines())


def run_isolated(python, args, pythonpath, cwd):
    """Runs python with only pythonpath added to its module path (none if
    None), where the package under test is the only one to be found."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    if pythonpath is not None:
        env["PYTHONPATH"] = str(pythonpath)
    return subprocess.run([python, *args], env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


class ReadmeExampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = readme_block("output")
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.folder = pathlib.Path(folder.name)
        # Outside the source tree, so that nothing is found from the
        # working directory; the example reads the instance beside it.
        shutil.copy(support.REPO / EXAMPLE, cls.folder)
        shutil.copy(support.REPO / "examples" / "uf20-01.cnf", cls.folder)
        cls.example = str(cls.folder / "python_example.py")

    def assert_runs(self, python, pythonpath, package_in):
        """The example prints what the README shows, with the package from
        package_in."""
        run = run_isolated(python, [self.example], pythonpath, self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, self.expected)
        where = run_isolated(python, ["-c", "import minfalse; print(minfalse.__file__)"], pythonpath, self.folder)
        self.assertEqual(pathlib.Path(where.stdout.strip()).parent, pathlib.Path(package_in) / "minfalse")

    def test_the_readme_shows_the_file(self):
        self.assertEqual(readme_block("file"), (support.REPO / EXAMPLE).read_text())

    def test_from_the_build_tree(self):
        build_tree = os.environ["PYTHONPATH"].split(os.pathsep)[0]
        self.assert_runs(sys.executable, build_tree, build_tree)

    def build_dir(self):
        build = os.environ.get("MINFALSE_BUILD_DIR")
        if not build:
            self.skipTest("MINFALSE_BUILD_DIR names no build folder")
        return build

    def test_installed(self):
        prefix = self.folder / "prefix"
        cmake = os.environ.get("MINFALSE_CMAKE", "cmake")
        install = subprocess.run([cmake, "--install", self.build_dir(), "--prefix", str(prefix)],
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        version = sysconfig.get_python_version()
        site = prefix / "lib" / f"python{version}" / "site-packages"
        self.assert_runs(sys.executable, site, site)

    def test_virtual_environment(self):
        where = self.folder / "venv"
        where.mkdir()
        # The README's commands run beside "build", the build folder.
        os.symlink(self.build_dir(), where / "build")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        # Its python3 is the one the package was built for.
        env["PATH"] = os.pathsep.join([str(pathlib.Path(sys.executable).parent), env.get("PATH", "")])
        made = subprocess.run(["bash", "-euc", readme_venv_commands()], cwd=where, env=env,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        python = str(where / "env" / "bin" / "python")
        platlib = run_isolated(python, ["-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], None,
                               self.folder).stdout.strip()
        self.assert_runs(python, None, platlib)


if __name__ == "__main__":
    unittest.main()
