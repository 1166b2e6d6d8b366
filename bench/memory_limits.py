#!/usr/bin/env python3
"""minfalse under a memory limit: every run must end in the protocol.

Usage: bench/memory_limits.py [--option] LIMIT FILE...
  LIMIT  CPU seconds of each run (--time-limit)
  FILE   WCNF instances

For each file, one run without a limit gives the peak address space (the
`c memory: peak` figure, which is what `ulimit -v` limits) and peak RSS
(/usr/bin/time's %M). Then runs under `ulimit -v` at 50, 75, 100, 125 and
150 % of that peak (with --option: `--memory-limit` at those percentages of
peak RSS instead, and no ulimit). Each run's output is checked here,
independently of the solver: one s line; with a v line, the hard clauses
all satisfied and the soft weight falsified equal to its `c optCost`. A row
says whether the run kept what the unlimited run had: a checked answer
wherever the unlimited run had one by the cut.

Environment: BIN=path of minfalse (default build/minfalse).
"""
import os
import re
import subprocess
import sys

BIN = os.environ.get("BIN", "build/minfalse")
STEPS = [50, 75, 100, 125, 150]


def read_wcnf(path):
    hard, soft = [], []
    top = None
    with open(path) as f:
        for line in f:
            t = line.split()
            if not t or t[0] == "c":
                continue
            if t[0] == "p":
                top = int(t[4]) if len(t) > 4 else None
                continue
            if t[0] == "h":
                hard.append([int(x) for x in t[1:-1]])
                continue
            w = int(t[0])
            lits = [int(x) for x in t[1:-1]]
            if top is not None and w >= top:
                hard.append(lits)
            else:
                soft.append((w, lits))
    return hard, soft


def check(formula, output):
    """'' when the output is consistent, else what is wrong; and the cost."""
    lines = output.splitlines()
    s = [l for l in lines if l.startswith("s ")]
    if len(s) != 1:
        return "s lines: %d" % len(s), None
    v = [l for l in lines if l.startswith("v ")]
    if not v:
        return "", None
    bits = v[-1][2:].strip()
    hard, soft = formula

    def true(lit):
        i = abs(lit) - 1
        return i < len(bits) and (bits[i] == "1") == (lit > 0)

    for c in hard:
        if not any(true(l) for l in c):
            return "a hard clause falsified", None
    cost = sum(w for w, c in soft if not any(true(l) for l in c))
    m = re.search(r"^c optCost = (\d+)$", output, re.M)
    if m is None or int(m.group(1)) != cost:
        return "optCost %s, recount %d" % (m.group(1) if m else "none", cost), None
    return "", cost


def run(args, address_kb=None):
    prefix = ["/usr/bin/time", "-f", "%M"]
    shell = None
    if address_kb is not None:
        shell = "ulimit -v %d; exec \"$@\"" % address_kb
        cmd = ["bash", "-c", shell, "bash"] + prefix + [BIN] + args
    else:
        cmd = prefix + [BIN] + args
    p = subprocess.run(cmd, capture_output=True, text=True)
    rss = None
    for l in p.stderr.splitlines()[::-1]:
        if l.strip().isdigit():
            rss = int(l.strip())
            break
    return p.returncode, p.stdout, rss


def main():
    argv = sys.argv[1:]
    by_option = bool(argv) and argv[0] == "--option"
    if by_option:
        argv = argv[1:]
    limit, files = argv[0], argv[1:]
    print("| instance | limit | status | s line | answer | cost | SAT solver | kept |")
    print("|---|---|---:|---|---|---:|---|---|")
    for path in files:
        formula = read_wcnf(path)
        name = os.path.basename(path)
        code, out, rss = run(["--time-limit=" + limit, path])
        error, cost = check(formula, out)
        m = re.search(r"^c memory: peak = ([\d.]+) MB", out, re.M)
        peak_kb = int(float(m.group(1)) * 1024) if m else 0
        print("| %s | none (peak %d MB, RSS %d MB) | %d | %s | %s | %s | | |" % (
            name, peak_kb // 1024, (rss or 0) // 1024, code, status_of(out), error or "checked",
            cost if cost is not None else "-"))
        for pct in STEPS:
            if by_option:
                mb = max(1, (rss or 0) * pct // 100 // 1024)
                code, out2, _ = run(["--time-limit=" + limit, "--memory-limit=%d" % mb, path])
                shown = "--memory-limit=%d (%d %%)" % (mb, pct)
            else:
                kb = peak_kb * pct // 100
                code, out2, _ = run(["--time-limit=" + limit, path], address_kb=kb)
                shown = "ulimit -v %d (%d %%)" % (kb, pct)
            error2, cost2 = check(formula, out2)
            sat = "stopped" if "SAT solver stopped for memory" in out2 else (
                "ran out" if re.search(r"^c sat: .*turns = ", out2, re.M) and "out of memory" in out2 else "")
            kept = "yes" if (cost is None or cost2 is not None) and not error2 else "NO"
            print("| %s | %s | %d | %s | %s | %s | %s | %s |" % (
                name, shown, code, status_of(out2), error2 or ("checked" if cost2 is not None else "none"),
                cost2 if cost2 is not None else "-", sat, kept))


def status_of(output):
    s = [l for l in output.splitlines() if l.startswith("s ")]
    return s[-1][2:] if s else "(none)"


if __name__ == "__main__":
    main()
