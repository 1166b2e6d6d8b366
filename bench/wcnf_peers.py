#!/usr/bin/env python3
"""minfalse with its SAT partner, the local search alone, and clasp, side by
side on WCNF instances with known optima.

Usage: bench/wcnf_peers.py [DIR] [LIMIT]
  DIR    a folder of .wcnf files and an optima.tsv (instance<TAB>...<TAB>optimum,
         with a header line; an optimum of '-' is not known, and the best
         cost of the run stands for it); default ../shared/instances/wcnf
         from the repository; bench/gen_families.py makes more
  LIMIT  CPU seconds per run (default 10)
Environment: BIN=path of the solver (default build/minfalse);
CLASP=path of clasp (default: clasp on PATH; left out when there is none).

Per instance and solver: the last cost reported (an o line), whether the
run ended with s OPTIMUM FOUND, and the CPU seconds of the run. clasp reads
the classic format only: a file in the current format is converted for it
(top = the sum of the soft weights + 1). Then each solver's anytime score,
the MaxSAT Evaluations' mean of (optimum + 1) / (cost + 1), 0 where no
feasible assignment was reported, and the score of the better of the local
search alone and clasp on each instance.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from optima import read_optima  # noqa: E402

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, '..', 'shared', 'instances', 'wcnf')
limit = int(sys.argv[2]) if len(sys.argv) > 2 else 10
binary = os.environ.get('BIN', os.path.join(repo, 'build', 'minfalse'))
clasp = os.environ.get('CLASP') or shutil.which('clasp')

optima = read_optima(folder)


def classic(path, scratch):
    """The file itself when it has a p line, else a converted copy."""
    with open(path) as f:
        lines = f.read().splitlines()
    if any(l.startswith('p ') for l in lines):
        return path
    clauses, top, variables = [], 1, 0
    for l in lines:
        words = l.split()
        if not words or l.startswith('c'):
            continue
        clauses.append(words)
        if words[0] != 'h':
            top += int(words[0])
        variables = max([variables] + [abs(int(w)) for w in words[1:]])
    out = os.path.join(scratch, os.path.basename(path))
    with open(out, 'w') as f:
        f.write(f'p wcnf {variables} {len(clauses)} {top}\n')
        for words in clauses:
            f.write(' '.join([str(top) if words[0] == 'h' else words[0]] + words[1:]) + '\n')
    return out


def run(cmd):
    """(last o cost or None, proved optimal, CPU seconds of the child)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    costs = [int(m.group(1)) for m in re.finditer(r'^o (\d+)', out, re.M)]
    return (costs[-1] if costs else None), bool(re.search(r'^s OPTIMUM FOUND', out, re.M)), cpu


def score(optimum, cost):
    return 0.0 if cost is None else (optimum + 1) / (cost + 1)


solvers = [('minfalse', lambda p: [binary, f'--time-limit={limit}', p]),
           ('--no-sat', lambda p: [binary, '--no-sat', f'--time-limit={limit}', p])]
if clasp:
    solvers.append(('clasp', lambda p: [clasp, f'--time-limit={limit}', p]))

scratch = tempfile.mkdtemp(prefix='minfalse-peers-')
print(f'## {limit} CPU s per run: last cost (* proved optimal), CPU s')
print('| instance | optimum | ' + ' | '.join(name for name, _ in solvers) + ' |')
print('|---|---|' + '---|' * len(solvers))
scores = {name: [] for name, _ in solvers}
better_of_peers = []
for name in sorted(optima):
    path = os.path.join(folder, name)
    row, costs = [], {}
    for solver, cmd in solvers:
        target = classic(path, scratch) if solver == 'clasp' else path
        cost, proved, cpu = run(cmd(target))
        costs[solver] = cost
        row.append(f"{'-' if cost is None else cost}{'*' if proved else ''} ({cpu:.2f} s)")
    # Where the optimum is not known, the best cost of the run stands for it.
    reference = optima[name]
    if reference is None:
        found = [c for c in costs.values() if c is not None]
        reference = min(found) if found else 0
    by = {solver: score(reference, cost) for solver, cost in costs.items()}
    for solver in by:
        scores[solver].append(by[solver])
    better_of_peers.append(max(by.get('--no-sat', 0.0), by.get('clasp', 0.0)))
    shown = '-' if optima[name] is None else optima[name]
    print(f'| {name} | {shown} | ' + ' | '.join(row) + ' |', flush=True)
print()
for solver, _ in solvers:
    print(f'anytime score {solver}: {sum(scores[solver]) / len(scores[solver]):.3f}')
print(f'anytime score, the better of the local search alone and clasp per instance: '
      f'{sum(better_of_peers) / len(better_of_peers):.3f}')
shutil.rmtree(scratch)
