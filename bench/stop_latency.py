#!/usr/bin/env python3
"""Gap between SIGTERM and the last line minfalse writes in answer (the v
line of the best assignment, then the closing block).

Usage: stop_latency.py BINARY INSTANCE [RUNS] [SEARCH_SECONDS]

Each run waits for the first `o` line, lets the search go on for
SEARCH_SECONDS (default 5) wall-clock seconds, sends SIGTERM and times the
arrival of the last line, in wall-clock seconds and in CPU seconds of the
solver (user + system from /proc, 10 ms ticks; on a loaded machine the
wall-clock gap also holds the time the solver waited for a core). Prints the
gaps of every run, its exit status and the length of the v line, then the
largest gaps.
"""
import signal
import subprocess
import sys
import time

from first_o import cpu_seconds


def one_run(binary, instance, search_seconds):
    proc = subprocess.Popen([binary, instance], stdout=subprocess.PIPE, bufsize=0)
    first = proc.stdout.readline()
    if not first.startswith(b'o '):
        proc.kill()
        sys.exit('no o line: ' + first.decode(errors='replace'))
    time.sleep(search_seconds)
    sent = time.monotonic()
    cpu_sent = cpu_seconds(proc.pid)
    proc.send_signal(signal.SIGTERM)
    rest = b''
    last = sent
    while True:
        chunk = proc.stdout.read(1 << 20)
        if not chunk:
            break
        rest += chunk
        last = time.monotonic()
        if b's UNKNOWN' in rest and rest.endswith(b'\n') and b'c totalTime' in rest:
            cpu_last = cpu_seconds(proc.pid)
    status = proc.wait()
    lines = rest.split(b'\n')
    v_length = max((len(l) for l in lines if l.startswith(b'v')), default=0)
    if b's UNKNOWN' not in rest:
        sys.exit('no closing block after SIGTERM')
    return last - sent, cpu_last - cpu_sent, status, v_length


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(__doc__)
    binary, instance = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    search_seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 5.0
    worst, worst_cpu = 0.0, 0.0
    for _ in range(runs):
        gap, cpu_gap, status, v_length = one_run(binary, instance, search_seconds)
        worst, worst_cpu = max(worst, gap), max(worst_cpu, cpu_gap)
        print(f'gap {gap:.3f} s wall, {cpu_gap:.2f} s CPU  exit {status}  v line {v_length} bytes')
    print(f'largest gap {worst:.3f} s wall, {worst_cpu:.2f} s CPU')


if __name__ == '__main__':
    main()
