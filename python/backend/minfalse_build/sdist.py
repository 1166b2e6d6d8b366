"""The source distribution: the sources a build needs (the whole project
but its build folders), under minfalse-VERSION/ with PKG-INFO, as a
.tar.gz. pip builds the wheel from it with this same backend."""

import gzip
import io
import os
import pathlib
import tarfile
import time

from . import project as project_info

# What the project is made of, from its root. The build folders and the
# version control's files lie beside these and stay out.
CONTENTS = [
    "pyproject.toml",
    "CMakeLists.txt",
    "minfalse.pc.in",
    "README.md",
    "docs",
    "deps.sh",
    "run.sh",
    "test.sh",
    "include",
    "src",
    "python",
    "bench",
    "examples",
    "tests",
    "fuzz",
]


def source_files(root):
    """(name in the archive below its top folder, path), sorted: the
    files under CONTENTS, less hidden files and compiled Python caches."""
    root = pathlib.Path(root)
    out = []
    for entry in CONTENTS:
        path = root / entry
        if path.is_file():
            out.append((entry, path))
            continue
        if not path.is_dir():
            continue
        for found in sorted(path.rglob("*")):
            relative = found.relative_to(root)
            if found.is_dir() or any(part.startswith(".") or part == "__pycache__" for part in relative.parts):
                continue
            if found.suffix == ".pyc":
                continue
            out.append((relative.as_posix(), found))
    return out


def write_sdist(sdist_directory, root, project):
    """Writes NAME-VERSION.tar.gz; returns its file name. With
    SOURCE_DATE_EPOCH set, every time stamp is that one, so that the same
    sources give the same bytes."""
    top = f"{project_info.distribution_name(project)}-{project['version']}"
    name = f"{top}.tar.gz"
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    stamp = int(epoch) if epoch is not None else None

    def member(arcname, size, executable, mtime):
        info = tarfile.TarInfo(f"{top}/{arcname}")
        info.size = size
        info.mode = 0o755 if executable else 0o644
        info.mtime = mtime if stamp is None else stamp
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        return info

    pkg_info = project_info.metadata_text(project).encode("utf-8")
    with open(pathlib.Path(sdist_directory) / name, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=stamp) as zipped:
            with tarfile.open(fileobj=zipped, mode="w", format=tarfile.PAX_FORMAT) as tar:
                tar.addfile(member("PKG-INFO", len(pkg_info), False, int(time.time())), io.BytesIO(pkg_info))
                for arcname, path in source_files(root):
                    status = path.stat()
                    executable = os.access(path, os.X_OK)
                    with open(path, "rb") as data:
                        tar.addfile(member(arcname, status.st_size, executable, int(status.st_mtime)), data)
    return name
