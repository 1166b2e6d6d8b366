"""minfalse.solve_file: CNF, WCNF and compressed files through the
program's readers, and the command line's messages for files it refuses;
formula objects shaped like PySAT's, also solved by PySAT's names."""

import gzip
import os
import pathlib
import subprocess
import tempfile
import unittest

import minfalse
from minfalse import Status

import support

WCNF = support.TESTS / "wcnf"
COMPRESSED = support.TESTS / "compressed"
MALFORMED = support.TESTS / "malformed"


class SolveFileTest(unittest.TestCase):
    def assert_model_of(self, result, path):
        """The model names every variable of the file and costs what the
        result says."""
        hard, soft = support.read_wcnf(path)
        n = max((abs(lit) for c in hard + [c for c, _ in soft] for lit in c), default=0)
        self.assertEqual([abs(lit) for lit in result.model], list(range(1, n + 1)))
        self.assertEqual(support.cost_of(result.model, hard, soft), result.cost)

    def test_cnf(self):
        path = support.REPO / "examples" / "uf20-01.cnf"
        r = minfalse.solve_file(path)
        self.assertEqual((r.status, r.cost), (Status.OPTIMAL, 0))
        self.assert_model_of(r, path)

    def test_cnf_is_maxsat(self):
        # Every assignment falsifies one clause: the search finds that much
        # and cannot prove it.
        r = minfalse.solve_file(support.DATA / "contradiction.cnf", flips=20000)
        self.assertEqual((r.status, r.cost), (Status.FEASIBLE, 1))

    def test_wcnf_optima(self):
        cases = [
            # (file, optimum): both formats, hard and soft clauses
            (support.DATA / "readme_classic.wcnf", 1),
            (WCNF / "johnson8_4_4.wcnf", 56),
            (WCNF / "spot5_wt-54.wcsp.log.wcnf", 37),
            (WCNF / "warehouses_wt-warehouse0.wcsp.wcnf", 328),
        ]
        for path, optimum in cases:
            with self.subTest(path.name):
                r = minfalse.solve_file(str(path), time_limit=60)
                self.assertEqual((r.status, r.cost), (Status.OPTIMAL, optimum))
                self.assert_model_of(r, path)

    def test_compressed(self):
        results = {}
        for suffix in (".gz", ".xz", ".bz2"):
            with self.subTest(suffix):
                path = COMPRESSED / ("uf100-02.cnf" + suffix)
                r = minfalse.solve_file(path, seed=3)
                self.assertEqual((r.status, r.cost), (Status.OPTIMAL, 0))
                self.assert_model_of(r, path)
                results[suffix] = (r.model, r.flips)
        # The same formula, so the same search.
        self.assertEqual(len(set(map(repr, results.values()))), 1)

    def test_budget_and_infeasible_file(self):
        # Hard clauses that only the SAT solver can show unsatisfiable.
        path = support.DATA / "infeasible.wcnf"
        self.assertEqual(minfalse.solve_file(path).status, Status.INFEASIBLE)
        r = minfalse.solve_file(path, sat=False, flips=20000)
        self.assertEqual((r.status, r.cost, r.model), (Status.INTERRUPTED, None, None))
        self.assertGreaterEqual(r.flips, 20000)


class RefusedFileTest(unittest.TestCase):
    """The message of every refused file is what the program prints, less
    the "c " of its comment lines."""

    @classmethod
    def setUpClass(cls):
        cls.program = os.environ.get("MINFALSE_BINARY")
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.folder = pathlib.Path(folder.name)

    def program_message(self, path):
        if not self.program:
            self.skipTest("MINFALSE_BINARY names no program to compare with")
        run = subprocess.run([self.program, path], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 255, run.stdout)
        return "\n".join(line[2:] if line.startswith("c ") else line for line in run.stdout.splitlines())

    def test_messages_are_the_programs(self):
        truncated = self.folder / "truncated.cnf.gz"
        truncated.write_bytes((COMPRESSED / "uf100-02.cnf.gz").read_bytes()[:1000])
        cases = [
            ("a missing file", str(self.folder / "missing.cnf")),
            ("a folder", str(self.folder)),
            ("no problem line", str(MALFORMED / "empty.cnf")),
            ("binary garbage", str(MALFORMED / "binary_garbage.cnf")),
            ("a literal beyond the variables", str(MALFORMED / "literal_beyond_vars.cnf")),
            ("more variables than the solver holds", str(MALFORMED / "vars_above_capacity.cnf")),
            ("a negative weight", str(support.DATA / "negative_weight.wcnf")),
            ("an h line in a classic WCNF file", str(support.DATA / "hard_in_classic.wcnf")),
            ("a truncated gzip file", str(truncated)),
        ]
        for name, path in cases:
            with self.subTest(name):
                with self.assertRaises(minfalse.Error) as caught:
                    minfalse.solve_file(path)
                self.assertEqual(str(caught.exception), self.program_message(path))

    def test_path_that_is_not_utf8(self):
        name = os.fsdecode(b"\xff.cnf")
        path = self.folder / name
        path.write_bytes(gzip.compress(b"p cnf 1 1\n1 0\n"))
        self.assertEqual(minfalse.solve_file(path).status, Status.OPTIMAL)
        with self.assertRaises(minfalse.Error) as caught:
            minfalse.solve_file(self.folder / (name + ".missing"))
        self.assertEqual(str(caught.exception), f"Invalid filename: {self.folder / (name + '.missing')}")


class WCNFLike:
    """The attributes of PySAT's WCNF, and nothing else."""

    def __init__(self, hard, soft, wght):
        self.hard, self.soft, self.wght = hard, soft, wght


class CNFLike:
    def __init__(self, clauses):
        self.clauses = clauses


class WCNFPlusLike(WCNFLike):
    """The attributes of PySAT's WCNFPlus: a WCNF's and atms, its
    cardinality constraints ([literals, bound])."""

    def __init__(self, hard, soft, wght, atms):
        super().__init__(hard, soft, wght)
        self.atms = atms


class FormulaObjectTest(unittest.TestCase):
    def test_weighted_and_plain_formulas(self):
        hard = [[1, 2], [-1, 3]]
        soft = [([-2], 4), ([-3], 1)]
        wcnf = WCNFLike(hard, [c for c, _ in soft], [w for _, w in soft])
        cases = [
            # (name, make the solver, cost, model)
            ("Solver(weighted)", lambda: minfalse.Solver(wcnf), 1, [1, -2, 3]),
            ("add_formula(weighted)", lambda: self.added(wcnf), 1, [1, -2, 3]),
            ("Solver(clauses), all hard", lambda: minfalse.Solver(CNFLike(hard + [[-3]])), 0, [-1, 2, -3]),
            ("add_formula(clauses)", lambda: self.added(CNFLike([[-1], [-2, 1]])), 0, [-1, -2]),
            ("no cardinality constraints",
             lambda: minfalse.Solver(WCNFPlusLike(hard, wcnf.soft, wcnf.wght, [])), 1, [1, -2, 3]),
        ]
        for name, make, cost, model in cases:
            with self.subTest(name):
                r = make().solve()
                self.assertEqual((r.status, r.cost, r.model), (Status.OPTIMAL, cost, model))
                # As code written for PySAT's MaxSAT solvers asks for it.
                rc2 = make()
                self.assertEqual((rc2.compute(), rc2.cost), (model, cost))

    @staticmethod
    def added(formula):
        s = minfalse.Solver()
        s.add_formula(formula)
        return s

    def test_formula_objects_refused(self):
        cases = [
            ("weights missing", WCNFLike([], [[1], [2]], [3]), ValueError, "2 soft clauses but 1 weights"),
            ("a bad weight", WCNFLike([], [[1]], [-1]), ValueError, "negative weight -1"),
            ("a bad literal", CNFLike([[1], [0]]), ValueError, "a literal cannot be 0"),
            ("neither shape", [[1, 2]], TypeError, None),
            ("cardinality constraints", WCNFPlusLike([], [[1]], [1], [[[1, 2, 3], 1]]),
             ValueError, "cardinality constraints (atms) are not supported: encode them as clauses"),
        ]
        for name, formula, exception, message in cases:
            with self.subTest(name):
                with self.assertRaises(exception) as caught:
                    minfalse.Solver(formula)
                if message is not None:
                    self.assertEqual(str(caught.exception), message)


if __name__ == "__main__":
    unittest.main()
