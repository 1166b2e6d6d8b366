"""What the package's tests share: where the fixtures are, the formulas
they solve, and an independent count of what an assignment costs."""

import bz2
import gzip
import itertools
import lzma
import pathlib
import random
import subprocess
import sys

import minfalse

TESTS = pathlib.Path(__file__).resolve().parent.parent
REPO = TESTS.parent
DATA = pathlib.Path(__file__).resolve().parent / "data"


def solver_of(hard, soft):
    """A Solver holding the hard clauses and the (clause, weight) soft ones."""
    s = minfalse.Solver()
    for c in hard:
        s.add_hard(c)
    for c, w in soft:
        s.add_soft(c, w)
    return s


def falsified(clause, model):
    """Whether the assignment (a model: literals, one per variable from 1)
    falsifies the clause."""
    true = set(model)
    return not any(lit in true for lit in clause)


def cost_of(model, hard, soft):
    """The model's cost over soft [(clause, weight)], or None when it
    falsifies a hard clause."""
    if any(falsified(c, model) for c in hard):
        return None
    return sum(w for c, w in soft if falsified(c, model))


def brute_force(num_vars, hard, soft):
    """The least cost over every assignment of num_vars variables; None
    when no assignment satisfies the hard clauses."""
    best = None
    for signs in itertools.product((1, -1), repeat=num_vars):
        model = [s * v for s, v in zip(signs, range(1, num_vars + 1))]
        cost = cost_of(model, hard, soft)
        if cost is not None and (best is None or cost < best):
            best = cost
    return best


def random_formula(rng, num_vars, num_hard, num_soft, max_weight=9):
    """Clauses of one to three literals over num_vars variables; soft
    clauses carry weights from 1 to max_weight."""

    def clause():
        chosen = rng.sample(range(1, num_vars + 1), rng.randint(1, min(3, num_vars)))
        return [v if rng.random() < 0.5 else -v for v in chosen]

    hard = [clause() for _ in range(num_hard)]
    soft = [(clause(), rng.randint(1, max_weight)) for _ in range(num_soft)]
    return hard, soft


def random_formulas(count, seed=20240611):
    """A fixed list of small weighted formulas, some without a feasible
    assignment: (num_vars, hard, soft)."""
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        n = rng.randint(3, 8)
        hard, soft = random_formula(rng, n, rng.randint(0, 3 * n), rng.randint(1, 2 * n))
        out.append((n, hard, soft))
    return out


def pigeonhole(holes):
    """holes + 1 pigeons in holes holes, one per hole: unsatisfiable, and
    slow to prove for a SAT solver. Variable p * holes + h + 1: pigeon p
    sits in hole h."""
    var = lambda p, h: p * holes + h + 1
    clauses = [[var(p, h) for h in range(holes)] for p in range(holes + 1)]
    for h in range(holes):
        for a, b in itertools.combinations(range(holes + 1), 2):
            clauses.append([-var(a, h), -var(b, h)])
    return clauses


def read_text(path):
    """A fixture's text, decompressed by its name's ending."""
    opener = {".gz": gzip.open, ".xz": lzma.open, ".bz2": bz2.open}.get(pathlib.Path(path).suffix, open)
    with opener(path, "rt") as f:
        return f.read()


def read_wcnf(path):
    """(hard, soft) of a WCNF file in either format; for a CNF file every
    clause is soft with weight 1, as the solver counts it."""
    hard, soft, top = [], [], None
    cnf = False
    for line in read_text(path).splitlines():
        words = line.split()
        if not words or line.startswith("c"):
            continue
        if words[0] == "%":  # the end of some benchmark CNF files
            break
        if words[0] == "p":
            cnf = words[1] == "cnf"
            top = int(words[4]) if not cnf and len(words) > 4 else None
            continue
        numbers = words[1:] if words[0] == "h" or not cnf else words
        clause = [int(x) for x in numbers[:-1]]
        if words[0] == "h":
            hard.append(clause)
        elif cnf:
            soft.append((clause, 1))
        elif top is not None and int(words[0]) >= top:
            hard.append(clause)
        else:
            soft.append((clause, int(words[0])))
    return hard, soft


def run_python(*args, **kwargs):
    """Runs the Python that runs the tests, with their module path."""
    return subprocess.run([sys.executable, *args], **kwargs)
