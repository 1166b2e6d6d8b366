#!/usr/bin/env bash
# Gap between SIGTERM and the last line of the answer on the
# 1000000-variable random 3-SAT instance (ratio 4.2): early in the search,
# while nearly every flip records a new best, and later, once the descent
# has slowed down.
#
# Usage: bench/stop_latency.sh [GENERATOR] [WORKDIR]
#   GENERATOR  gen_random_ksat.py (default ../shared/instances/ next to the repo)
#   WORKDIR    where the instance goes (default /tmp/minfalse-bench)
set -euo pipefail
source "$(dirname "$0")/common.sh"
binary="$bin"

make_instance r1m-4.2 1000000 4.2 1
cnf="$data/r1m-4.2.cnf"

echo "SIGTERM 2 s after the first o line:"
python3 "$repo/bench/stop_latency.py" "$binary" "$cnf" 5 2
echo "SIGTERM 60 s after the first o line:"
python3 "$repo/bench/stop_latency.py" "$binary" "$cnf" 3 60
