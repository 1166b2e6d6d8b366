"""What the package is: the [project] table of pyproject.toml, with the
version of CMakeLists.txt's project(), and the core metadata text that
wheels and sdists carry (METADATA, PKG-INFO)."""

import ast
import pathlib
import re

from .errors import BuildError


def read_project_table(text):
    """The [project] table of a pyproject.toml text, as {key: value}.

    tomllib is in the standard library from Python 3.11 on only, and the
    backend may import nothing else, so this reads the one shape the file
    keeps: `key = "string"` and `key = ["string", ...]`, each on one line.
    Anything else in the table is refused rather than misread.
    """
    table = {}
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if stripped.startswith("["):
            inside = stripped == "[project]"
            continue
        if not inside:
            continue
        found = re.fullmatch(r'([A-Za-z0-9_-]+)\s*=\s*(".*"|\[.*\])\s*(#.*)?', stripped)
        value = None
        if found:
            try:
                value = ast.literal_eval(found.group(2))
            except (ValueError, SyntaxError):
                value = None
        valid = isinstance(value, str) or (isinstance(value, list) and all(isinstance(v, str) for v in value))
        if not valid:
            raise BuildError(f"pyproject.toml, line {number}: the backend reads only one-line strings and lists "
                             f"of strings in [project]: {stripped}")
        table[found.group(1)] = value
    return table


def cmake_version(root):
    """The version in CMakeLists.txt's project() call."""
    text = (pathlib.Path(root) / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(\s*minfalse\s+VERSION\s+([0-9][0-9.]*)\b", text, re.M)
    if not found:
        raise BuildError("CMakeLists.txt: no project(minfalse VERSION ...) line")
    return found.group(1)


def read_project(root):
    """The package's metadata: name, version, description, requires-python."""
    root = pathlib.Path(root)
    table = read_project_table((root / "pyproject.toml").read_text())
    for key in ("name", "description"):
        if key not in table:
            raise BuildError(f"pyproject.toml: [project] has no {key}")
    project = dict(table)
    project["version"] = cmake_version(root)
    return project


def distribution_name(project):
    """The name as it starts wheel and sdist file names."""
    return re.sub(r"[-_.]+", "_", project["name"]).lower()


def metadata_text(project):
    """The core metadata (METADATA in a wheel, PKG-INFO in an sdist)."""
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
    ]
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    return "\n".join(lines) + "\n"
