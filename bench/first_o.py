#!/usr/bin/env python3
"""Cost of getting to the first `o` line (reading the instance, the
per-variable copies, the first assignment), and the memory held at that moment.

Usage: first_o.py BINARY INSTANCE [RUNS]

For each run the solver is started, and when its first `o` line arrives its
CPU seconds (user + system, from /proc), wall seconds and peak resident memory
(VmHWM) are read; then it is killed. Prints the medians. The search allocates
nothing after that line, so VmHWM there is the peak of the run.
"""
import os
import signal
import statistics
import subprocess
import sys
import time


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def peak_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return 0


def one_run(binary, instance):
    begin = time.monotonic()
    proc = subprocess.Popen([binary, instance], stdout=subprocess.PIPE)
    try:
        for line in proc.stdout:
            if line.startswith(b'o '):
                return cpu_seconds(proc.pid), time.monotonic() - begin, peak_kb(proc.pid)
        sys.exit('no o line from ' + binary)
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    results = [one_run(sys.argv[1], sys.argv[2]) for _ in range(runs)]
    cpu, wall, peak = (statistics.median(r[i] for r in results) for i in range(3))
    print(f'first_o_cpu_s={cpu:.2f} first_o_wall_s={wall:.2f} peak_rss_kb={peak}')


if __name__ == '__main__':
    main()
