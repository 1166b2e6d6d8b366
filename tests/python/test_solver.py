"""minfalse.Solver: optima against brute force, each status, soft clauses,
assumptions, growth between solves, refused calls, the limits, the
tunables, the with block, and PySAT's names for the same calls."""

import math
import os
import random
import unittest

import minfalse
from minfalse import Status

import support
from minfalse import _core

# Enough for the SAT solver to prove any of these small formulas.
PROOF_SECONDS = 30


class OptimaTest(unittest.TestCase):
    def assert_answer(self, result, num_vars, hard, soft):
        """The result is the proved optimum, and its model is what it says."""
        best = support.brute_force(num_vars, hard, soft)
        if best is None:
            self.assertEqual(result.status, Status.INFEASIBLE)
            self.assertIsNone(result.cost)
            self.assertIsNone(result.model)
            return
        self.assertEqual(result.status, Status.OPTIMAL)
        self.assertEqual(result.cost, best)
        self.assertEqual([abs(lit) for lit in result.model], list(range(1, num_vars + 1)))
        self.assertEqual(support.cost_of(result.model, hard, soft), best)

    def test_known_optima(self):
        cases = [
            # (name, variables, hard, soft, optimum)
            ("the WCNF example of docs/input.md", 3, [[1, 2], [-1, 3]], [([-2], 4), ([-3], 1)], 1),
            ("soft clauses only", 2, [], [([1, 2], 3), ([-1], 2), ([-2], 2)], 2),
            ("hard clauses only", 3, [[1], [-1, 2], [-2, 3]], [], 0),
            ("a heavy clause outweighs two light ones", 2, [], [([1], 5), ([-1, 2], 2), ([-2], 2)], 2),
            ("infeasible hard clauses", 2, [[1, 2], [-1], [-2]], [([1], 1)], None),
        ]
        for name, n, hard, soft, optimum in cases:
            with self.subTest(name):
                self.assertEqual(support.brute_force(n, hard, soft), optimum)
                self.assert_answer(support.solver_of(hard, soft).solve(time_limit=PROOF_SECONDS), n, hard, soft)

    def test_random_formulas_against_brute_force(self):
        for i, (_, hard, soft) in enumerate(support.random_formulas(12)):
            with self.subTest(formula=i, hard=hard, soft=soft):
                s = support.solver_of(hard, soft)
                # A formula may not name its largest variables: the model
                # covers what was named.
                n = s.max_var
                self.assert_answer(s.solve(time_limit=PROOF_SECONDS, seed=i), n, hard, soft)

    def test_growth_between_solves(self):
        rng = random.Random(5)
        n = 6
        s = minfalse.Solver()
        hard, soft = [], []
        for round in range(8):
            new_hard, new_soft = support.random_formula(rng, n, 1, 3)
            for c in new_hard:
                s.add_hard(c)
            for c, w in new_soft:
                s.add_soft(c, w)
            hard += new_hard
            soft += new_soft
            with self.subTest(round=round):
                self.assert_answer(s.solve(time_limit=PROOF_SECONDS), s.max_var, hard, soft)

    def test_new_variables_lengthen_the_model(self):
        s = minfalse.Solver()
        s.add_hard([1])
        self.assertEqual(s.solve().model, [1])
        s.add_soft([4], 2)
        self.assertEqual(s.solve().model, [1, -2, -3, 4])


class StatusTest(unittest.TestCase):
    def test_each_status(self):
        feasible_formula = ([], [([1], 2), ([-1], 3)])  # cost 2 at best
        infeasible_formula = ([[1], [-1]], [([2], 1)])
        cases = [
            # (name, formula, solve's arguments, status, cost)
            ("proved optimal", feasible_formula, {}, Status.OPTIMAL, 2),
            ("the search alone proves nothing above 0", feasible_formula, {"sat": False, "flips": 20000},
             Status.FEASIBLE, 2),
            ("proved infeasible", infeasible_formula, {}, Status.INFEASIBLE, None),
            ("the flips run out first", infeasible_formula, {"sat": False, "flips": 20000},
             Status.INTERRUPTED, None),
        ]
        for name, (hard, soft), kwargs, status, cost in cases:
            with self.subTest(name):
                r = support.solver_of(hard, soft).solve(**kwargs)
                self.assertIs(type(r.status), Status)
                self.assertEqual((r.status, r.cost), (status, cost))
                self.assertEqual(r.model is None, cost is None)
                if "flips" in kwargs and status == Status.INTERRUPTED:
                    self.assertGreaterEqual(r.flips, kwargs["flips"])

    def test_empty_formula_is_solved_at_once(self):
        r = minfalse.Solver().solve()
        self.assertEqual((r.status, r.cost, r.model), (Status.OPTIMAL, 0, []))

    def test_infeasible_hard_clauses_stay_infeasible(self):
        s = support.solver_of([[1], [-1]], [])
        self.assertEqual(s.solve().status, Status.INFEASIBLE)
        s.add_soft([2], 1)
        self.assertEqual(s.solve(sat=False, flips=10000).status, Status.INFEASIBLE)


class SoftClauseTest(unittest.TestCase):
    def test_soft_clause_costs(self):
        cases = [
            # (name, soft clauses, cost with 1 and 2 forced false)
            ("a clause costs its weight when every literal is false", [([1, 2], 5)], 5),
            ("one true literal satisfies it", [([1, -2], 5)], 0),
            ("weight 0 is no clause", [([1, 2], 0)], 0),
            ("the same clause twice costs twice", [([1, 2], 5), ([2, 1], 5)], 10),
            ("an empty clause is a cost every assignment pays", [([], 3), ([1], 1)], 4),
            ("weights adding up to 2^63 - 1", [([1], 2**62), ([-2], 2**62 - 2), ([2], 1)], 2**62 + 1),
        ]
        for name, soft, cost in cases:
            with self.subTest(name):
                r = support.solver_of([[-1], [-2]], soft).solve()
                self.assertEqual((r.status, r.cost), (Status.OPTIMAL, cost))

    def test_cost_of_2_63_minus_1(self):
        r = support.solver_of([[-1], [-2]], [([1], 2**62), ([2], 2**62 - 1)]).solve(time_limit=1)
        self.assertEqual((r.status, r.cost), (Status.OPTIMAL, 2**63 - 1))

    def test_weights_adding_up_to_2_63_fail_the_solve(self):
        s = support.solver_of([], [([1], 2**62), ([-1], 2**62)])
        with self.assertRaises(minfalse.Error) as caught:
            s.solve()
        self.assertEqual(str(caught.exception), "the soft weights add up to 2^63 or more")


class AssumptionTest(unittest.TestCase):
    def test_assumptions_hold_for_one_solve(self):
        s = support.solver_of([[1, 2]], [([1], 5), ([2], 1)])
        self.assertEqual(s.solve().cost, 0)
        s.assume([-1])
        r = s.solve()
        self.assertEqual((r.status, r.cost), (Status.OPTIMAL, 5))
        self.assertIn(-1, r.model)
        self.assertEqual(s.solve().cost, 0)

    def test_infeasible_under_assumptions_only(self):
        s = support.solver_of([[1, 2]], [([1], 1)])
        s.assume([-1, -2])
        self.assertEqual(s.solve().status, Status.INFEASIBLE)
        self.assertEqual(s.solve().status, Status.OPTIMAL)

    def test_assumed_variable_beyond_the_clauses_is_in_the_model(self):
        s = support.solver_of([[1]], [])
        s.assume([-3])
        self.assertEqual(s.solve().model, [1, -2, -3])


class ImprovementTest(unittest.TestCase):
    """solve(on_improvement=fn): fn(cost, cpu_seconds) at each new best,
    costs falling, the last the answer's; a true answer or an exception
    ends the solve."""

    @staticmethod
    def forcing_solver():
        # x1..x40 each cost 1 + v % 5 when true (a soft clause -v); the hard
        # clauses force about half of them.
        rng = random.Random(11)
        hard = [[rng.randrange(40) + 1, rng.randrange(40) + 1] for _ in range(60)]
        soft = [([-v], 1 + v % 5) for v in range(1, 41)]
        return support.solver_of(hard, soft)

    def test_called_in_order_with_falling_costs(self):
        seen = []
        r = self.forcing_solver().solve(on_improvement=lambda cost, seconds: seen.append((cost, seconds)))
        self.assertEqual(r.status, Status.OPTIMAL)
        self.assertTrue(seen)
        costs = [c for c, _ in seen]
        self.assertEqual(costs, sorted(set(costs), reverse=True))
        self.assertEqual(costs[-1], r.cost)
        self.assertEqual([t for _, t in seen], sorted(t for _, t in seen))

    def test_a_true_answer_stops_the_solve(self):
        optimum = self.forcing_solver().solve().cost
        seen = []

        def stop_at_first(cost, seconds):
            seen.append(cost)
            return True

        r = self.forcing_solver().solve(on_improvement=stop_at_first)
        self.assertEqual(len(seen), 1)
        self.assertGreater(seen[0], optimum)
        self.assertLessEqual(r.cost, seen[0])
        self.assertTrue(r.status == Status.FEASIBLE or r.cost == optimum)

    def test_an_exception_stops_the_solve_and_is_raised(self):
        s = self.forcing_solver()

        def fail(cost, seconds):
            raise KeyError("from the callback")

        with self.assertRaises(KeyError):
            s.solve(on_improvement=fail)
        # The solver is usable afterwards.
        self.assertEqual(s.solve().status, Status.OPTIMAL)


class SequenceTest(unittest.TestCase):
    """Random sequences of calls on one solver, as the C tester makes them:
    hard and soft clauses, soft literals declared, reweighted or withdrawn,
    assumptions for one solve, solves; every answer against brute force."""

    def test_every_answer_is_the_brute_forces(self):
        n = 6
        for seq in range(25):
            rng = random.Random(seq)
            s = minfalse.Solver()
            hard, soft, lits, assumed, trace = [], [], {}, [], []
            for _ in range(30):
                kind = rng.randrange(10)
                lit = rng.choice([1, -1]) * rng.randint(1, n)
                if kind < 3:
                    clause = [rng.choice([1, -1]) * rng.randint(1, n) for _ in range(rng.randint(1, 3))]
                    s.add_hard(clause)
                    hard.append(clause)
                    trace.append(f"hard {clause}")
                elif kind < 5:
                    if lits and rng.randrange(2):
                        lit = rng.choice(list(lits))
                    weight = rng.randrange(6)
                    s.add_soft_lit(lit, weight)
                    lits[lit] = weight
                    trace.append(f"soft_lit {lit} {weight}")
                elif kind < 6:
                    clause = [rng.choice([1, -1]) * rng.randint(1, n) for _ in range(rng.randint(1, 2))]
                    weight = rng.randint(1, 9)
                    s.add_soft(clause, weight)
                    soft.append((clause, weight))
                    trace.append(f"soft {clause} {weight}")
                elif kind < 7:
                    s.assume([lit])
                    assumed.append(lit)
                    trace.append(f"assume {lit}")
                else:
                    r = s.solve(time_limit=PROOF_SECONDS)
                    all_soft = soft + [([-l], w) for l, w in lits.items() if w > 0]
                    all_hard = hard + [[l] for l in assumed]
                    best = support.brute_force(n, all_hard, all_soft)
                    trace.append("solve")
                    assumed = []
                    with self.subTest(sequence=seq, calls="; ".join(trace)):
                        if best is None:
                            self.assertEqual(r.status, Status.INFEASIBLE)
                            continue
                        self.assertEqual(r.status, Status.OPTIMAL)
                        self.assertEqual(r.cost, best)
                        model = (r.model + [-v for v in range(len(r.model) + 1, n + 1)])[:n]
                        self.assertEqual(support.cost_of(model, all_hard, all_soft), best)


class RefusedCallTest(unittest.TestCase):
    def test_bad_literals_and_weights(self):
        cases = [
            # (name, call, exception, message)
            ("literal 0", lambda s: s.add_hard([1, 0]), ValueError, "a literal cannot be 0"),
            ("a variable beyond the largest", lambda s: s.add_hard([-10000010]), ValueError,
             "literal -10000010 is beyond the largest variable, 10000009"),
            ("a literal beyond 32 bits", lambda s: s.add_soft([2**40], 1), ValueError,
             "literal 1099511627776 is beyond the largest variable, 10000009"),
            ("an assumption of 0", lambda s: s.assume([2, 0]), ValueError, "a literal cannot be 0"),
            ("a negative weight", lambda s: s.add_soft([1], -3), ValueError, "negative weight -3"),
            ("weight 2^63", lambda s: s.add_soft([1], 2**63), ValueError,
             "weight 9223372036854775808 is beyond 2^63 - 1"),
            ("a weight beyond 64 bits", lambda s: s.add_soft([1], 2**64), ValueError,
             "weight 18446744073709551616 is beyond 2^63 - 1"),
            ("a literal that is not an integer", lambda s: s.add_hard([1.0]), TypeError, None),
            ("a clause that is a number", lambda s: s.add_hard(1), TypeError, None),
            ("a seed beyond 32 bits", lambda s: s.solve(seed=2**32), ValueError, None),
            ("a negative flip budget", lambda s: s.solve(flips=-1), ValueError, None),
        ]
        for name, call, exception, message in cases:
            with self.subTest(name):
                # 2 falsified at cost 1 is the optimum only if the refused
                # call left the formula as it was.
                s = support.solver_of([[-1]], [([2], 1), ([-2], 2)])
                with self.assertRaises(exception) as caught:
                    call(s)
                if message is not None:
                    self.assertEqual(str(caught.exception), message)
                r = s.solve()
                self.assertEqual((r.status, r.cost, r.model), (Status.OPTIMAL, 1, [-1, -2]))

    def test_integers_of_other_types_are_taken(self):
        class Index:
            def __init__(self, n):
                self.n = n

            def __index__(self):
                return self.n

        s = minfalse.Solver()
        s.add_hard((Index(-1),))
        s.add_hard([True, 2])  # True is 1 in Python
        s.add_soft(iter([Index(-2)]), Index(4))
        r = s.solve()
        self.assertEqual((r.cost, r.model), (4, [-1, 2]))


class LimitsTest(unittest.TestCase):
    # (name, time limit, message of the ValueError; None: taken)
    CASES = [
        ("None: no limit", None, None),
        ("0: no limit", 0, None),
        ("a fraction of a second", 0.25, None),
        ("beyond any clock", 1e300, None),
        ("negative", -1, "not -1"),
        ("barely negative", -1e-9, "not -1e-09"),
        ("NaN", math.nan, "not nan"),
        ("infinite", math.inf, "not inf"),
        ("minus infinite", -math.inf, "not -inf"),
    ]
    PREFIX = "time_limit must be 0 or None (no limit) or a positive number of seconds, "

    def test_time_limits_through_each_entry(self):
        cnf = str(support.REPO / "examples" / "uf20-01.cnf")
        entries = [
            ("Solver.solve", lambda limit: support.solver_of([[-1]], [([1], 2)]).solve(time_limit=limit)),
            ("Solver.compute", lambda limit: support.solver_of([[-1]], [([1], 2)]).compute(time_limit=limit)),
            ("solve_file", lambda limit: minfalse.solve_file(cnf, time_limit=limit)),
        ]
        for entry, call in entries:
            for name, limit, refusal in self.CASES:
                with self.subTest(entry=entry, limit=name):
                    if refusal is None:
                        self.assertIsNotNone(call(limit))
                        continue
                    with self.assertRaises(ValueError) as caught:
                        call(limit)
                    self.assertEqual(str(caught.exception), self.PREFIX + refusal)

    def test_the_library_beneath_refuses_them_too(self):
        # What the package lets through to the library, and what it would
        # say if it did not check first: the same limits fail the solve.
        cnf = os.fsencode(support.REPO / "examples" / "uf20-01.cnf")
        for name, limit, refusal in self.CASES:
            seconds = 0.0 if limit is None else float(limit)
            with self.subTest(name):
                outcomes = [_core.Solver().solve(seconds, 0, 1, True), _core.solve_file(cnf, seconds, 0, 1, True)]
                for status, cost, model, _, _, error in outcomes:
                    if refusal is None:
                        self.assertEqual((status, cost, error), (Status.OPTIMAL, 0, ""))
                        continue
                    self.assertEqual((status, cost, model), (40, None, None))
                    shown = "not NaN" if refusal == "not nan" else refusal
                    self.assertEqual(
                        error, "the CPU time limit must be 0 (no limit) or a positive number of seconds, " + shown)

    def test_other_budgets_refused(self):
        cases = [
            # (name, solve's arguments, exception)
            ("a time limit that is text", {"time_limit": "5"}, TypeError),
            ("a negative flip budget", {"flips": -1}, ValueError),
            ("a flip budget beyond 64 bits", {"flips": 2**64}, ValueError),
            ("a negative seed", {"seed": -1}, ValueError),
            ("a seed beyond 32 bits", {"seed": 2**32}, ValueError),
        ]
        path = support.REPO / "examples" / "uf20-01.cnf"
        for name, kwargs, exception in cases:
            for entry, call in [("Solver.solve", lambda: minfalse.Solver().solve(**kwargs)),
                                ("solve_file", lambda: minfalse.solve_file(path, **kwargs))]:
                with self.subTest(name, entry=entry):
                    with self.assertRaises(exception):
                        call()


class TunableTest(unittest.TestCase):
    """Tunables by the command line's names: one taken reaches the next
    solves; one refused raises and changes nothing."""

    def solver(self):
        # 1 true costs 2, false 3: the optimum is 2, which only the SAT
        # solver can prove.
        return support.solver_of([], [([-1], 2), ([1], 3)])

    def test_a_tunable_reaches_the_solves(self):
        s = self.solver()
        self.assertEqual(s.solve(flips=20000).status, Status.OPTIMAL)
        # The SAT solver's first turn a million seconds away: the local
        # search alone runs out of flips with the optimum, unproved.
        s.set_tunable("sat-head-start", 10**8)
        r = s.solve(flips=20000)
        self.assertEqual((r.status, r.cost), (Status.FEASIBLE, 2))
        s.set_tunable("sat-head-start", 0)
        self.assertEqual(s.solve(flips=20000).status, Status.OPTIMAL)

    def test_refused_tunables(self):
        cases = [
            # (name, value, exception, message)
            ("bogus", 1, ValueError, "unknown tunable: bogus"),
            ("sat-role", 2, ValueError, "sat-role: out of range (0 to 1): 2"),
            ("sat-head-start", -1, ValueError, "sat-head-start: out of range (0 to 100000000): -1"),
            ("sat-head-start", 2**70, ValueError,
             "sat-head-start: out of range (0 to 100000000): 1180591620717411303424"),
            ("sat-head-start", 1.5, TypeError, None),
            ("sat-head-start", "5", TypeError, None),
            (5, 1, TypeError, None),
        ]
        for name, value, exception, message in cases:
            with self.subTest(name=name, value=value):
                s = self.solver()
                s.set_tunable("sat-head-start", 10**8)
                with self.assertRaises(exception) as caught:
                    s.set_tunable(name, value)
                if message is not None:
                    self.assertEqual(str(caught.exception), message)
                # The head start set before still holds: nothing changed.
                self.assertEqual(s.solve(flips=20000).status, Status.FEASIBLE)


class PySATNamesTest(unittest.TestCase):
    """The names of PySAT's MaxSAT solvers solve the same formulas as the package's own."""

    @staticmethod
    def solver_by_add_clause(hard, soft):
        s = minfalse.Solver()
        for c in hard:
            s.add_clause(c)
        for c, w in soft:
            s.add_clause(c, weight=w)
        return s

    def test_compute_against_brute_force(self):
        for i, (_, hard, soft) in enumerate(support.random_formulas(12)):
            with self.subTest(formula=i, hard=hard, soft=soft):
                s = self.solver_by_add_clause(hard, soft)
                self.assertEqual((s.cost, s.model), (None, None))  # before any solve
                best = support.brute_force(s.max_var, hard, soft)
                model = s.compute(time_limit=PROOF_SECONDS, seed=i)
                self.assertEqual(s.model, model)
                if best is None:
                    self.assertEqual((model, s.cost), (None, None))
                    continue
                self.assertEqual(s.cost, best)
                self.assertEqual([abs(lit) for lit in model], list(range(1, s.max_var + 1)))
                self.assertEqual(support.cost_of(model, hard, soft), best)

    def test_add_clause_is_add_hard_or_add_soft(self):
        cases = [
            # (name, add_clause's calls, cost, model); 1 and 2 cost 3 and 2 when true
            ("without a weight: hard", [([1, 2], None)], 2, [-1, 2]),
            ("with a weight: soft", [([1, 2], 1)], 1, [-1, -2]),
            ("weight 0: nothing", [([1, 2], 0)], 0, [-1, -2]),
            ("a heavy soft clause is paid for", [([1, 2], 9)], 2, [-1, 2]),
        ]
        for name, calls, cost, model in cases:
            with self.subTest(name):
                s = support.solver_of([], [([-1], 3), ([-2], 2)])
                for clause, weight in calls:
                    s.add_clause(clause, weight)
                self.assertEqual(s.compute(), model)
                self.assertEqual((s.cost, s.model), (cost, model))

    def test_add_clause_refuses_as_add_soft(self):
        s = minfalse.Solver()
        with self.assertRaisesRegex(ValueError, "^negative weight -1$"):
            s.add_clause([1], weight=-1)
        with self.assertRaisesRegex(ValueError, "^a literal cannot be 0$"):
            s.add_clause([0])
        self.assertEqual(s.max_var, 0)

    def test_cost_and_model_follow_the_last_solve(self):
        s = support.solver_of([[1, 2]], [([1], 5), ([2], 1)])
        self.assertEqual(s.compute(), [1, 2])
        self.assertEqual(s.cost, 0)
        s.assume([-2])
        r = s.solve()
        self.assertEqual((s.cost, s.model), (r.cost, r.model))
        self.assertEqual((s.cost, s.model), (1, [1, -2]))
        s.assume([-1, -2])
        self.assertIsNone(s.compute())  # infeasible under the assumptions
        self.assertEqual((s.cost, s.model), (None, None))
        s.add_soft([1], 2**62)
        s.add_soft([2], 2**62)
        with self.assertRaises(minfalse.Error):
            s.compute()
        self.assertEqual((s.cost, s.model), (None, None))

    def test_interrupt_stops_the_next_solve(self):
        # The local search alone cannot end this: only its budget, far
        # beyond the first checkpoint, or the interrupt stops it.
        s = support.solver_of([[1], [-1]], [([2], 1)])
        budget = 10**7
        s.interrupt()
        r = s.solve(time_limit=None, flips=budget, sat=False)
        self.assertEqual((r.status, s.cost, s.model), (Status.INTERRUPTED, None, None))
        self.assertLess(r.flips, budget)

    def test_delete_releases_and_later_calls_raise(self):
        s = support.solver_of([[1]], [([-2], 3)])
        self.assertEqual(s.compute(), [1, -2])
        s.delete()
        calls = [
            ("add_clause", lambda: s.add_clause([3])),
            ("add_clause with a weight", lambda: s.add_clause([3], 1)),
            ("compute", lambda: s.compute()),
            ("solve", lambda: s.solve()),
            ("max_var", lambda: s.max_var),
        ]
        for name, call in calls:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, r"^the solver is closed \(close\(\) or delete\(\) was called\)$"):
                    call()
        # The last answer is still there; stopping and deleting again do
        # nothing.
        self.assertEqual((s.cost, s.model), (0, [1, -2]))
        s.interrupt()
        s.delete()


class WithTest(unittest.TestCase):
    def test_closed_at_the_end_of_the_block(self):
        with minfalse.Solver() as s:
            s.add_hard([1])
            self.assertEqual(s.solve().model, [1])
        for call in (lambda: s.add_hard([2]), lambda: s.solve(), lambda: s.assume([1])):
            with self.assertRaisesRegex(ValueError, "closed"):
                call()
        s.terminate()  # harmless once closed
        s.close()

    def test_closed_when_the_block_raises(self):
        with self.assertRaises(KeyError):
            with minfalse.Solver() as s:
                raise KeyError
        with self.assertRaises(ValueError):
            s.solve()


if __name__ == "__main__":
    unittest.main()
