#!/usr/bin/env python3
"""Weighted formulas of several families beyond the public sample, for
bench/wcnf_peers.py: written into DIR with an optima.tsv (the optimum where
it is known, '-' where it is not: those are scored against the best cost any
solver of the run reports).

Usage: bench/gen_families.py DIR [INSTANCES]
  INSTANCES  the shared instances folder (default ../shared/instances from
             the repository), for the families made from public CNF files

The families, each file the same for the same arguments:
  rnd-w3sat-V-S      random max-3-SAT, V variables, 10 V clauses, every
                     clause soft with a weight from 1 to 10 (seed S)
  rnd-partial-V-S    a random 3-SAT hard part at ratio 3, and 5 V random
                     soft 2-clauses with weights from 1 to 10
  hard-units-V       a random 3-SAT hard part at ratio 3 and a soft unit -v
                     of weight 1 + v % 5 per variable: the local search
                     alone struggles to satisfy the hard part at all
  minones-NAME       a public satisfiable CNF (planning, colouring,
                     all-interval) as the hard part, a soft unit -v of
                     weight 1 + v % 3 per variable
  maxsat-NAME        a public unweighted MaxSAT CNF, every clause soft of
                     weight 1 (known optimum)
"""
import os
import random
import sys

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(folder, name, nvars, hard, soft):
    top = sum(w for w, _ in soft) + 1
    with open(os.path.join(folder, name), 'w') as f:
        f.write(f'p wcnf {nvars} {len(hard) + len(soft)} {top}\n')
        for c in hard:
            f.write(f'{top} ' + ' '.join(map(str, c)) + ' 0\n')
        for w, c in soft:
            f.write(f'{w} ' + ' '.join(map(str, c)) + ' 0\n')


def clause(rng, nvars, k):
    return [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), k)]


def read_cnf(path):
    nvars, clauses, current = 0, [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0] in ('c', '%'):
                continue
            if words[0] == 'p':
                nvars = int(words[2])
                continue
            for w in map(int, words):
                if w == 0:
                    if current:
                        clauses.append(current)
                    current = []
                else:
                    current.append(w)
    return nvars, clauses


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    shared = sys.argv[2] if len(sys.argv) == 3 else os.path.join(repo, '..', 'shared', 'instances')
    os.makedirs(folder, exist_ok=True)
    optima = []

    for nvars, seed in ((200, 1), (400, 2)):
        rng = random.Random(seed)
        soft = [(rng.randint(1, 10), clause(rng, nvars, 3)) for _ in range(10 * nvars)]
        name = f'rnd-w3sat-{nvars}-{seed}.wcnf'
        write(folder, name, nvars, [], soft)
        optima.append((name, '-'))
    for nvars, seed in ((300, 1), (1000, 2)):
        rng = random.Random(seed)
        hard = [clause(rng, nvars, 3) for _ in range(3 * nvars)]
        soft = [(rng.randint(1, 10), clause(rng, nvars, 2)) for _ in range(5 * nvars)]
        name = f'rnd-partial-{nvars}-{seed}.wcnf'
        write(folder, name, nvars, hard, soft)
        optima.append((name, '-'))
    for nvars in (30000, 100000):
        rng = random.Random(nvars)
        hard = [clause(rng, nvars, 3) for _ in range(3 * nvars)]
        soft = [(1 + v % 5, [-v]) for v in range(1, nvars + 1)]
        name = f'hard-units-{nvars}.wcnf'
        write(folder, name, nvars, hard, soft)
        optima.append((name, '-'))
    for base in ('flat100-1', 'logistics.a', 'bw_large.a', 'ais8'):
        nvars, hard = read_cnf(os.path.join(shared, 'structured', base + '.cnf'))
        soft = [(1 + v % 3, [-v]) for v in range(1, nvars + 1)]
        name = f'minones-{base}.wcnf'
        write(folder, name, nvars, hard, soft)
        optima.append((name, '-'))
    for base, optimum in (('s2v120c1200-1', 161), ('s3v70c800-1', 31), ('t3pm3-5555.spn', 17),
                          ('c-fat200-1.clq', 4)):
        nvars, clauses = read_cnf(os.path.join(shared, 'maxsat', base + '.cnf'))
        name = f'maxsat-{base}.wcnf'
        write(folder, name, nvars, [], [(1, c) for c in clauses])
        optima.append((name, str(optimum)))

    with open(os.path.join(folder, 'optima.tsv'), 'w') as f:
        f.write('instance\toptimum\n')
        for name, optimum in optima:
            f.write(f'{name}\t{optimum}\n')


if __name__ == '__main__':
    main()
