#!/usr/bin/env python3
"""Time to the first `o` line of two solver binaries, run in turn.

Usage: first_o_ab.py OLD NEW INSTANCE [PAIRS]

On a shared machine the same binary varies by up to 2x from run to run, so
a comparison only means something between runs close in time: the two
binaries are run alternately (OLD NEW, NEW OLD, ...) PAIRS times each
(default 6), and for each the minimum and median CPU seconds to the first
`o` line and the peak resident memory there are printed, with the ratios
OLD / NEW.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from first_o import one_run  # noqa: E402


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    old, new, instance = sys.argv[1:4]
    pairs = int(sys.argv[4]) if len(sys.argv) == 5 else 6
    runs = {old: [], new: []}
    for i in range(pairs):
        for binary in (old, new) if i % 2 == 0 else (new, old):
            runs[binary].append(one_run(binary, instance))
    figures = {}
    for label, binary in (('old', old), ('new', new)):
        cpu = [r[0] for r in runs[binary]]
        peak = max(r[2] for r in runs[binary])
        figures[label] = (min(cpu), statistics.median(cpu))
        print(f'{label} {binary}: first_o_cpu_s min={min(cpu):.2f} median={statistics.median(cpu):.2f} '
              f'runs={" ".join(f"{c:.2f}" for c in cpu)} peak_rss_kb={peak}')
    print(f'ratio old/new: min {figures["old"][0] / figures["new"][0]:.2f} '
          f'median {figures["old"][1] / figures["new"][1]:.2f}')


if __name__ == '__main__':
    main()
