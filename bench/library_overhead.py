#!/usr/bin/env python3
"""The library's cost against the program's on the same search.

    bench/library_overhead.py BUILD INSTANCE FLIPS [PAIRS]

Runs, in alternating pairs, the measuring aid (`BUILD/minfalse_bench flips
FLIPS INSTANCE`: the program's static, position-dependent code) and
`minfalse.solve_file(INSTANCE, flips=FLIPS, sat=False)` from the Python
package (BUILD/python: the position-independent code of the shared
library). Both read the file and make the same flips with seed 1; the CPU
seconds of each (the child's, or those spent inside solve_file) and their
ratio are printed per pair, then the median ratio.
"""
import os
import resource
import statistics
import subprocess
import sys


def child_cpu(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), out


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    build, instance, flips = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pairs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    sys.path.insert(0, os.path.join(build, "python"))
    import minfalse

    ratios = []
    for pair in range(pairs):
        program, out = child_cpu([os.path.join(build, "minfalse_bench"), "flips", str(flips), instance])
        best = [line for line in out.splitlines() if line.startswith("c optUnsatClausesCount")]
        before = resource.getrusage(resource.RUSAGE_SELF)
        result = minfalse.solve_file(instance, time_limit=None, flips=flips, sat=False)
        after = resource.getrusage(resource.RUSAGE_SELF)
        library = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        ratios.append(library / program)
        print(f"pair {pair + 1}: program {program:.3f} s ({best[0][2:] if best else '?'}), "
              f"library {library:.3f} s (cost {result.cost}, flips {result.flips}), ratio {ratios[-1]:.4f}")
    print(f"median ratio library/program: {statistics.median(ratios):.4f}")


if __name__ == "__main__":
    main()
