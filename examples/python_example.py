# Whom to invite: Ann (1), Bob (2) and Cid (3). Ann and Bob do not come
# together, and Cid comes only with Ann. Leaving someone out costs: Ann 4,
# Bob 3, Cid 2.
import pathlib

import minfalse

with minfalse.Solver() as solver:
    solver.add_hard([-1, -2])
    solver.add_hard([-3, 1])
    for person, cost in [(1, 4), (2, 3), (3, 2)]:
        solver.add_soft([person], cost)  # paid when the person is left out
    result = solver.solve()
    print("best:", result.status.name, result.cost, result.model)
    solver.assume([2])  # for the next solve only
    result = solver.solve()
    print("with Bob:", result.status.name, result.cost, result.model)
    solver.add_hard([3])  # from now on: Cid comes
    solver.assume([2])
    print("with Bob and Cid:", solver.solve().status.name)

# A file, read as the command line reads it (also .gz, .xz and .bz2).
result = minfalse.solve_file(pathlib.Path(__file__).parent / "uf20-01.cnf", time_limit=5)
print("uf20-01.cnf:", result.status.name, result.cost, len(result.model), "variables")
