#!/usr/bin/env python3
"""Solution quality on a sample of WCNF instances with known optima.

Usage: bench/wcnf.py [DIR] [LIMITS] [SEEDS]
  DIR     a folder of .wcnf files and an optima.tsv (instance<TAB>...<TAB>optimum,
          with a header line); default ../shared/instances/wcnf from the repository
  LIMITS  comma-separated CPU time limits in seconds (default 10,60)
  SEEDS   comma-separated seeds (default 1)
Environment: BIN=path of the solver (default build/minfalse)

For each instance, limit and seed: the cost of the last o line, the CPU time
of the last improvement (c optTime), and the status line. Then, per limit,
the anytime score of the MaxSAT Evaluations: the mean over instances of
(optimum + 1) / (cost + 1), 0 where no feasible assignment was found
(averaged over the seeds).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from optima import read_optima  # noqa: E402

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, '..', 'shared', 'instances', 'wcnf')
limits = [int(x) for x in (sys.argv[2] if len(sys.argv) > 2 else '10,60').split(',')]
seeds = [int(x) for x in (sys.argv[3] if len(sys.argv) > 3 else '1').split(',')]
binary = os.environ.get('BIN', os.path.join(repo, 'build', 'minfalse'))

# The anytime score needs the optimum: instances without one are left out.
optima = {name: optimum for name, optimum in read_optima(folder).items() if optimum is not None}


def run(path, limit, seed):
    out = subprocess.run([binary, f'--time-limit={limit}', f'--seed={seed}', path],
                         capture_output=True, text=True).stdout
    cost, opt_time, status = None, None, None
    for line in out.splitlines():
        if line.startswith('o '):
            cost = int(line.split()[1])
        elif line.startswith('s '):
            status = line[2:]
        elif line.startswith('c optTime = '):
            opt_time = float(line.split('=')[1])
        elif line == 'c failure':
            status = 'FAILURE ' + (status or '')
    return cost, opt_time, status


scores = {limit: [] for limit in limits}
print(f"{'instance':60} {'limit':>5} {'seed':>4} {'optimum':>8} {'cost':>8} {'last_improvement_s':>18}  status")
for name in sorted(optima):
    for limit in limits:
        per_seed = []
        for seed in seeds:
            cost, opt_time, status = run(os.path.join(folder, name), limit, seed)
            per_seed.append(0.0 if cost is None else (optima[name] + 1) / (cost + 1))
            shown = '-' if cost is None else str(cost)
            when = '-' if opt_time is None else f'{opt_time:.2f}'
            print(f'{name[:60]:60} {limit:>5} {seed:>4} {optima[name]:>8} {shown:>8} {when:>18}  {status}', flush=True)
        scores[limit].append(sum(per_seed) / len(per_seed))
for limit in limits:
    print(f'score at {limit} s: {sum(scores[limit]) / len(scores[limit]):.4f} over {len(scores[limit])} instances')
