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
                     alone struggles to satisfy the hard part at all;
                     made for V = 30000, 100000 and 1000000 (4,000,000
                     clauses, 96 MB)
  minones-NAME       a public satisfiable CNF (planning, colouring,
                     all-interval) as the hard part, a soft unit -v of
                     weight 1 + v % 3 per variable
  maxsat-NAME        a public unweighted MaxSAT CNF, every clause soft of
                     weight 1 (known optimum)
  timetable-C-S      shaped like high-school timetabling (seed S): C classes
                     of 22 to 26 lessons a week over 5 days of 6 periods,
                     each lesson of a course (a class's subject, at most 5 a
                     week) taught by the course's teacher in one room of the
                     course's candidates (the class's home room and one
                     other, or the labs, gyms, art or music rooms). Hard:
                     each lesson in exactly one period and one room (an
                     at-least-one clause and pairwise at-most-one), no class
                     or teacher in two places in one period, no room holding
                     two lessons in one period, some teachers' unavailable
                     periods. Soft, weights from {1, 2, 5, 10}: a teacher's
                     unwanted periods (single periods, a wished-for day
                     off), each idle block between two lessons of a class in
                     a day (2), each pair of lessons of a course on one day
                     (5), a lesson out of its class's home room (1). Many
                     hard clauses, and a feasible timetable taken at random
                     costs far more than the optimum, which is known: the
                     formula is built around a planted timetable, and a
                     third to a half of the teachers (part-timers, 3 to 12
                     lessons) want only k - 1 periods for their k lessons,
                     all of them periods the planted timetable gives them.
                     A part-timer's lessons take distinct periods, so at
                     least one of them is in an unwanted period, which
                     costs at least the smallest weight w of the teacher's
                     unwanted periods; the part-timers' soft clauses are
                     disjoint, so every assignment costs at least the sum
                     of their w, and the planted timetable costs exactly
                     that (checked when the file is written). Made for
                     C = 4, 8 and 14 (3 to 14 MB)
  timetable-ladder-C-S  the same timetable, but "no class or teacher in two
                     places in one period" in the sequential encoding that
                     timetabling tools write (auxiliary variables, three
                     clauses a lesson) instead of pairwise clauses: the
                     local search then meets plateaus of auxiliary
                     variables. Made for C = 8 and 14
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


def timetable(classes, seed, ladder=False):
    """(number of variables, hard clauses, soft clauses, optimum) of
    timetable-CLASSES-SEED (ladder: timetable-ladder-CLASSES-SEED)."""
    rng = random.Random(1000 * classes + seed)
    days, periods = 5, 6
    slots = days * periods
    # name, room type, at most this many lessons a week
    subjects = [('maths', 'home', 5), ('language', 'home', 5), ('english', 'home', 4),
                ('science', 'lab', 3), ('history', 'home', 3), ('geography', 'home', 2),
                ('art', 'art', 2), ('music', 'music', 2), ('sport', 'gym', 3),
                ('second language', 'home', 3), ('civics', 'home', 1), ('computing', 'lab', 2)]

    # The planted timetable, class by class: compact days (periods 0 to n - 1)
    # and each subject at most once a day.
    courses = []  # [class, subject, room type, planted slots]
    for c in range(classes):
        lessons = rng.randint(22, 26)
        count = {name: 1 for name, _, _ in subjects}
        while sum(count.values()) < lessons:
            name, _, most = rng.choice(subjects)
            if count[name] < most:
                count[name] += 1
        per_day = [lessons // days + (d < lessons % days) for d in range(days)]
        rng.shuffle(per_day)
        room_left = list(per_day)
        on_day = {d: [] for d in range(days)}
        for name, _, _ in sorted(subjects, key=lambda s: (-count[s[0]], rng.random())):
            order = sorted(range(days), key=lambda d: (-room_left[d], rng.random()))[:count[name]]
            assert all(room_left[d] > 0 for d in order)
            for d in order:
                room_left[d] -= 1
                on_day[d].append(name)
        assert not any(room_left)
        planted = {name: [] for name in count}
        for d in range(days):
            rng.shuffle(on_day[d])
            for p, name in enumerate(on_day[d]):
                planted[name].append(d * periods + p)
        for name, kind, _ in subjects:
            courses.append([c, name, kind, sorted(planted[name])])

    # Teachers, one subject each, at most 20 lessons, never two lessons in one
    # planted slot: a course takes a random teacher of its subject that fits,
    # or a new one.
    teachers = []  # [subject, set of planted slots, courses]
    teacher_of = {}
    for i in sorted(range(len(courses)), key=lambda _: rng.random()):
        c, name, _, planted = courses[i]
        fits = [t for t in teachers if t[0] == name and len(t[1]) + len(planted) <= 20
                and not t[1] & set(planted)]
        if not fits:
            teachers.append([name, set(), []])
            fits = [teachers[-1]]
        t = rng.choice(fits)
        t[1].update(planted)
        t[2].append(i)
        teacher_of[i] = teachers.index(t)

    # Rooms: a home room per class; of each other kind as many as the
    # planted timetable uses at once.
    lessons = []  # (course, planted slot)
    for i, course in enumerate(courses):
        lessons += [(i, t) for t in course[3]]
    planted_room = {}
    rooms = {('home', c): c for c in range(classes)}
    for kind in ('lab', 'art', 'music', 'gym'):
        for t in range(slots):
            here = [j for j, (i, tt) in enumerate(lessons) if tt == t and courses[i][2] == kind]
            for k, j in enumerate(here):
                rooms.setdefault((kind, k), len(rooms))
                planted_room[j] = rooms[(kind, k)]
    for j, (i, _) in enumerate(lessons):
        if courses[i][2] == 'home':
            planted_room[j] = courses[i][0]
    candidates = {}  # course -> rooms
    for i, (c, _, kind, _) in enumerate(courses):
        if kind == 'home':
            others = [r for r in range(classes) if r != c]
            candidates[i] = [c] + ([rng.choice(others)] if others else [])
        else:
            of_kind = [r for (k, _), r in rooms.items() if k == kind]
            used = sorted({planted_room[j] for j, (ii, _) in enumerate(lessons) if ii == i})
            spare = [r for r in of_kind if r not in used]
            candidates[i] = used + ([rng.choice(spare)] if spare else [])

    # Variables: x (lesson, slot), y (lesson, room), busy (class, slot), on (lesson, day).
    count = [0]

    def new():
        count[0] += 1
        return count[0]

    x = {(j, t): new() for j in range(len(lessons)) for t in range(slots)}
    y = {(j, r): new() for j, (i, _) in enumerate(lessons) for r in candidates[i]}
    busy = {(c, t): new() for c in range(classes) for t in range(slots)}
    on = {(j, d): new() for j in range(len(lessons)) for d in range(days)}
    hard, soft = [], []

    def exactly_one(literals):
        hard.append(list(literals))
        hard.extend([[-a, -b] for k, a in enumerate(literals) for b in literals[k + 1:]])

    for j, (i, _) in enumerate(lessons):
        exactly_one([x[j, t] for t in range(slots)])
        exactly_one([y[j, r] for r in candidates[i]])
    of_class = [[j for j, (i, _) in enumerate(lessons) if courses[i][0] == c] for c in range(classes)]
    of_teacher = [[j for j, (i, _) in enumerate(lessons) if teacher_of[i] == t] for t in range(len(teachers))]
    clash = set()
    for group in of_class + of_teacher:
        clash.update((a, b) for k, a in enumerate(group) for b in group[k + 1:])
    ladders = []
    if ladder:
        # At most one lesson of a class or of a teacher in a period, in the
        # sequential ("ladder") encoding as timetabling tools write it:
        # auxiliary s[k] holds when one of the first k + 1 lessons is there.
        for group in of_class + of_teacher:
            for t in range(slots):
                lits = [x[j, t] for j in group]
                if len(lits) < 2:
                    continue
                s = [new() for _ in lits[:-1]]
                hard.append([-lits[0], s[0]])
                for k in range(1, len(lits) - 1):
                    hard.extend([[-lits[k], s[k]], [-s[k - 1], s[k]], [-lits[k], -s[k - 1]]])
                hard.append([-lits[-1], -s[-1]])
                ladders.append((lits, s))
    else:
        for a, b in sorted(clash):
            hard.extend([-x[a, t], -x[b, t]] for t in range(slots))
    for a in range(len(lessons)):
        for b in range(a + 1, len(lessons)):
            if (a, b) in clash:
                continue
            for r in set(candidates[lessons[a][0]]) & set(candidates[lessons[b][0]]):
                hard.extend([-x[a, t], -x[b, t], -y[a, r], -y[b, r]] for t in range(slots))
    for c in range(classes):
        for t in range(slots):
            hard.append([-busy[c, t]] + [x[j, t] for j in of_class[c]])
            hard.extend([-x[j, t], busy[c, t]] for j in of_class[c])
    for j in range(len(lessons)):
        for d in range(days):
            hard.extend([-x[j, d * periods + p], on[j, d]] for p in range(periods))

    # The teachers' wishes; the part-timers are what the optimum is made of.
    weights = (1, 2, 5, 10)
    optimum = 0
    for t, (_, taught, _) in enumerate(teachers):
        unwanted = {}
        free = [s for s in range(slots) if s not in taught]
        if 3 <= len(taught) <= 12 and rng.random() < 0.5:
            least = rng.choice(weights[:3])
            unwanted = {s: rng.choice([w for w in weights if w >= least]) for s in free}
            unwanted[rng.choice(sorted(taught))] = least
            optimum += least
        else:
            off = [d for d in range(days) if not any(d * periods <= s < (d + 1) * periods for s in taught)]
            if off and rng.random() < 0.5:
                d, w = rng.choice(off), rng.choice(weights[:2])
                unwanted.update({d * periods + p: w for p in range(periods)})
            for s in rng.sample(free, min(len(free), rng.randint(2, 4))):
                unwanted[s] = rng.choice(weights)
            for s in rng.sample(free, min(len(free), rng.choice((0, 0, 1, 2)))):
                unwanted.pop(s, None)
                hard.extend([[-x[j, s]] for j in of_teacher[t]])
        for s, w in sorted(unwanted.items()):
            soft.extend((w, [-x[j, s]]) for j in of_teacher[t])
    for c in range(classes):
        for d in range(days):
            b = [busy[c, d * periods + p] for p in range(periods)]
            for p1 in range(periods):
                for p2 in range(p1 + 2, periods):
                    soft.append((2, [-b[p1]] + b[p1 + 1:p2] + [-b[p2]]))
    for i in range(len(courses)):
        mine = [j for j, (ii, _) in enumerate(lessons) if ii == i]
        for k, a in enumerate(mine):
            for b in mine[k + 1:]:
                soft.extend((5, [-on[a, d], -on[b, d]]) for d in range(days))
    for j, (i, _) in enumerate(lessons):
        if courses[i][2] == 'home':
            soft.append((1, [y[j, courses[i][0]]]))

    # The planted timetable satisfies the hard clauses and costs the optimum.
    true = {x[j, t] for j, (_, t) in enumerate(lessons)} | {y[j, planted_room[j]] for j in range(len(lessons))}
    true |= {busy[courses[i][0], t] for i, t in lessons} | {on[j, t // periods] for j, (_, t) in enumerate(lessons)}
    for lits, s in ladders:
        seen = False
        for k, aux in enumerate(s):
            seen = seen or lits[k] in true
            if seen:
                true.add(aux)

    def holds(c):
        return any((l > 0) == (abs(l) in true) for l in c)

    assert all(holds(c) for c in hard)
    assert sum(w for w, c in soft if not holds(c)) == optimum
    return count[0], hard, soft, optimum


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
    for nvars in (30000, 100000, 1000000):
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

    for classes, seed in ((4, 1), (8, 2), (14, 3)):
        nvars, hard, soft, optimum = timetable(classes, seed)
        name = f'timetable-{classes}-{seed}.wcnf'
        write(folder, name, nvars, hard, soft)
        optima.append((name, str(optimum)))
    for classes, seed in ((8, 2), (14, 3)):
        nvars, hard, soft, optimum = timetable(classes, seed, ladder=True)
        name = f'timetable-ladder-{classes}-{seed}.wcnf'
        write(folder, name, nvars, hard, soft)
        optima.append((name, str(optimum)))

    with open(os.path.join(folder, 'optima.tsv'), 'w') as f:
        f.write('instance\toptimum\n')
        for name, optimum in optima:
            f.write(f'{name}\t{optimum}\n')


if __name__ == '__main__':
    main()
