"""minfalse: MaxSAT and SAT by stochastic local search.

A formula is built clause by clause in a Solver, or read from a DIMACS CNF
or WCNF file by solve_file(). Each solve looks for an assignment that
satisfies every hard clause at the least cost: the total weight of the soft
clauses it falsifies. On weighted formulas a SAT solver works beside the
local search; it can prove an answer optimal or the hard clauses
unsatisfiable.

    import minfalse

    with minfalse.Solver() as solver:
        solver.add_hard([1, 2])
        solver.add_soft([-1], 3)
        result = solver.solve()
        # Result(status=<Status.OPTIMAL: 30>, cost=0, model=[-1, 2], ...)

Solving releases the GIL: other threads run meanwhile, terminate() may be
called from one of them, and Ctrl-C stops a solve on the main thread with
KeyboardInterrupt.

Code written for PySAT's MaxSAT solvers finds their names too: add_clause(clause,
weight=None), compute(), cost, model, interrupt() and delete() are aliases
of the calls above, so such code runs with minfalse in their place.
"""

import enum
import math
import numbers
import os
from typing import NamedTuple, Optional

from . import _core

__all__ = ["Status", "Result", "Error", "Solver", "solve_file", "DEFAULT_TIME_LIMIT"]

# CPU seconds of the calling thread that a solve which cannot prove its
# answer takes unless told otherwise.
DEFAULT_TIME_LIMIT = _core.DEFAULT_SOLVE_SECONDS


class Status(enum.IntEnum):
    """How a solve ended (the codes of the incremental MaxSAT interface)."""

    INTERRUPTED = 0  # stopped before any assignment satisfied the hard clauses
    FEASIBLE = 10  # an assignment satisfying the hard clauses, not proved optimal
    INFEASIBLE = 20  # proved: the hard clauses (with the assumptions) have no solution
    OPTIMAL = 30  # an assignment proved optimal


class Result(NamedTuple):
    """What a solve found.

    cost: the falsified soft weight of the best assignment (for a CNF file,
    the number of falsified clauses); model: its literals, one per variable
    from 1 up ([1, -2, 3]: 1 and 3 true, 2 false). Both are None without an
    assignment satisfying the hard clauses.
    """

    status: Status
    cost: Optional[int]
    model: Optional[list]
    flips: int
    cpu_seconds: float


class Error(Exception):
    """A formula or a file that cannot be solved; the message is the one the
    command line gives (without its "c ")."""


_ERROR = 40


def _limits(time_limit, flips, seed):
    """The core's budget: (cpu_seconds, flips, seed), 0 meaning no limit.

    A negative, NaN or infinite time limit is refused rather than read as no
    limit: it is a caller's mistake (a deadline already past, a division by
    zero), and only 0 or None says "no limit".
    """
    if time_limit is None:
        cpu_seconds = 0.0
    elif isinstance(time_limit, numbers.Real):
        cpu_seconds = float(time_limit)
        if not (math.isfinite(cpu_seconds) and cpu_seconds >= 0):
            raise ValueError(
                f"time_limit must be 0 or None (no limit) or a positive number of seconds, not {time_limit!r}"
            )
    else:
        raise TypeError(f"time_limit must be a number of seconds or None, not {type(time_limit).__name__}")
    flips = 0 if flips is None else int(flips)
    if not 0 <= flips < 2**64:
        raise ValueError(f"flips must be from 0 (no limit) to 2^64 - 1, not {flips}")
    seed = int(seed)
    if not 0 <= seed <= 0xFFFFFFFF:
        raise ValueError(f"seed must be from 0 to 4294967295, not {seed}")
    return cpu_seconds, flips, seed


def _result(outcome):
    status, cost, model, flips, cpu_seconds, error = outcome
    if status == _ERROR:
        if error == "out of memory":
            raise MemoryError(error)
        raise Error(error)
    return Result(Status(status), cost, model, flips, cpu_seconds)


class Solver:
    """A formula of hard and soft clauses, solved as often as wanted and
    grown between solves.

    Solver(formula) starts from a formula object with the attributes of
    PySAT's: hard, soft and wght (a weighted formula), or clauses (a CNF
    formula, whose clauses are then hard).

    Literals are nonzero integers (-3: variable 3 false), of variables up to
    10000009; weights are whole numbers up to 2^63 - 1. A refused call
    raises ValueError (TypeError for what is not an integer) and changes
    nothing. One thread uses a solver at a time, except for terminate().

    PySAT's MaxSAT names are aliases here: add_clause(clause, weight=None) is
    add_hard or add_soft, compute() is solve() giving the model, cost and
    model are those of the last solve, interrupt() is terminate() and
    delete() is close().
    """

    def __init__(self, formula=None):
        self._core = _core.Solver()
        self._last = None  # the Result of the last solve, None after a failed one
        if formula is not None:
            self.add_formula(formula)

    def _open(self):
        core = self._core
        if core is None:
            raise ValueError("the solver is closed (close() or delete() was called)")
        return core

    def add_hard(self, clause):
        """Adds a clause that every assignment must satisfy."""
        self._open().add_hard(clause)

    def add_soft(self, clause, weight=1):
        """Adds a clause that costs weight when falsified (weight 0: none)."""
        self._open().add_soft(clause, weight)

    def add_soft_lit(self, lit, weight):
        """Makes an assignment in which lit is true pay weight, as IPAMIR's
        ipamir_add_soft_lit: declaring lit again replaces its weight, and
        weight 0 withdraws it. The solver keeps what it learnt across such
        changes."""
        self._open().add_soft_lit(lit, weight)

    def add_formula(self, formula):
        """Adds the clauses of a formula object: hard, soft and wght
        attributes (soft clause i weighs wght[i]), or clauses, added as hard
        clauses. The clauses before a refused one stay added."""
        core = self._open()
        # PySAT's WCNFPlus and CNFPlus carry cardinality constraints beside
        # the clauses; taking the clauses alone would solve another formula.
        if getattr(formula, "atms", None):
            raise ValueError("cardinality constraints (atms) are not supported: encode them as clauses")
        if hasattr(formula, "hard") and hasattr(formula, "soft"):
            soft = list(formula.soft)
            weights = list(getattr(formula, "wght", [1] * len(soft)))
            if len(weights) != len(soft):
                raise ValueError(f"{len(soft)} soft clauses but {len(weights)} weights")
            for clause in formula.hard:
                core.add_hard(clause)
            for clause, weight in zip(soft, weights):
                core.add_soft(clause, weight)
        elif hasattr(formula, "clauses"):
            for clause in formula.clauses:
                core.add_hard(clause)
        else:
            raise TypeError(
                f"a formula has hard, soft and wght, or clauses; {type(formula).__name__} has neither"
            )

    def assume(self, literals):
        """Makes the literals true for the next solve only."""
        self._open().assume(literals)

    def solve(self, time_limit=DEFAULT_TIME_LIMIT, flips=None, seed=1, sat=True, on_improvement=None):
        """Solves the formula with the assumptions, which are then dropped.

        time_limit: CPU seconds of the calling thread (None or 0: no limit;
        negative, NaN or infinite: ValueError); flips: flips of the local
        search, checked every 10,000 (None or 0: no limit); seed: of the
        random sequence, 0 to 2^32 - 1; sat: the SAT solver beside the local
        search on weighted formulas; on_improvement: called as
        on_improvement(cost, cpu_seconds) at each new best of the solve
        (costs strictly decreasing); a true answer ends the solve within the
        next 10,000 flips, with its best by then, and no more calls (an
        exception it raises ends it too, and is raised from solve()). The
        next solve starts from the best assignment found. Raises Error when
        the formula cannot be solved (soft weights adding up to 2^63 or
        more).
        """
        limits = _limits(time_limit, flips, seed)
        core = self._open()
        self._last = None
        self._last = _result(core.solve(*limits, bool(sat), on_improvement))
        return self._last

    def set_tunable(self, name, value):
        """Sets a tunable of the solves from now on, by the name that the
        program's --set takes (`minfalse --help-tunables` lists each with its
        default, range and meaning). The defaults are the program's, except
        sat-head-start, which is 0 here: the SAT solver's first turn comes
        at once. An unknown name or a value out of its range raises
        ValueError and changes nothing; TypeError for what is not an
        integer."""
        self._open().set_tunable(name, value)

    def terminate(self):
        """From any thread: stops the running solve, or the next one to start
        if none runs. The solve returns what it has found."""
        core = self._core
        if core is not None:
            core.terminate()

    # PySAT's names, for code written against its MaxSAT solvers.

    def add_clause(self, clause, weight=None):
        """PySAT's name: a hard clause without a weight (add_hard), a soft
        one with it (add_soft)."""
        if weight is None:
            self.add_hard(clause)
        else:
            self.add_soft(clause, weight)

    def compute(self, time_limit=DEFAULT_TIME_LIMIT, flips=None, seed=1, sat=True):
        """PySAT's name: solves as solve() does and returns the model
        ([1, -2, 3]), or None without an assignment satisfying the hard
        clauses. The model is the best found; solve()'s status tells
        whether it is proved optimal."""
        return self.solve(time_limit, flips, seed, sat).model

    @property
    def cost(self):
        """PySAT's name: the cost of the last solve's best assignment;
        None before any solve, and after one without such an assignment or
        that failed."""
        return None if self._last is None else self._last.cost

    @property
    def model(self):
        """PySAT's name: the model of the last solve's best assignment,
        None as for cost."""
        return None if self._last is None else self._last.model

    def interrupt(self):
        """PySAT's name for terminate()."""
        self.terminate()

    def delete(self):
        """PySAT's name for close(): later calls raise ValueError, while
        cost and model still tell the last solve's answer."""
        self.close()

    @property
    def max_var(self):
        """The largest variable named so far: the length of a model."""
        return self._open().max_var

    def close(self):
        """Releases the formula; a solve running in another thread is
        stopped. The solver cannot be used afterwards."""
        core, self._core = self._core, None
        if core is not None:
            core.terminate()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def solve_file(path, time_limit=DEFAULT_TIME_LIMIT, flips=None, seed=1, sat=True):
    """Reads a DIMACS CNF or WCNF file (also .gz, .xz, .bz2) as the command
    line does and solves it. A CNF file is unweighted MaxSAT: the cost is the
    number of falsified clauses. The limits are those of Solver.solve.
    Raises Error, with the command line's message, for a file that cannot be
    read or is not a valid instance.
    """
    limits = _limits(time_limit, flips, seed)
    return _result(_core.solve_file(os.fsencode(path), *limits, bool(sat)))
