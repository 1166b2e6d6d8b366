#!/usr/bin/env python3
"""Several searches at once, measured with public tools only.

Usage: bench/portfolio.py GEN BUILD [SECTION ...]
  GEN    the gen_random_ksat.py script (instances are generated into a
         temporary folder)
  BUILD  the build folder holding minfalse, minfalse_bench and minfalse-mpi
  SECTION any of solve wall flips memory latency mpi (default: all)
Environment: BENCH_DIR=DIR keeps the generated instances in DIR; MPI_SECONDS=N the budget of the mpi section (20);
GROUP_AID=1 runs the groups through the measuring aid
(`minfalse_bench group N`) instead of `minfalse -j N`.

solve    wall seconds to solve, -j 2 against -j 1, on generated 3-SAT near
         the threshold (single-run times from about a second to a minute);
         alternating runs, the ratio of each pair, their sum and median.
wall     per instance: wall seconds of -j 1 and -j 2 (alternating, best of
         WALL_REPS=N runs each, 1 by default), whether the first search
         solved it, and what the parent of -j 2 spent: its own CPU seconds,
         its voluntary context switches (its wake-ups) and involuntary ones
         (read from /proc while it runs, every 10 ms), and the CPU seconds of
         the search that solved (optTime); then the sums. Instances: the
         ones given in WALL_INSTANCES (colon-separated), else generated
         3-SAT (50000 and 100000 variables at ratio 4.0).
flips    flips per CPU second of each search of -j 2 against a single run
         (an unsatisfiable instance, SIGTERM after a fixed wall time).
memory   peak of the sum of PSS (proportional set size: shared pages split
         between the processes that map them) over the solver's process tree,
         sampled every 0.1 s, -j 2 against -j 1, on 1M variables.
latency  SIGTERM to the end of the output for -j 2 and mpirun -np 3.
mpi      flips per CPU second of each rank under mpirun -np 2 against the
         searches of -j 2.
"""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GEN, BUILD = sys.argv[1], sys.argv[2]
SECTIONS = sys.argv[3:] or ["solve", "wall", "flips", "memory", "latency", "mpi"]
TMP = os.environ.get("BENCH_DIR") or tempfile.mkdtemp(prefix="minfalse-portfolio-")
SOLVER = os.path.join(BUILD, "minfalse")
MPI = os.path.join(BUILD, "minfalse-mpi")
MPIRUN = ["mpirun", "--allow-run-as-root", "--oversubscribe"]


def generate(n, ratio, seed):
    path = os.path.join(TMP, f"r3-{n}-{ratio}-{seed}.cnf")
    if not os.path.exists(path):
        with open(path, "w") as out:
            subprocess.run([sys.executable, GEN, str(n), str(ratio), str(seed)], stdout=out, check=True)
    return path


def single(instance):
    return [SOLVER, instance]


def group(jobs, instance):
    if os.environ.get("GROUP_AID") == "1":
        return [os.path.join(BUILD, "minfalse_bench"), "group", str(jobs), instance]
    return [SOLVER, "-j", str(jobs), instance]


def mpi(ranks, instance):
    return MPIRUN + ["-np", str(ranks), MPI, instance]


def solve_wall(cmd):
    """(wall seconds, CPU seconds of the search that solved it: optTime)."""
    start = time.monotonic()
    out = subprocess.run(cmd, stdout=subprocess.PIPE, text=True, check=True).stdout
    wall = time.monotonic() - start
    if "\no 0\n" not in "\n" + out:
        raise SystemExit(f"not solved: {cmd}")
    return wall, float(re.search(r"c optTime = ([0-9.]+)", out).group(1))


def run_for(cmd, seconds, on_line=None):
    """Starts cmd, sends SIGTERM after seconds of wall time; returns the output."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
    time.sleep(seconds)
    proc.send_signal(signal.SIGTERM)
    out = proc.communicate()[0]
    return out


SEARCH = re.compile(r"c search (\d+): seed = \d+, best = -?\d+, flips = (\d+), cpu = ([0-9.]+)")


def per_search_rates(out):
    return [int(f) / float(c) for _, f, c in SEARCH.findall(out) if float(c) > 0]


def single_rate(out):
    steps = int(re.search(r"c searchSteps = (\d+)", out).group(1))
    total = float(re.search(r"c totalTime = ([0-9.]+)", out).group(1))
    return steps / total


def section_solve():
    print("## solve: wall seconds and the solving search's CPU seconds (optTime), -j 1 then -j 2")
    print("| instance | -j 1 wall | -j 2 wall | wall ratio | -j 1 cpu | -j 2 cpu | cpu ratio |")
    cases = [(5000, 4.2, s) for s in (1, 2, 3)] + [(10000, 4.2, s) for s in (1, 2, 3)] + \
            [(20000, 4.2, s) for s in (1, 2, 3)] + [(40000, 4.2, s) for s in (1, 2)]
    rows = []
    for n, ratio, seed in cases:
        inst = generate(n, ratio, seed)
        w1, c1 = solve_wall(single(inst))
        w2, c2 = solve_wall(group(2, inst))
        rows.append((w1, w2, c1, c2))
        print(f"| {n} {ratio} {seed} | {w1:.2f} | {w2:.2f} | {w2 / w1:.2f} | {c1:.2f} | {c2:.2f} | "
              f"{c2 / max(c1, 0.01):.2f} |", flush=True)
    for name, a, b in (("wall", 0, 1), ("cpu", 2, 3)):
        s1, s2 = sum(r[a] for r in rows), sum(r[b] for r in rows)
        med = statistics.median(r[b] / max(r[a], 0.01) for r in rows)
        print(f"{name}: sum -j 1 {s1:.1f} s, sum -j 2 {s2:.1f} s, ratio of sums {s2 / s1:.2f}, median of ratios {med:.2f}")


def proc_figures(pid):
    """(CPU seconds, voluntary and involuntary context switches) of pid alone."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if "ctxt_switches:" in line:
                switches[line.split(":")[0]] = int(line.split()[1])
    return cpu, switches.get("voluntary_ctxt_switches", 0), switches.get("nonvoluntary_ctxt_switches", 0)


def watched_run(cmd):
    """Runs cmd; (wall seconds, output, the parent's last figures before it ended)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE)
    chunks = []
    os.set_blocking(proc.stdout.fileno(), False)
    figures = (0.0, 0, 0)
    while proc.poll() is None:
        try:
            figures = proc_figures(proc.pid)
        except (OSError, IndexError, ValueError):
            pass
        data = proc.stdout.read()
        if data:
            chunks.append(data)
        time.sleep(0.01)
    wall = time.monotonic() - start
    rest = proc.stdout.read()
    if rest:
        chunks.append(rest)
    return wall, b"".join(chunks).decode(), figures


def section_wall():
    reps = int(os.environ.get("WALL_REPS", "1"))
    given = [p for p in os.environ.get("WALL_INSTANCES", "").split(":") if p]
    # Below the threshold, so that a single run solves each in seconds.
    instances = given or [generate(n, r, s) for n, r, s in
                          [(50000, 4.0, s) for s in (1, 2, 3, 4)] + [(100000, 4.0, s) for s in (1, 2, 3, 4, 5, 6)]]
    print("## wall seconds to solve, -j 1 and -j 2, and the parent of -j 2")
    print("| instance | -j 1 wall | -j 2 wall | ratio | first search solved | parent cpu | parent wake-ups | "
          "parent preempted | solver optTime -j 1 / -j 2 |")
    rows = []
    for inst in instances:
        best1 = best2 = None
        for _ in range(reps):
            w1, out1, _ = watched_run(single(inst))
            w2, out2, parent = watched_run(group(2, inst))
            if best1 is None or w1 < best1[0]:
                best1 = (w1, out1)
            if best2 is None or w2 < best2[0]:
                best2 = (w2, out2, parent)
        (w1, out1), (w2, out2, parent) = best1, best2
        first = re.search(r"c search 1: .*ended = (\w+)", out2)
        first_solved = first is not None and first.group(1) == "solved"
        opt1 = re.search(r"c optTime = ([0-9.]+)", out1)
        opt2 = re.search(r"c optTime = ([0-9.]+)", out2)
        rows.append((w1, w2, first_solved))
        print(f"| {os.path.basename(inst)} | {w1:.2f} | {w2:.2f} | {w2 / w1:.3f} | {'yes' if first_solved else 'no'} | "
              f"{parent[0]:.2f} | {parent[1]} | {parent[2]} | {opt1.group(1) if opt1 else '-'} / "
              f"{opt2.group(1) if opt2 else '-'} |", flush=True)
    s1, s2 = sum(r[0] for r in rows), sum(r[1] for r in rows)
    firsts = [r for r in rows if r[2]]
    worst = max((r[1] / r[0] for r in firsts), default=0.0)
    print(f"sum -j 1 {s1:.2f} s, sum -j 2 {s2:.2f} s, ratio of sums {s2 / s1:.3f}; "
          f"worst ratio where the first search solved: {worst:.3f} ({len(firsts)} instances)")


def section_flips():
    print("## flips per CPU second, single run vs each search of -j 2 (SIGTERM after 8 s)")
    inst = generate(20000, 4.6, 1)  # far above the threshold: never solved
    for rep in range(2):
        s = single_rate(run_for(single(inst), 8))
        g = per_search_rates(run_for(group(2, inst), 8))
        print(f"rep {rep}: single {s:,.0f}; -j 2 searches " + ", ".join(f"{r:,.0f} ({r / s:.2f})" for r in g), flush=True)


def tree_pss(root):
    """(sum of PSS, sum of RSS) in kB over root and its descendants."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(pid))
        except (OSError, IndexError, ValueError):
            pass
    pss = rss = 0
    todo = [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss


def peak_memory(cmd, seconds):
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    peak_pss = peak_rss = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pss, rss = tree_pss(proc.pid)
        peak_pss, peak_rss = max(peak_pss, pss), max(peak_rss, rss)
        time.sleep(0.1)
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return peak_pss, peak_rss


def section_memory():
    print("## peak memory on gen_random_ksat.py 1000000 4.2 1 (25 s, then SIGTERM)")
    inst = generate(1000000, 4.2, 1)
    p1, r1 = peak_memory(single(inst), 25)
    p2, r2 = peak_memory(group(2, inst), 25)
    print(f"-j 1: PSS {p1 / 1024:.0f} MB (RSS {r1 / 1024:.0f} MB); -j 2: PSS {p2 / 1024:.0f} MB "
          f"(RSS sum {r2 / 1024:.0f} MB); PSS ratio {p2 / p1:.2f}")


def latency(cmd, wait):
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE)
    proc.stdout.readline()  # the first o line: the search runs
    time.sleep(wait)
    sent = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    last = sent
    while proc.stdout.read1(65536):
        last = time.monotonic()  # the last bytes, not the end of the stream
    proc.wait()
    return last - sent


def section_latency():
    print("## SIGTERM to the last line (seconds)")
    # mpirun forwards only about 12 kB of output once it has a SIGTERM:
    # small instance for it (its v line fits), a large one for -j 2.
    for name, cmd in (("-j 2, 100000 variables", group(2, generate(100000, 4.6, 1))),
                      ("mpirun -np 3, 1000 variables", mpi(3, generate(1000, 4.6, 1)))):
        times = [latency(cmd, 2) for _ in range(5)]
        print(f"{name}: median {statistics.median(times):.3f}, max {max(times):.3f}", flush=True)


def section_mpi():
    # A rank's CPU seconds include MPI_Init: a longer budget (MPI_SECONDS,
    # default 20) makes them a smaller share.
    seconds = int(os.environ.get("MPI_SECONDS", "20"))
    print(f"## flips per CPU second: mpirun -np 2 ranks vs -j 2 searches (--time-limit={seconds}, alternating)")
    inst = generate(20000, 4.6, 1)
    budget = lambda cmd: subprocess.run(cmd[:-1] + [f"--time-limit={seconds}", cmd[-1]], stdout=subprocess.PIPE,
                                        text=True).stdout
    for rep in range(3):
        g = per_search_rates(budget(group(2, inst)))
        m = per_search_rates(budget(mpi(2, inst)))
        print(f"rep {rep}: -j 2 {statistics.mean(g):,.0f}, mpi {statistics.mean(m):,.0f}, "
              f"ratio {statistics.mean(m) / statistics.mean(g):.3f}", flush=True)


for name in SECTIONS:
    globals()["section_" + name]()
