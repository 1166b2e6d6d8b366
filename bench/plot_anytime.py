#!/usr/bin/env python3
"""Pictures of where minfalse stands, as plain SVG written here (no plotting
library needed).

Usage:
  bench/plot_anytime.py
      remakes docs/anytime.svg and docs/proofs.svg from bench/figures.json
      (figures copied from bench/RESULTS.md): per family of the generated
      weighted formulas, the anytime score of each solver at 10 s and at
      60 s; and the proof times of the public sample and of the generated
      families; and docs/curves-NAME.svg from each bench/curves/NAME.json
  bench/plot_anytime.py --curves CURVES.json OUT.svg
      draws the anytime curves of one bench/wcnf_peers.py run (made with
      CURVES=CURVES.json in its environment): per instance, the cost of
      each solver against time, for minfalse and every peer it was given

The anytime score of a solver on an instance is the MaxSAT Evaluations'
(optimum + 1) / (cost + 1), 0 without a feasible assignment; where the
optimum is not known, the least cost any solver reached stands for it.
"""
import json
import math
import os
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLOURS = ['#1b6ca8', '#d1495b', '#edae49', '#66a182', '#8d6a9f', '#444444']
FONT = 'font-family="sans-serif"'


def esc(text):
    return str(text).replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


class Svg:
    def __init__(self, width, height):
        self.width, self.height, self.parts = width, height, []

    def add(self, element):
        self.parts.append(element)

    def text(self, x, y, s, size=11, anchor='start', weight='normal', fill='#222'):
        self.add(f'<text x="{x:.1f}" y="{y:.1f}" font-size="{size}" text-anchor="{anchor}" '
                 f'font-weight="{weight}" fill="{fill}" {FONT}>{esc(s)}</text>')

    def line(self, x1, y1, x2, y2, stroke='#999', width=1, dash=None):
        extra = f' stroke-dasharray="{dash}"' if dash else ''
        self.add(f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}" stroke="{stroke}" '
                 f'stroke-width="{width}"{extra}/>')

    def polyline(self, points, stroke, width=2):
        coords = ' '.join(f'{x:.1f},{y:.1f}' for x, y in points)
        self.add(f'<polyline points="{coords}" fill="none" stroke="{stroke}" stroke-width="{width}"/>')

    def circle(self, x, y, r, fill):
        self.add(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r}" fill="{fill}"/>')

    def rect(self, x, y, w, h, fill):
        self.add(f'<rect x="{x:.1f}" y="{y:.1f}" width="{max(w, 0.5):.1f}" height="{h:.1f}" fill="{fill}"/>')

    def write(self, path):
        with open(path, 'w') as out:
            out.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
                      f'viewBox="0 0 {self.width} {self.height}">\n')
            out.write(f'<rect width="{self.width}" height="{self.height}" fill="white"/>\n')
            out.write('\n'.join(self.parts) + '\n</svg>\n')


def score(reference, cost):
    return 0.0 if cost is None else (reference + 1) / (cost + 1)


def legend(svg, solvers, x, y):
    for i, name in enumerate(solvers):
        svg.rect(x, y - 9, 12, 12, COLOURS[i])
        svg.text(x + 17, y + 1, name)
        x += 30 + 7 * len(name)


def log_x(seconds, low, high, left, width):
    seconds = min(max(seconds, low), high)
    return left + width * (math.log10(seconds) - math.log10(low)) / (math.log10(high) - math.log10(low))


def family_scores(figures):
    """{family: {limit: [score per solver]}}"""
    out = {}
    for family, instances in figures['families'].items():
        by_limit = {}
        for limit in ('10', '60'):
            sums = [0.0] * len(figures['solvers'])
            for costs in instances.values():
                reached = [c for key in ('10', '60') for c in costs[key] if c is not None]
                reference = costs.get('optimum', min(reached))
                for i, cost in enumerate(costs[limit]):
                    sums[i] += score(reference, cost)
            by_limit[int(limit)] = [s / len(instances) for s in sums]
        out[family] = by_limit
    return out


def draw_anytime(figures, path):
    solvers, scores = figures['solvers'], family_scores(figures)
    columns, panel_w, panel_h = 4, 190, 150
    rows = math.ceil(len(scores) / columns)
    svg = Svg(40 + columns * (panel_w + 30), 70 + rows * (panel_h + 60))
    svg.text(20, 22, 'Anytime score per family of generated weighted formulas, at 10 s and 60 s',
             size=14, weight='bold')
    legend(svg, solvers, 20, 46)
    for n, (family, by_limit) in enumerate(scores.items()):
        left = 50 + (n % columns) * (panel_w + 30)
        top = 80 + (n // columns) * (panel_h + 60)
        count = len(figures['families'][family])
        svg.text(left + panel_w / 2, top - 6, f'{family} ({count})', anchor='middle', weight='bold')
        for tick in (0.0, 0.5, 1.0):
            y = top + panel_h * (1 - tick)
            svg.line(left, y, left + panel_w, y, stroke='#ddd')
            svg.text(left - 5, y + 4, f'{tick:.1f}', size=9, anchor='end')
        for limit in (10, 60):
            x = log_x(limit, 5, 100, left, panel_w)
            svg.line(x, top, x, top + panel_h, stroke='#eee')
            svg.text(x, top + panel_h + 14, f'{limit} s', size=9, anchor='middle')
        for i in range(len(solvers)):
            points = [(log_x(limit, 5, 100, left, panel_w), top + panel_h * (1 - by_limit[limit][i]))
                      for limit in (10, 60)]
            svg.polyline(points, COLOURS[i])
            for x, y in points:
                svg.circle(x, y, 3, COLOURS[i])
    svg.write(path)


def draw_proofs(figures, path):
    solvers, groups = figures['solvers'], {k: v for k, v in figures['proofs'].items() if k != 'about'}
    low, high, left, width = 0.01, 100.0, 270, 460
    bar, gap = 5, 8
    height = 90 + sum(30 + len(g) * (len(solvers) * bar + gap) for g in groups.values())
    svg = Svg(left + width + 40, height)
    svg.text(20, 22, 'Seconds to a proved optimum (log scale; a cross: not proved)', size=14, weight='bold')
    legend(svg, solvers, 20, 46)
    y = 70
    for group, instances in groups.items():
        svg.text(20, y + 14, group, weight='bold')
        y += 24
        top = y
        for name, times in instances.items():
            svg.text(left - 8, y + len(solvers) * bar / 2 + 4, name, size=10, anchor='end')
            for i, seconds in enumerate(times):
                if seconds is None:
                    svg.text(left + width - 4, y + bar, 'x', size=9, anchor='end', fill=COLOURS[i])
                else:
                    svg.rect(left, y, log_x(seconds, low, high, left, width) - left, bar - 1, COLOURS[i])
                y += bar
            y += gap
        for tick in (0.01, 0.1, 1, 10, 100):
            x = log_x(tick, low, high, left, width)
            svg.line(x, top - 4, x, y - gap + 2, stroke='#ccc', dash='2,2')
            svg.text(x, y + 6, f'{tick:g} s', size=9, anchor='middle')
        y += 16
    svg.write(path)


def thin(points):
    """The same step curve in fewer points: coordinates to a tenth of a
    pixel, repeats dropped, and of each run along one row or column of
    pixels only its ends kept (a descent of thousands of o lines within a
    few pixels is a few points)."""
    out = []
    for x, y in ((round(x, 1), round(y, 1)) for x, y in points):
        if out and (x, y) == out[-1]:
            continue
        if len(out) >= 2 and ((out[-2][0] == out[-1][0] == x) or (out[-2][1] == out[-1][1] == y)):
            out[-1] = (x, y)
            continue
        if len(out) >= 2 and abs(out[-2][0] - x) < 0.5 and abs(out[-1][0] - x) < 0.5:
            out[-1] = (x, y)  # within one column of pixels: the vertical run
            continue
        out.append((x, y))
    return out


def draw_curves(curves, path):
    """One panel per instance: each solver's cost against time (steps),
    from a bench/wcnf_peers.py run."""
    instances = curves['instances']
    solvers = sorted({s for inst in instances.values() for s in inst['solvers']},
                     key=lambda s: (s != 'minfalse', s))
    columns, panel_w, panel_h = 3, 240, 150
    rows = max(1, math.ceil(len(instances) / columns))
    svg = Svg(60 + columns * (panel_w + 70), 70 + rows * (panel_h + 60))
    svg.text(20, 22, f"Cost against time, {curves['limit']} s per run (lower is better)", size=14, weight='bold')
    legend(svg, solvers, 20, 46)
    low, high = 0.01, float(curves['limit'])
    for n, (name, inst) in enumerate(sorted(instances.items())):
        left = 70 + (n % columns) * (panel_w + 70)
        top = 80 + (n // columns) * (panel_h + 60)
        svg.text(left + panel_w / 2, top - 6, name[:40], anchor='middle', weight='bold', size=10)
        costs = [c for s in inst['solvers'].values() for _, c in s['costs']]
        if not costs:
            continue
        least, most = min(costs), max(costs)
        span = max(most - least, 1)

        def y_of(cost):
            return top + panel_h * (most - cost) / span

        svg.text(left - 5, top + 4, most, size=9, anchor='end')
        svg.text(left - 5, top + panel_h + 4, least, size=9, anchor='end')
        svg.line(left, top + panel_h, left + panel_w, top + panel_h)
        for tick in (0.01, 0.1, 1, 10, 100):
            if tick <= high:
                x = log_x(tick, low, high, left, panel_w)
                svg.text(x, top + panel_h + 14, f'{tick:g} s', size=9, anchor='middle')
        for i, solver in enumerate(solvers):
            run = inst['solvers'].get(solver)
            if not run or not run['costs']:
                continue
            points = []
            for (at, cost), following in zip(run['costs'], run['costs'][1:] + [[None, None]]):
                x = log_x(at, low, high, left, panel_w)
                points.append((x, y_of(cost)))
                end = following[0] if following[0] is not None else (run.get('proof') or high)
                points.append((log_x(end, low, high, left, panel_w), y_of(cost)))
            points = thin(points)
            svg.polyline(points, COLOURS[i % len(COLOURS)])
            if run.get('proof') is not None:
                svg.circle(points[-1][0], points[-1][1], 3, COLOURS[i % len(COLOURS)])
    svg.write(path)


def main(arguments):
    if arguments[:1] == ['--curves'] and len(arguments) == 3:
        with open(arguments[1]) as f:
            draw_curves(json.load(f), arguments[2])
        return
    if arguments:
        sys.exit(__doc__)
    with open(os.path.join(REPO, 'bench', 'figures.json')) as f:
        figures = json.load(f)
    draw_anytime(figures, os.path.join(REPO, 'docs', 'anytime.svg'))
    draw_proofs(figures, os.path.join(REPO, 'docs', 'proofs.svg'))
    # The curves of the runs kept under bench/curves (wcnf_peers.py with
    # CURVES=..., thinned to a point a millisecond): docs/curves-NAME.svg.
    folder = os.path.join(REPO, 'bench', 'curves')
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith('.json'):
            with open(os.path.join(folder, name)) as f:
                draw_curves(json.load(f), os.path.join(REPO, 'docs', 'curves-' + name[:-5] + '.svg'))


if __name__ == '__main__':
    main(sys.argv[1:])
