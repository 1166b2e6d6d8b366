#!/usr/bin/env bash
# Usage: ./run.sh [OPTIONS] [INSTANCE]
# Installs what the build lacks (deps.sh, as root), builds the solver and
# runs it with the given arguments, on the bundled example when they name
# no instance. Every argument goes on to minfalse as it stands.
#
# The build has a folder of its own (build-run, without the tests), so
# that it neither reconfigures nor is reconfigured by test.sh's. It is
# configured only when it has no cache yet (or one made for another
# checkout); after that the build itself notices a changed CMakeLists.txt.
# What the build prints goes to build-run/build.log, shown only on failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build-run"
log="$build/build.log"

# Whether the arguments name an instance: a path that exists, "-" (standard
# input), anything after "--", or a name in an instance's form. Anything
# else is an option or an option's value.
names_instance() {
  local after_dashes=0 arg
  for arg in "$@"; do
    if [ "$after_dashes" = 1 ] || [ "$arg" = - ]; then return 0; fi
    case "$arg" in
      --) after_dashes=1 ;;
      -*) ;;
      *.cnf | *.wcnf | *.gz | *.xz | *.bz2) return 0 ;;
      *) [ -e "$arg" ] && return 0 ;;
    esac
  done
  return 1
}

mkdir -p "$build"
if ! {
  "$here/deps.sh" build
  cached_source="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
  if [ "$cached_source" != "$here" ]; then
    rm -f "$build/CMakeCache.txt"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMINFALSE_TESTS=OFF -DMINFALSE_SHARED=OFF
  fi
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target minfalse
} >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "run.sh: the build failed; its whole output is in $log" >&2
  exit 1
fi

if names_instance "$@"; then
  exec "$build/minfalse" "$@"
fi
exec "$build/minfalse" "$@" "$here/examples/uf20-01.cnf"
