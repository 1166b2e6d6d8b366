#!/usr/bin/env bash
# Installs what the build lacks (deps.sh, as root), builds the solver
# (quietly, on standard error) and runs it on the given
# instance, or on the bundled example when none is given. It has a build
# folder of its own (build-run, without the tests), so that it neither
# reconfigures nor is reconfigured by test.sh's build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
instance="${1:-$here/examples/uf20-01.cnf}"
{
  "$here/deps.sh" build
  cmake -S "$here" -B "$here/build-run" -DCMAKE_BUILD_TYPE=Release -DMINFALSE_TESTS=OFF
  cmake --build "$here/build-run" -j "$(nproc 2>/dev/null || echo 2)" --target minfalse
} >&2
exec "$here/build-run/minfalse" "$instance"
