"""The Python examples the pages show (README.md, docs/*.md): the files
they show, and what each prints from the build tree, from an installed
prefix and from a virtual environment set up by the pages' own commands."""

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


def pages():
    """README.md and docs/*.md: (name, text)."""
    names = ["README.md"] + sorted(f"docs/{p.name}" for p in (support.REPO / "docs").glob("*.md"))
    return [(name, (support.REPO / name).read_text()) for name in names]


def block(text, kind, example):
    """The fenced block after the "<!-- kind: example -->" marker, or None."""
    found = re.search(rf"^<!-- {kind}: {re.escape(example)} -->\n```[a-z]*\n(.*?)^```$", text, re.S | re.M)
    return found.group(1) if found else None


def shown_examples():
    """(page, example, file block, output block) of every Python example a
    page shows with what it prints."""
    out = []
    for name, text in pages():
        for example in re.findall(r"^<!-- output: (examples/\S+\.py) -->$", text, re.M):
            out.append((name, example, block(text, "file", example), block(text, "output", example)))
    return out


def venv_commands():
    """The pages' indented command block that makes a virtual environment
    from the build tree (without pip; pip_install.py tests pip's way)."""
    for _, text in pages():
        found = re.search(r"^(    python3 -m venv --without-pip .*\n(?:    \S.*\n)*)", text, re.M)
        if found:
            return "".join(line[4:] + "\n" for line in found.group(1).splitlines())
    raise AssertionError("no page shows the virtual environment commands")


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
        cls.examples = shown_examples()
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.folder = pathlib.Path(folder.name)
        # Outside the source tree, so that nothing is found from the
        # working directory; an example may read the instance beside it.
        for _, example, _, _ in cls.examples:
            shutil.copy(support.REPO / example, cls.folder)
        shutil.copy(support.REPO / "examples" / "uf20-01.cnf", cls.folder)

    def assert_runs(self, python, pythonpath, package_in):
        """Every example prints what its page shows, with the package from
        package_in."""
        for page, example, _, expected in self.examples:
            with self.subTest(page=page, example=example):
                run = run_isolated(python, [str(self.folder / pathlib.Path(example).name)], pythonpath, self.folder)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, expected)
        where = run_isolated(python, ["-c", "import minfalse; print(minfalse.__file__)"], pythonpath, self.folder)
        self.assertEqual(pathlib.Path(where.stdout.strip()).parent, pathlib.Path(package_in) / "minfalse")

    def test_the_pages_show_the_files(self):
        shown = {example for _, example, _, _ in self.examples}
        self.assertIn("examples/python_example.py", shown)
        self.assertIn("examples/python_first.py", shown)
        self.assertTrue(any(page == "README.md" for page, _, _, _ in self.examples), "the README shows no example")
        for page, example, text, _ in self.examples:
            with self.subTest(page=page, example=example):
                self.assertEqual(text, (support.REPO / example).read_text())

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
        # The page's commands run beside "build", the build folder.
        os.symlink(self.build_dir(), where / "build")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        # Its python3 is the one the package was built for.
        env["PATH"] = os.pathsep.join([str(pathlib.Path(sys.executable).parent), env.get("PATH", "")])
        made = subprocess.run(["bash", "-euc", venv_commands()], cwd=where, env=env,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        python = str(where / "env" / "bin" / "python")
        platlib = run_isolated(python, ["-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], None,
                               self.folder).stdout.strip()
        self.assert_runs(python, None, platlib)


if __name__ == "__main__":
    unittest.main()
