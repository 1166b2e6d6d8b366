#!/usr/bin/env bash
# Installs the Debian packages the build needs (`deps.sh build`) or the build
# and the tests need (`deps.sh test`), those that are missing only. As root
# it runs apt-get; otherwise it names what is missing, and the build that
# follows says what it lacks.
set -euo pipefail
build=(g++ cmake make zlib1g-dev liblzma-dev libbz2-dev libcadical-dev)
# The tests (python3-venv and python3-pip: pip installs the package into a
# fresh virtual environment); MPI for minfalse-mpi and its tests; clang and
# its runtimes for the readers' fuzz target.
tests=(libgtest-dev python3 python3-dev python3-venv python3-pip pybind11-dev pkg-config openmpi-bin libopenmpi-dev clang
  libclang-rt-14-dev)
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
command -v dpkg-query >/dev/null || exit 0  # not a Debian machine: nothing to do here
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages (install them as root): ${missing[*]}" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >&2
apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
