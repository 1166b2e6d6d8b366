# The cheapest assignment with 1 or 2 true, when 1 true costs 3 and 2 true
# costs 2.
import minfalse

with minfalse.Solver() as solver:
    solver.add_hard([1, 2])
    solver.add_soft([-1], 3)  # falsified (1 true): costs 3
    solver.add_soft([-2], 2)
    result = solver.solve()
    print(result.status.name, result.cost, result.model)
