#!/bin/sh
# The IPAMIR scenarios (bench/ipamir_scenarios.c) linked to minfalse's
# library and, when UWR is set to the folder of UWrMaxSat's IPAMIR library
# (ipamir.h, libuwrmaxsat.a, libcadical.a; it needs libgmp-dev and
# zlib1g-dev), to that one too, side by side.
#
#   [UWR=DIR] [BUILD=build] bench/ipamir_peers.sh [SCENARIO SIZE SOLVES SEED]...
#
# With no arguments, the default table below. Each run is bounded by 120 s
# of wall time.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -I"$here/include/minfalse" -c "$here/bench/ipamir_scenarios.c" -o "$out/mf.o"
g++ "$out/mf.o" -o "$out/minfalse" -L"$build" -Wl,-rpath,"$build" -lminfalse
if [ -n "${UWR:-}" ]; then
    cc -O2 -I"$UWR" -c "$here/bench/ipamir_scenarios.c" -o "$out/uwr.o"
    g++ "$out/uwr.o" -o "$out/uwrmaxsat" "$UWR/libuwrmaxsat.a" "$UWR/libcadical.a" -lgmp -lz -lpthread
fi
if [ $# -eq 0 ]; then
    set -- grow 300 200 1 grow 2000 50 1 weights 100 100 1 assume 300 50 1
fi
while [ $# -ge 4 ]; do
    for lib in "$out"/minfalse "$out"/uwrmaxsat; do
        [ -x "$lib" ] || continue
        timeout 120 "$lib" "$1" "$2" "$3" "$4" || echo "$(basename "$lib") $1 $2 $3: failed or timed out"
    done
    shift 4
done
