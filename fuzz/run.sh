#!/usr/bin/env bash
# Builds the reader fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs it for SECONDS (default 60) of
# wall time. The corpus starts from the malformed-input fixtures and the
# golden instances and grows in build-fuzz/corpus; a finding is written to
# build-fuzz/findings/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMINFALSE_FUZZ=ON -DMINFALSE_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target reader_fuzz >/dev/null

mkdir -p "$build/corpus" "$build/findings"
cp -n tests/malformed/* tests/golden/*.cnf "$build/corpus/" 2>/dev/null || true
# Compressed seeds lead the fuzzer into the decoders: small instances packed
# by whichever of the tools are installed.
for seed in examples/uf20-01.cnf tests/malformed/*; do
  name=$(basename "$seed")
  for tool in gzip xz bzip2; do
    if command -v "$tool" >/dev/null && [ ! -e "$build/corpus/$name.$tool" ]; then
      "$tool" -c "$seed" >"$build/corpus/$name.$tool" 2>/dev/null || rm -f "$build/corpus/$name.$tool"
    fi
  done
done

# One process; inputs up to 8 KiB (the larger golden seeds are cut there);
# 2.5 GB of resident memory at most.
set +e
"$build/reader_fuzz" "$build/corpus" \
  -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=2560 \
  -artifact_prefix="$build/findings/" -print_final_stats=1 2>&1 |
  tee "$build/last-run.log" | grep -v '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\|pulse\)'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a fault (status $status): see $build/findings/ and $build/last-run.log" >&2
  exit 1
fi
