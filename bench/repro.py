#!/usr/bin/env python3
"""Reproducibility: runs each instance several times with the same options
and seed, optionally with a CPU-bound process beside them, and checks that
the runs are one run cut at different points of time.

Usage: bench/repro.py [--runs N] [--load] [--limit S] [--] FILE... [-- OPTIONS...]
  --runs N   runs per file (default 5)
  --load     a busy loop on every core beside the runs (other processes'
             load must change nothing but where the time limit cuts)
  --limit S  --time-limit of each run (default 10)
  OPTIONS    given to every run (e.g. --sat, -j 1)

Times are masked: every "N.NN s" and the figures of optTime and totalTime.
A run that ends by its own answer (OPTIMUM FOUND, UNSATISFIABLE, an optimum
of 0) must be the same as every other such run, line for line; a run cut by
the limit must have o lines that are a prefix of the longest run's (or the
other way round). Prints one line per file, and exits 1 when any differs.
"""
import multiprocessing
import os
import re
import subprocess
import sys

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get('MINFALSE', os.path.join(repo, 'build', 'minfalse'))

TIMES = re.compile(r'[0-9]+\.[0-9]+( s|\b)')


def masked(output):
    return [TIMES.sub('*', line) for line in output.splitlines()]


def busy():
    while True:
        pass


def main():
    args = sys.argv[1:]
    runs, load, limit = 5, False, 10
    while args and args[0].startswith('--') and args[0] != '--':
        flag = args.pop(0)
        if flag == '--runs':
            runs = int(args.pop(0))
        elif flag == '--load':
            load = True
        elif flag == '--limit':
            limit = int(args.pop(0))
        else:
            sys.exit(__doc__)
    if args and args[0] == '--':
        args.pop(0)
    files, options = args, []
    if '--' in args:
        i = args.index('--')
        files, options = args[:i], args[i + 1:]
    if not files:
        sys.exit(__doc__)
    hogs = []
    if load:
        hogs = [multiprocessing.Process(target=busy, daemon=True) for _ in range(os.cpu_count() or 1)]
        for h in hogs:
            h.start()
    failed = False
    try:
        for path in files:
            outputs = []
            for _ in range(runs):
                r = subprocess.run([binary, f'--time-limit={limit}', *options, path], capture_output=True, text=True)
                outputs.append(masked(r.stdout))
            answered = [o for o in outputs if any(l in ('s OPTIMUM FOUND', 's UNSATISFIABLE') for l in o)]
            same_answers = all(o == answered[0] for o in answered)
            o_lines = [[l for l in o if l.startswith('o ')] for o in outputs]
            longest = max(o_lines, key=len)
            prefixes = all(o == longest[:len(o)] for o in o_lines)
            ok = same_answers and prefixes
            failed |= not ok
            ends = sorted({len(o) for o in o_lines})
            print(f'{os.path.basename(path)}: {"same" if ok else "DIFFERENT"} '
                  f'({len(answered)} of {runs} answered, o lines {ends})')
    finally:
        for h in hogs:
            h.terminate()
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
