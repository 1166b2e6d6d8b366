# Sourced by the benchmark scripts after `set -euo pipefail`, with the
# script's arguments. Sets:
#   repo  the repository
#   gen   gen_random_ksat.py: the first argument, or
#         ../shared/instances/gen_random_ksat.py relative to the repository
#   data  where generated instances are kept: DATA, or the second argument,
#         or /tmp/minfalse-bench
#   bin   the solver of the Release build in build/ (built if needed)
# and defines make_instance NAME VARS RATIO SEED, which generates
# $data/NAME.cnf once.
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
gen="${1:-$repo/../shared/instances/gen_random_ksat.py}"
data="${DATA:-${2:-/tmp/minfalse-bench}}"
build="${BUILD:-$repo/build}"
bin="$build/minfalse"
mkdir -p "$data"

if [ -z "${BUILD:-}" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 2 --target minfalse minfalse_bench >/dev/null
fi

make_instance() {  # name vars ratio seed
  [ -s "$data/$1.cnf" ] || nice -n 10 python3 "$gen" "$2" "$3" "$4" > "$data/$1.cnf"
}
