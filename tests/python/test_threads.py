"""Solving beside other threads: terminate() from another thread, two
solvers at once, a solver refusing changes while it solves, and Ctrl-C
during a solve."""

import pathlib
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

import minfalse
from minfalse import Status

import support

# A solve of the waiting ones below that has not ended by then never will.
DEADLINE = 60


def endless_solver():
    """A solver whose solve without a budget runs until stopped: the local
    search alone cannot satisfy these hard clauses, nor prove that nothing
    can."""
    s = minfalse.Solver()
    s.add_hard([1])
    s.add_hard([-1])
    s.add_soft([2], 1)
    return s


def endless_solve(solver):
    return solver.solve(time_limit=None, sat=False)


class Background:
    """A call run on another thread, with its result or exception."""

    def __init__(self, call):
        self.result = self.error = None

        def run():
            try:
                self.result = call()
            except BaseException as e:
                self.error = e

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()

    def join(self):
        self.thread.join(DEADLINE)
        if self.thread.is_alive():
            raise AssertionError(f"still running after {DEADLINE} s")
        if self.error is not None:
            raise self.error
        return self.result


def wait_until_solving(solver):
    """Returns once solver's solve is running: it then refuses a new clause
    (a tautology, which would change nothing if taken)."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        try:
            solver.add_hard([1, -1])
        except RuntimeError:
            return
        time.sleep(0.01)
    raise AssertionError("the solve did not start")


def deterministic_solve(hard, soft):
    """A solve that depends on the seed and the flips only."""
    return support.solver_of(hard, soft).solve(time_limit=None, flips=300000, sat=False, seed=7)


class TerminateTest(unittest.TestCase):
    def test_terminate_from_another_thread(self):
        s = endless_solver()
        solving = Background(lambda: endless_solve(s))
        wait_until_solving(s)
        s.terminate()
        r = solving.join()
        self.assertEqual((r.status, r.cost, r.model), (Status.INTERRUPTED, None, None))
        # The request ended with that solve.
        r = s.solve(sat=False, flips=30000)
        self.assertEqual(r.status, Status.INTERRUPTED)
        self.assertGreaterEqual(r.flips, 30000)

    def test_terminate_before_a_solve_stops_that_solve(self):
        s = endless_solver()
        s.terminate()
        self.assertEqual(Background(lambda: endless_solve(s)).join().status, Status.INTERRUPTED)

    def test_close_stops_a_solve_in_another_thread(self):
        s = endless_solver()
        solving = Background(lambda: endless_solve(s))
        wait_until_solving(s)
        s.close()
        self.assertEqual(solving.join().status, Status.INTERRUPTED)


class ConcurrencyTest(unittest.TestCase):
    def test_two_solvers_at_once(self):
        hard, soft = support.read_wcnf(support.TESTS / "wcnf" / "spot5_wt-54.wcsp.log.wcnf")
        alone = deterministic_solve(hard, soft)
        # While one solver runs on another thread, this one solves too: it
        # could not if the other held the GIL. Each gives what it gives alone.
        other = endless_solver()
        solving = Background(lambda: endless_solve(other))
        wait_until_solving(other)
        beside = deterministic_solve(hard, soft)
        other.terminate()
        self.assertEqual(solving.join().status, Status.INTERRUPTED)
        self.assertEqual(beside.status, Status.FEASIBLE)
        self.assertEqual((beside.cost, beside.model, beside.flips), (alone.cost, alone.model, alone.flips))

    def test_many_threads_give_the_answers_of_one(self):
        formulas = [(hard, soft) for _, hard, soft in support.random_formulas(6, seed=99)]
        answer = lambda r: (r.status, r.cost, r.model, r.flips)
        alone = [answer(deterministic_solve(*f)) for f in formulas]
        together = [Background(lambda f=f: deterministic_solve(*f)) for f in formulas]
        self.assertEqual([answer(b.join()) for b in together], alone)

    def test_a_solving_solver_refuses_changes_and_a_second_solve(self):
        s = endless_solver()
        solving = Background(lambda: endless_solve(s))
        wait_until_solving(s)
        calls = [
            lambda: s.add_hard([3]),
            lambda: s.add_soft([3], 1),
            lambda: s.assume([3]),
            lambda: s.add_formula(type("F", (), {"clauses": [[3]]})()),
            lambda: s.solve(),
        ]
        for call in calls:
            with self.assertRaisesRegex(RuntimeError, "^the solver is solving in another thread$"):
                call()
        s.terminate()
        solving.join()
        self.assertEqual(s.max_var, 2)


# Runs a solve without a budget, catches the KeyboardInterrupt and shows the
# solver still works.
CHILD = textwrap.dedent(
    """
    import sys, time
    import minfalse, support

    def endless(kind):
        if kind == "file":
            return lambda: minfalse.solve_file(sys.argv[2], time_limit=None)
        s = minfalse.Solver()
        if kind == "search":
            s.add_hard([1]); s.add_hard([-1]); s.add_soft([2], 1)
            return lambda: s.solve(time_limit=None, sat=False)
        for c in support.pigeonhole(10):
            s.add_hard(c)
        s.add_soft([1], 1)
        return lambda: s.solve(time_limit=None)

    solve = endless(sys.argv[1])
    print("solving", flush=True)
    try:
        solve()
        print("ended")
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    print(minfalse.solve_file(sys.argv[3]).status.name)
    """
)


class CtrlCTest(unittest.TestCase):
    def test_ctrl_c_stops_a_solve(self):
        pigeons = support.pigeonhole(10)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        wcnf = pathlib.Path(folder.name) / "pigeons.wcnf"
        wcnf.write_text("".join("h " + " ".join(map(str, c)) + " 0\n" for c in pigeons) + "1 1 0\n")
        cases = [
            ("in the local search", "search"),
            ("in a SAT call", "sat"),
            ("in a solve of a file", "file"),
        ]
        for name, kind in cases:
            with self.subTest(name):
                child = subprocess.Popen(
                    [sys.executable, "-c", CHILD, kind, str(wcnf), str(support.REPO / "examples" / "uf20-01.cnf")],
                    stdout=subprocess.PIPE,
                    text=True,
                    cwd=pathlib.Path(__file__).parent,
                )
                try:
                    self.assertEqual(child.stdout.readline(), "solving\n")
                    # Into the solve, well past its first checks.
                    time.sleep(0.5)
                    child.send_signal(signal.SIGINT)
                    out, _ = child.communicate(timeout=DEADLINE)
                finally:
                    child.kill()
                    child.wait()
                self.assertEqual(out, "KeyboardInterrupt\nOPTIMAL\n")
                self.assertEqual(child.returncode, 0)


if __name__ == "__main__":
    unittest.main()
