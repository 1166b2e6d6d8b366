#!/usr/bin/env python3
"""Runs two commands in turn and compares their CPU time.

Usage: ab.py RUNS COMMAND_A ... --vs COMMAND_B ...

Each command runs RUNS times, A B A B ..., after one warm-up run of each;
their output is discarded. For each the CPU seconds (user + system, from the
kernel's accounting of the finished child) are printed as min / median /
max, then the ratio A/B of each pair, the same way. On a shared machine the
pairwise ratio is the figure to quote: both runs of a pair see about the
same load. Last comes the ratio of the means of each side's fastest quarter
of runs ("low quarter"): when the machine's speed jumps between two levels
from minute to minute, pairs straddle the jumps, and the fastest runs of
each side are the ones that ran at the same, undisturbed speed.
"""
import os
import statistics
import subprocess
import sys


def cpu_seconds(command):
    with open(os.devnull, 'wb') as sink:
        proc = subprocess.Popen(command, stdout=sink, stderr=sink)
        _, _, usage = os.wait4(proc.pid, 0)
    return usage.ru_utime + usage.ru_stime


def summary(values):
    return f'min {min(values):.3f}  median {statistics.median(values):.3f}  max {max(values):.3f}'


def main():
    if len(sys.argv) < 5 or '--vs' not in sys.argv:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    split = sys.argv.index('--vs')
    a, b = sys.argv[2:split], sys.argv[split + 1:]
    cpu_seconds(a)
    cpu_seconds(b)
    times_a, times_b = [], []
    for _ in range(runs):
        times_a.append(cpu_seconds(a))
        times_b.append(cpu_seconds(b))
    print(f'A cpu s  {summary(times_a)}')
    print(f'B cpu s  {summary(times_b)}')
    print(f'A/B      {summary([x / y for x, y in zip(times_a, times_b)])}')
    quarter = max(1, runs // 4)
    low_a = statistics.mean(sorted(times_a)[:quarter])
    low_b = statistics.mean(sorted(times_b)[:quarter])
    print(f'low quarter  A {low_a:.3f}  B {low_b:.3f}  A/B {low_a / low_b:.3f}')


if __name__ == '__main__':
    main()
