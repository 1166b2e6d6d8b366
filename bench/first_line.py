#!/usr/bin/env python3
"""CPU time minfalse has used when its first `o` line arrives (reading the
instance, building the neighbour lists, the first assignment).

Usage: first_line.py BINARY INSTANCE [RUNS]

Prints the median over RUNS runs (default 3) of the process's user + system
seconds, read from /proc when the line arrives; each run is then killed. CPU
time rather than wall-clock time, so that other load on the machine does not
count.
"""
import os
import signal
import statistics
import subprocess
import sys


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def first_o_seconds(binary, instance):
    proc = subprocess.Popen([binary, instance], stdout=subprocess.PIPE)
    try:
        for line in proc.stdout:
            if line.startswith(b'o '):
                return cpu_seconds(proc.pid)
            if line.startswith(b'c '):
                sys.exit('minfalse rejected the instance: ' + line.decode().strip())
        sys.exit('minfalse ended without an o line')
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    binary, instance = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    times = [first_o_seconds(binary, instance) for _ in range(runs)]
    print(f'{statistics.median(times):.3f}')


if __name__ == '__main__':
    main()
