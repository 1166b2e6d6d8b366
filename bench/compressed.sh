#!/usr/bin/env bash
# Reading compressed instances: the CPU time to the first `o` line on a plain,
# a .gz and a .xz copy of the same 1000000-variable random 3-SAT instance
# (ratio 4.2, about 100 MB of text), against decompressing the same files
# with gzip/xz to /dev/null (the floor). Two ratios:
#   extra/floor  the extra time over the plain file, divided by the tool's
#                own time: in-process decompression against the tool (1.0:
#                as fast; below: the plain file's page faults cost more)
#   vs_tool      the compressed run against decompressing with the tool and
#                then reading the plain file (below 1.0: reading the
#                compressed file directly is the faster way)
#
# Usage: [RUNS=5] bench/compressed.sh [GENERATOR] [WORKDIR]
#   GENERATOR  gen_random_ksat.py (default ../shared/instances/ next to the repo)
#   WORKDIR    where the instance files go (default /tmp/minfalse-bench)
set -euo pipefail
source "$(dirname "$0")/common.sh"
binary="$bin"
runs="${RUNS:-5}"

make_instance r1m-4.2 1000000 4.2 1
cnf="$data/r1m-4.2.cnf"
[ -s "$cnf.gz" ] || gzip -c "$cnf" > "$cnf.gz"
[ -s "$cnf.xz" ] || xz -T1 -c "$cnf" > "$cnf.xz"

# Median CPU seconds (user + system) of a command, over $runs runs.
median_time() {
  python3 - "$runs" "$@" <<'PY'
import resource, statistics, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
def used():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
times = []
for _ in range(runs):
    before = used()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    times.append(used() - before)
print(f'{statistics.median(times):.3f}')
PY
}

# CPU seconds to the first o line, the median of $runs runs.
first_o_cpu() { python3 "$repo/bench/first_o.py" "$binary" "$1" "$runs" | sed 's/.*first_o_cpu_s=\([0-9.]*\).*/\1/'; }
plain=$(first_o_cpu "$cnf")
printf '%-8s %10s %10s %10s %12s %10s\n' file first_o extra floor extra/floor vs_tool
printf '%-8s %10s %10s %10s %12s %10s\n' plain "$plain" - - - -
for kind in gz xz; do
  tool=gzip; [ "$kind" = xz ] && tool=xz
  first=$(first_o_cpu "$cnf.$kind")
  floor=$(median_time "$tool" -dc "$cnf.$kind")
  python3 - "$kind" "$first" "$plain" "$floor" <<'PY'
import sys
kind, first, plain, floor = sys.argv[1], *map(float, sys.argv[2:])
extra = first - plain
print(f'{kind:<8} {first:10.3f} {extra:10.3f} {floor:10.3f} {extra / floor:12.2f} {first / (plain + floor):10.2f}')
PY
done
