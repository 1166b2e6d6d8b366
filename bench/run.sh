#!/usr/bin/env bash
# Reproduces the figures of bench/RESULTS.md with public tools only.
#
# Usage: bench/run.sh [GENERATOR]
#   GENERATOR  gen_random_ksat.py (default ../shared/instances/gen_random_ksat.py
#              relative to the repository)
# Environment:
#   BUILD=dir        build directory holding minfalse and minfalse_bench (build)
#   DATA=dir         where generated instances are kept (/tmp/minfalse-bench)
#   STRUCTURED=file  structured instance looped over (tests/golden/logistics.a.cnf)
#   LOOPS=n          runs of the structured instance (200)
#   SKIP_LONG=1      skip the 1000000-variable ratio-3.9 search (up to 296 s)
#   CALLGRIND=1      also count instructions under valgrind --tool=callgrind
set -euo pipefail
source "$(dirname "$0")/common.sh"
structured="${STRUCTURED:-$repo/tests/golden/logistics.a.cnf}"
loops="${LOOPS:-200}"
tool="$build/minfalse_bench"
make_instance r100k-4.0 100000 4.0 1
make_instance r1m-3.9 1000000 3.9 1
make_instance r1m-4.2 1000000 4.2 1
make_instance r3m-4.2 3000000 4.2 1
make_instance r250-4.26 250 4.26 1
[ -s "$data/long-clause.cnf" ] || python3 - "$data/long-clause.cnf" <<'PY'
import random, sys
n = 100000
rng = random.Random(1)
lits = [v if rng.random() < 0.5 else -v for v in range(1, n + 1)]
rng.shuffle(lits)
with open(sys.argv[1], 'w') as f:
    f.write(f'p cnf {n} 1\n' + ' '.join(map(str, lits)) + ' 0\n')
PY

# searchSteps, totalTime and flips per CPU second from the solver's c lines,
# plus /usr/bin/time's peak resident memory.
solve() {  # label command...
  local label="$1"; shift
  local out; out=$(mktemp)
  /usr/bin/time -v "$@" 2> "$out.time" | grep -E '^c (searchSteps|totalTime|optUnsat)' > "$out" || true
  local steps time rss
  steps=$(awk '/searchSteps/ {print $4}' "$out")
  time=$(awk '/totalTime/ {print $4}' "$out")
  rss=$(awk '/Maximum resident/ {print $6}' "$out.time")
  echo "$label: searchSteps=$steps totalTime=$time flips_per_cpu_s=$(python3 -c "print(int($steps / max($time, 0.01)))") peak_rss_kb=$rss"
  rm -f "$out" "$out.time"
}

warm() { cat "$1" > /dev/null; }
wc_seconds() {  # CPU+wall of wc -l on a warm file, best of three
  warm "$1"
  python3 - "$1" <<'PY'
import os, subprocess, sys, time
best = None
for _ in range(3):
    t0 = time.monotonic(); c0 = os.times()
    subprocess.run(['wc', '-l', sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
    c1 = os.times(); t1 = time.monotonic()
    cpu = (c1.children_user - c0.children_user) + (c1.children_system - c0.children_system)
    best = min(best or (9e9, 9e9), (t1 - t0, cpu))
print(f'wc_l_wall_s={best[0]:.3f} wc_l_cpu_s={best[1]:.2f}')
PY
}

echo "commit $(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo +dirty); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

solve "100000 vars ratio 4.0" "$bin" "$data/r100k-4.0.cnf"
if [ "${SKIP_LONG:-0}" != 1 ]; then
  solve "1000000 vars ratio 3.9" "$bin" "$data/r1m-3.9.cnf"
fi
solve "250 vars ratio 4.26, 20M flips" "$tool" flips 20000000 "$data/r250-4.26.cnf"

# A structured instance solved in a few thousand flips, run over and over.
python3 - "$bin" "$structured" "$loops" <<'PY'
import os, re, subprocess, sys
binary, instance, loops = sys.argv[1], sys.argv[2], int(sys.argv[3])
steps = 0
c0 = os.times()
for _ in range(loops):
    out = subprocess.run([binary, instance], capture_output=True, text=True, check=True).stdout
    steps += int(re.search(r'searchSteps = (\d+)', out).group(1))
c1 = os.times()
cpu = (c1.children_user - c0.children_user) + (c1.children_system - c0.children_system)
print(f'{os.path.basename(instance)} x{loops}: searchSteps_each={steps // loops} cpu_s={cpu:.2f} '
      f'flips_per_cpu_s={int(steps / cpu)} (process start and reading included)')
PY

echo "1000000 vars ratio 4.2, first o line: $(warm "$data/r1m-4.2.cnf"; python3 "$repo/bench/first_o.py" "$bin" "$data/r1m-4.2.cnf" 3); $(wc_seconds "$data/r1m-4.2.cnf")"
echo "reading alone, $(du -m "$data/r3m-4.2.cnf" | cut -f1) MB: $(warm "$data/r3m-4.2.cnf"; "$tool" read "$data/r3m-4.2.cnf"); $(wc_seconds "$data/r3m-4.2.cnf")"
echo "one clause of 100000 literals: $("$tool" read "$data/long-clause.cnf")"

if [ "${CALLGRIND:-0}" = 1 ]; then
  for args in "flips 200000 $data/r250-4.26.cnf" "flips 300000 $data/r100k-4.0.cnf"; do
    # shellcheck disable=SC2086
    ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" $args 2>&1 >/dev/null |
         awk '/Collected :/ {print $4}')
    echo "callgrind $args: instructions=$ir"
  done
fi
