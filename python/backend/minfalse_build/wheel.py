"""A wheel of the built package, packed with zipfile: the package's files,
then the .dist-info folder (METADATA, WHEEL, RECORD). The module is
compiled for one interpreter, so the tag names that interpreter, its ABI
and the platform (cp311-cp311-linux_x86_64)."""

import base64
import csv
import hashlib
import io
import os
import pathlib
import sys
import sysconfig
import time
import zipfile

from . import project as project_info
from .errors import BuildError

GENERATOR = "minfalse_build"


def interpreter_tag():
    """cp311 for CPython 3.11, pp39 for PyPy 3.9."""
    short = {"cpython": "cp", "pypy": "pp"}.get(sys.implementation.name, sys.implementation.name)
    return f"{short}{sys.version_info[0]}{sys.version_info[1]}"


def abi_tag():
    """The ABI the module is built for, from the interpreter's SOABI
    (cpython-311-x86_64-linux-gnu: cp311; a debug build's 311d: cp311d)."""
    soabi = sysconfig.get_config_var("SOABI") or ""
    parts = soabi.split("-")
    if sys.implementation.name == "cpython" and len(parts) > 1 and parts[0] == "cpython":
        return "cp" + parts[1]
    if sys.implementation.name == "pypy" and len(parts) > 1:
        return f"{parts[0]}_{parts[1]}"
    raise BuildError(f"no wheel tag known for {sys.implementation.name} with SOABI {soabi!r}")


def platform_tag():
    """linux_x86_64: where the module runs."""
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def wheel_tag():
    return f"{interpreter_tag()}-{abi_tag()}-{platform_tag()}"


def wheel_name(project, tag):
    return f"{project_info.distribution_name(project)}-{project['version']}-{tag}.whl"


def dist_info_name(project):
    return f"{project_info.distribution_name(project)}-{project['version']}.dist-info"


def wheel_text(tag):
    """The WHEEL file: a compiled module, so the files go to platlib."""
    return f"Wheel-Version: 1.0\nGenerator: {GENERATOR}\nRoot-Is-Purelib: false\nTag: {tag}\n"


def record_hash(data):
    """sha256=..., as RECORD has it: urlsafe base64 without padding."""
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def archive_time():
    """The time stamp of every member: SOURCE_DATE_EPOCH when set, so that
    the same sources give the same wheel; else the zip format's first day."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None:
        return (1980, 1, 1, 0, 0, 0)
    return time.gmtime(max(int(epoch), 315532800))[:6]


def package_files(package_dir, package_name):
    """(name in the wheel, path) of every file of the package, sorted;
    compiled Python caches left out."""
    package_dir = pathlib.Path(package_dir)
    out = []
    for path in sorted(package_dir.rglob("*")):
        if path.is_dir() or "__pycache__" in path.parts or path.suffix == ".pyc":
            continue
        out.append((f"{package_name}/{path.relative_to(package_dir).as_posix()}", path))
    return out


def write_wheel(wheel_directory, package_dir, project, tag=None):
    """Packs package_dir (the folder holding __init__.py and the module)
    as the package of that name; returns the wheel's file name."""
    tag = tag or wheel_tag()
    package_dir = pathlib.Path(package_dir)
    files = package_files(package_dir, package_dir.name)
    if not files:
        raise BuildError(f"nothing to pack in {package_dir}")
    dist_info = dist_info_name(project)
    name = wheel_name(project, tag)
    stamp = archive_time()
    records = []

    with zipfile.ZipFile(pathlib.Path(wheel_directory) / name, "w", zipfile.ZIP_DEFLATED) as wheel:

        def write(arcname, data, executable=False):
            member = zipfile.ZipInfo(arcname, stamp)
            member.external_attr = (0o100755 if executable else 0o100644) << 16
            member.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(member, data)

        def add(arcname, data, executable=False):
            write(arcname, data, executable)
            records.append((arcname, record_hash(data), str(len(data))))

        for arcname, path in files:
            add(arcname, path.read_bytes(), os.access(path, os.X_OK))
        add(f"{dist_info}/METADATA", project_info.metadata_text(project).encode("utf-8"))
        add(f"{dist_info}/WHEEL", wheel_text(tag).encode("utf-8"))
        # RECORD lists every member with its hash and size, itself without.
        record = io.StringIO()
        writer = csv.writer(record, lineterminator="\n")
        writer.writerows(records)
        writer.writerow((f"{dist_info}/RECORD", "", ""))
        write(f"{dist_info}/RECORD", record.getvalue().encode("utf-8"))
    return name


def write_metadata(metadata_directory, project, tag=None):
    """The .dist-info folder alone (METADATA, WHEEL), for a front end that
    asks for the metadata before the build; returns its name."""
    folder = pathlib.Path(metadata_directory) / dist_info_name(project)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(project_info.metadata_text(project))
    (folder / "WHEEL").write_text(wheel_text(tag or wheel_tag()))
    return folder.name
