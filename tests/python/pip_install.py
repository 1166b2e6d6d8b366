"""pip installs the package from the source folder, offline (--no-index:
no index is reachable here): into a fresh virtual environment, and with
--user. The installed package is then imported from outside the source
tree and solves a small formula, and pip uninstall takes every file away
again.

A CMake build of the module takes a minute or two: the installs of one
Python share one build folder (MINFALSE_WHEEL_BUILD_DIR), so that only the
first builds, and each Python is a CTest test of its own
(python.install.*), run beside the others. MINFALSE_INSTALL_PYTHON names
the Python to install for (by default the one running the tests); it need
not have the package on its path."""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
PYTHON = os.environ.get("MINFALSE_INSTALL_PYTHON") or sys.executable
# A CMake build of the module, on a busy machine.
BUILD_SECONDS = 1500

# Run by the installed Python: PySAT's names and the package's own, and the
# version pip recorded.
CHECK = textwrap.dedent(
    """
    import importlib.metadata, json
    import minfalse

    s = minfalse.Solver()
    s.add_clause([-1, -2])  # not both
    s.add_clause([1], weight=4)
    s.add_clause([2], weight=3)
    model = s.compute()
    print(json.dumps({
        "file": minfalse.__file__,
        "version": importlib.metadata.version("minfalse"),
        "model": model,
        "cost": s.cost,
        "status": s.solve().status.name,
    }))
    """
)


def cmake_version():
    for line in (REPO / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(minfalse VERSION "):
            return line.split()[2]
    raise AssertionError("CMakeLists.txt: no project(minfalse VERSION ...) line")


class InstallTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build = tempfile.TemporaryDirectory(prefix="minfalse-wheel-build-")
        cls.addClassCleanup(build.cleanup)
        cls.build_dir = build.name

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="minfalse-install-")
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name)
        # A home of its own, so that nothing of the user's (pip's
        # configuration and cache, the user site) takes part or is touched.
        (self.folder / "home").mkdir()
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("PIP_", "PYTHON")) and k not in ("VIRTUAL_ENV", "HOME")}
        self.env.update(HOME=str(self.folder / "home"), PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1",
                        PYTHONDONTWRITEBYTECODE="1", MINFALSE_WHEEL_BUILD_DIR=self.build_dir)

    def run_ok(self, command, cwd=None, env=None, timeout=120):
        run = subprocess.run([str(c) for c in command], cwd=cwd or self.folder, env=env or self.env,
                             capture_output=True, text=True, timeout=timeout)
        self.assertEqual(run.returncode, 0, f"{command}\n{run.stdout}\n{run.stderr}")
        return run.stdout

    def pip_install(self, python, *args):
        self.run_ok([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", *args], timeout=BUILD_SECONDS)

    def python_says(self, python, code):
        return self.run_ok([python, "-c", code]).strip()

    def assert_installed_in(self, python, site):
        """The package imports from site, outside the source tree, solves,
        and leaves no file behind when uninstalled."""
        found = json.loads(self.run_ok([python, "-c", CHECK]))
        self.assertEqual(pathlib.Path(found["file"]).parent, pathlib.Path(site) / "minfalse")
        self.assertNotIn(str(REPO), found["file"])
        self.assertEqual(found["version"], cmake_version())
        self.assertEqual((found["model"], found["cost"], found["status"]), ([1, -2], 3, "OPTIMAL"))

        self.run_ok([python, "-m", "pip", "uninstall", "--yes", "minfalse"])
        left = sorted(p.name for p in pathlib.Path(site).glob("minfalse*"))
        self.assertEqual(left, [])
        gone = subprocess.run([python, "-c", "import minfalse"], cwd=self.folder, env=self.env,
                              capture_output=True, text=True, timeout=120)
        self.assertIn("No module named 'minfalse'", gone.stderr)


class InstallTest(InstallTestCase):
    def test_pip_install_of_the_source_folder_into_a_virtual_environment(self):
        env_dir = self.folder / "env"
        self.run_ok([PYTHON, "-m", "venv", env_dir])
        python = env_dir / "bin" / "python"
        self.pip_install(python, REPO)
        site = self.python_says(python, "import sysconfig; print(sysconfig.get_path('platlib'))")
        self.assertTrue(site.startswith(str(env_dir)), site)
        self.assert_installed_in(python, site)

    def test_pip_install_user_of_the_source_folder(self):
        managed = self.python_says(
            PYTHON,
            "import os, sys, sysconfig; print(sys.prefix != sys.base_prefix or "
            "os.path.isfile(os.path.join(sysconfig.get_path('stdlib'), 'EXTERNALLY-MANAGED')))")
        if managed == "True":
            self.skipTest(f"{PYTHON} takes no --user installs (a virtual environment, or its system's own)")
        self.env["PYTHONUSERBASE"] = str(self.folder / "user")
        self.pip_install(PYTHON, "--user", REPO)
        site = self.python_says(PYTHON, "import site; print(site.getusersitepackages())")
        self.assertTrue(site.startswith(str(self.folder / "user")), site)
        self.assert_installed_in(PYTHON, site)


if __name__ == "__main__":
    unittest.main()
