#!/usr/bin/env python3
"""minfalse beside complete MaxSAT solvers (and, optionally, beside its local
search alone and clasp) on WCNF instances, side by side.

Usage: bench/wcnf_peers.py [--peers PEERS] [DIR] [LIMIT]
  --peers PEERS  a folder holding the peers' programs: PEERS/uwrmaxsat,
         PEERS/open-wbo and PEERS/evalmaxsat (each one that exists), in
         place of the environment variables below
  DIR    a folder of .wcnf files and an optima.tsv (instance<TAB>...<TAB>optimum,
         with a header line; an optimum of '-' is not known, and the best
         cost of the run stands for it); default ../shared/instances/wcnf
         from the repository; bench/gen_families.py makes more
  LIMIT  seconds per run (default 10): minfalse's and clasp's own CPU limit
         (--time-limit); the peers have none of that kind, so each is sent
         SIGTERM after LIMIT wall seconds (it then reports its best cost) and
         SIGKILL 5 s later if it is still running
Environment:
  BIN=path of minfalse (default build/minfalse); MINFALSE_OPTS=more options
    for it, split at spaces (-v, say: its progress lines may carry the lower
    bound)
  UWRMAXSAT, OPENWBO, EVALMAXSAT=paths of the complete MaxSAT solvers, run as
    `uwrmaxsat -m FILE`, `stdbuf -oL open-wbo FILE` (classic format only) and
    `evalmaxsat --TCT LIMIT FILE`; a peer with no path is left out (the
    project's tests never need them)
  CLASP=path of clasp (default: clasp on PATH; left out when there is none)
  NOSAT=1 adds minfalse --no-sat, the local search alone (it doubles the
    time of a run of the script)
  CURVES=FILE writes every solver's o lines with their arrival times (wall
    seconds) and proof times to FILE as JSON, which
    `bench/plot_anytime.py --curves FILE OUT.svg` draws as anytime curves

Per instance and solver: the last cost reported (an o line; * when the run
ended with s OPTIMUM FOUND), the CPU seconds of the run (the child's rusage)
and, for a proof, when it came: minfalse's c totalTime, for the others the
wall time at their exit. The column "minfalse LB" holds the last lower bound
minfalse reported (a line `c lower bound = N`, or a -v progress line ending
in `lower bound = N`) and the time the run first reached it; blank when it
reported none. Open-wbo and clasp read the classic format only: a file in the
current format is converted for them (top = the sum of the soft weights + 1).

Then each solver's anytime score, the MaxSAT Evaluations' mean of
(optimum + 1) / (cost + 1), 0 where no feasible assignment was reported, at
LIMIT and at LIMIT / 10 (the last o line that arrived by then, by the wall
clock); the score of the best peer per instance (the complete solvers and
clasp) and of the best of all solvers per instance; and the proofs: each
instance that a peer proves optimal within 10 s, minfalse's proof time beside
the fastest peer's. Last, warnings: a cost below a known or proved optimum,
or a proved optimum that differs from the known one.
"""
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from optima import read_optima  # noqa: E402

GRACE = 5        # wall seconds between SIGTERM and SIGKILL
PROOF_WINDOW = 10  # the proofs summary: peers' proofs within this many seconds

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
arguments = sys.argv[1:]
peers_folder = None
if '--peers' in arguments:
    at = arguments.index('--peers')
    if at + 1 >= len(arguments):
        sys.exit(__doc__)
    peers_folder = arguments[at + 1]
    del arguments[at:at + 2]
if any(a.startswith('-') for a in arguments) or len(arguments) > 2:
    sys.exit(__doc__)
folder = arguments[0] if len(arguments) > 0 else os.path.join(repo, '..', 'shared', 'instances', 'wcnf')
limit = int(arguments[1]) if len(arguments) > 1 else 10
binary = os.environ.get('BIN', os.path.join(repo, 'build', 'minfalse'))
extra = os.environ.get('MINFALSE_OPTS', '').split()
clasp = os.environ.get('CLASP') or shutil.which('clasp')
stdbuf = shutil.which('stdbuf')


def peer_path(variable, program):
    if peers_folder is not None:
        path = os.path.join(peers_folder, program)
        return path if os.path.exists(path) else None
    return os.environ.get(variable) or None


uwrmaxsat = peer_path('UWRMAXSAT', 'uwrmaxsat')
openwbo = peer_path('OPENWBO', 'open-wbo')
evalmaxsat = peer_path('EVALMAXSAT', 'evalmaxsat')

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


class Run:
    """One solver on one instance: its o lines with their arrival times, whether
    it proved optimality and when, its lower bounds, its CPU seconds."""

    def __init__(self, cmd, stop_after, own_clock):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, errors='replace',
                                start_new_session=True)
        lines = []

        def read():
            for line in proc.stdout:  # v lines (the model) are not kept
                if line.startswith(('o ', 's ', 'c ')):
                    lines.append((time.monotonic() - start, line.rstrip('\n')))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            proc.wait(timeout=stop_after)
        except subprocess.TimeoutExpired:
            # The run's own process group: the solver and whatever it started.
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=GRACE)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        self.wall = time.monotonic() - start
        reader.join(timeout=GRACE)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        self.cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

        self.costs = []        # (wall seconds, cost), in the order they came
        self.bounds = []       # (wall seconds, lower bound)
        self.proved = False
        total_time = None
        for at, line in list(lines):
            if m := re.match(r'o (\d+)\s*$', line):
                self.costs.append((at, int(m.group(1))))
            elif line.strip() == 's OPTIMUM FOUND':
                self.proved = True
            elif m := re.match(r'c totalTime = ([\d.]+)', line):
                total_time = float(m.group(1))
            elif m := re.match(r'c (?:progress:.*\b)?lower bound = (\d+)\s*$', line):
                self.bounds.append((at, int(m.group(1))))
        self.cost = self.costs[-1][1] if self.costs else None
        # The proof time: minfalse's own CPU clock, the others' exit.
        self.proof = None
        if self.proved:
            self.proof = total_time if own_clock and total_time is not None else self.wall

    def cost_at(self, seconds):
        found = [c for at, c in self.costs if at <= seconds]
        return found[-1] if found else None

    def cell(self):
        text = f"{'-' if self.cost is None else self.cost}{'*' if self.proved else ''} ({self.cpu:.2f} s"
        if self.proof is not None:
            text += f', proof at {self.proof:.2f} s'
        return text + ')'

    def bound_cell(self):
        if not self.bounds:
            return ''
        last = self.bounds[-1][1]
        first_at = next(at for at, b in self.bounds if b == last)
        return f'{last} (from {first_at:.2f} s)'


def score(optimum, cost):
    return 0.0 if cost is None else (optimum + 1) / (cost + 1)


# (name, command for a path, reads the classic format only, wall seconds before
# SIGTERM, proof time from its own c totalTime line, a peer)
backstop = 2 * limit + 10  # for the solvers that stop themselves
solvers = [('minfalse', lambda p: [binary, f'--time-limit={limit}'] + extra + [p], False, backstop, True, False)]
if os.environ.get('NOSAT') == '1':
    solvers.append(('--no-sat', lambda p: [binary, '--no-sat', f'--time-limit={limit}'] + extra + [p],
                    False, backstop, True, False))
if uwrmaxsat:
    solvers.append(('uwrmaxsat', lambda p: [uwrmaxsat, '-m', p], False, limit, False, True))
if openwbo:
    solvers.append(('open-wbo', lambda p: ([stdbuf, '-oL'] if stdbuf else []) + [openwbo, p],
                    True, limit, False, True))
if evalmaxsat:
    solvers.append(('evalmaxsat', lambda p: [evalmaxsat, '--TCT', str(limit), p], False, limit, False, True))
if clasp:
    solvers.append(('clasp', lambda p: [clasp, f'--time-limit={limit}', p], True, backstop, False, True))
names = [s[0] for s in solvers]
peers = [s[0] for s in solvers if s[5]]

scratch = tempfile.mkdtemp(prefix='minfalse-peers-')
print(f'## {limit} s per run (CPU for minfalse and clasp, wall for the others): '
      'last cost (* proved optimal) (CPU s, proof time)')
print('| instance | optimum | ' + ' | '.join(names) + ' | minfalse LB |')
print('|---|---|' + '---|' * (len(names) + 1))
early = max(limit / 10, 0.1)
scores = {name: [] for name in names}
early_scores = {name: [] for name in names}
best_peer, best_all, better_of_peers = [], [], []
proofs, warnings = [], []
curves = {'limit': limit, 'instances': {}}
for name in sorted(optima):
    path = os.path.join(folder, name)
    runs = {}
    for solver, cmd, classic_only, stop_after, own_clock, _ in solvers:
        target = classic(path, scratch) if classic_only else path
        runs[solver] = Run(cmd(target), stop_after, own_clock)
    # Where the optimum is not known, the best cost of the run stands for it.
    reference = optima[name]
    if reference is None:
        found = [r.cost for r in runs.values() if r.cost is not None]
        reference = min(found) if found else 0
    by = {solver: score(reference, r.cost) for solver, r in runs.items()}
    curves['instances'][name] = {'optimum': optima[name], 'solvers': {
        solver: {'costs': [list(c) for c in r.costs], 'proof': r.proof} for solver, r in runs.items()}}
    for solver, r in runs.items():
        scores[solver].append(by[solver])
        early_scores[solver].append(score(reference, r.cost_at(early)))
    best_peer.append(max([by[p] for p in peers], default=0.0))
    best_all.append(max(by.values()))
    better_of_peers.append(max(by.get('--no-sat', 0.0), by.get('clasp', 0.0)))
    shown = '-' if optima[name] is None else optima[name]
    print(f'| {name} | {shown} | ' + ' | '.join(runs[s].cell() for s in names) +
          f" | {runs['minfalse'].bound_cell()} |", flush=True)

    proved_by_peers = [(runs[p].proof, p) for p in peers if runs[p].proof is not None
                       and runs[p].proof <= PROOF_WINDOW]
    if proved_by_peers:
        proofs.append((name, runs[min(proved_by_peers)[1]].cost, runs['minfalse'].proof, min(proved_by_peers)))
    proved_costs = {s: r.cost for s, r in runs.items() if r.proved}
    for s, c in proved_costs.items():
        if optima[name] is not None and c != optima[name]:
            warnings.append(f'{name}: {s} proved {c}, the known optimum is {optima[name]}')
    floor = optima[name] if optima[name] is not None else max(proved_costs.values(), default=None)
    for s, r in runs.items():
        if floor is not None and r.cost is not None and r.cost < floor:
            warnings.append(f'{name}: {s} reported cost {r.cost}, below the optimum {floor}')
    for s, r in runs.items():
        if r.bounds and r.bounds[-1][1] > reference:
            warnings.append(f'{name}: {s} reported lower bound {r.bounds[-1][1]} above {reference}')

print()
print(f'| anytime score | at {limit} s | at {early:g} s |')
print('|---|---|---|')
for solver in names:
    print(f'| {solver} | {sum(scores[solver]) / len(scores[solver]):.3f} | '
          f'{sum(early_scores[solver]) / len(early_scores[solver]):.3f} |')
if peers:
    print(f"| best peer per instance ({', '.join(peers)}) | {sum(best_peer) / len(best_peer):.3f} | |")
print(f'| best of all per instance | {sum(best_all) / len(best_all):.3f} | |')
if '--no-sat' in names:
    print(f'| the better of the local search alone and clasp per instance | '
          f'{sum(better_of_peers) / len(better_of_peers):.3f} | |')

print()
if proofs:
    print(f'### Proofs: the optima a peer proves within {PROOF_WINDOW} s')
    print('| instance | optimum | minfalse proof | fastest peer proof | minfalse / peer |')
    print('|---|---|---|---|---|')
    proved_too = faster = 0
    for name, optimum, mine, (theirs, peer) in proofs:
        if mine is None:
            ratio, mine_text = f'> {limit / max(theirs, 0.01):.1f}', f'none in {limit} s'
        else:
            proved_too += 1
            faster += mine <= theirs
            ratio, mine_text = f'{mine / max(theirs, 0.01):.2f}', f'{mine:.2f} s'
        print(f'| {name} | {optimum} | {mine_text} | {theirs:.2f} s ({peer}) | {ratio} |')
    print(f'\nminfalse proves {proved_too} of these {len(proofs)}, '
          f'{faster} at least as fast as the fastest peer.')
else:
    print(f'No peer proves an optimum within {PROOF_WINDOW} s.')
if warnings:
    print('\nWarnings:')
    for w in warnings:
        print(f'- {w}')
if os.environ.get('CURVES'):
    with open(os.environ['CURVES'], 'w') as out:
        json.dump(curves, out, indent=1)
shutil.rmtree(scratch)
