// minfalse._core: the library's incremental solver and file solve for the
// Python package. The package's __init__.py gives them their Python shape
// (a result type, defaults, duck-typed formulas, exceptions for failed
// solves); this layer converts, releases the GIL while solving and lets
// Ctrl-C through.
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "convert.h"
#include <optional>

#include "interrupt.h"
#include "library/incremental.h"
#include "library/solve.h"
#include "run/tunables.h"

namespace py = pybind11;

namespace minfalse::python {

namespace {

// One solver used from Python. While it solves, the GIL is released, so
// another thread may call it: terminate() is meant for that, but a change
// to the formula or a second solve would race with the solve that reads it,
// so they are refused. Every read and write of solving happens with the GIL
// held.
struct python_solver {
    incremental_solver solver;
    tunables tune = solve_tunables();
    bool solving = false;

    void check_idle() const {
        if (solving) throw std::runtime_error("the solver is solving in another thread");
    }
};

// Marks the solver busy for the lifetime of the mark; made and destroyed
// with the GIL held.
class solving_mark {
public:
    explicit solving_mark(python_solver& s) : s_(s) {
        s_.check_idle();
        s_.solving = true;
    }
    ~solving_mark() { s_.solving = false; }
    solving_mark(const solving_mark&) = delete;
    solving_mark& operator=(const solving_mark&) = delete;

private:
    python_solver& s_;
};

// Raises the library's message as ValueError: the call changed nothing.
void refuse_if(const std::string& problem) {
    if (!problem.empty()) throw py::value_error(problem);
}

// (status, cost, model, flips, cpu_seconds, error): the model is the list of
// the literals true in the assignment, one per variable from 1 up, or None.
py::tuple outcome_tuple(const solve_outcome& out) {
    py::object model = py::none();
    if (!out.values.empty()) {
        py::list lits(out.values.size() - 1);
        for (size_t v = 1; v < out.values.size(); ++v) {
            long lit = static_cast<long>(v);
            lits[v - 1] = py::int_(out.values[v] != 0 ? lit : -lit);
        }
        model = std::move(lits);
    }
    py::object cost = out.cost < 0 ? py::object(py::none()) : py::object(py::int_(out.cost));
    // A file's message holds its path, which need not be UTF-8.
    py::object error = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(out.error.data(), static_cast<Py_ssize_t>(out.error.size())));
    if (!error) throw py::error_already_set();
    return py::make_tuple(out.status, cost, model, out.flips, out.cpu_seconds, error);
}

solve_limits make_limits(double cpu_seconds, uint64_t flips, uint32_t seed, bool sat,
                         const tunables& tune = solve_tunables()) {
    solve_limits limits;
    limits.tune = tune;
    limits.seed = seed;
    limits.cpu_seconds = cpu_seconds;
    limits.flips = flips;
    limits.sat = sat;
    return limits;
}

py::tuple solve(python_solver& s, double cpu_seconds, uint64_t flips, uint32_t seed, bool sat,
                py::object on_improvement) {
    solve_limits limits = make_limits(cpu_seconds, flips, seed, sat, s.tune);
    signal_watch watch;
    solve_outcome out;
    // The caller's callback runs with the GIL taken back; an exception it
    // raises stops the solve and is raised again once the solve is over.
    std::optional<py::error_already_set> raised;
    improvement_callback improved;
    if (!on_improvement.is_none()) {
        improved = [&on_improvement, &raised](int64_t cost, double seconds) {
            py::gil_scoped_acquire locked;
            try {
                return py::bool_(on_improvement(cost, seconds)).cast<bool>();
            } catch (py::error_already_set& e) {
                raised.emplace(std::move(e));
                return true;
            }
        };
    }
    {
        solving_mark mark(s);
        py::gil_scoped_release unlocked;
        out = s.solver.solve(limits, watch.poll(), improved);
    }
    if (raised) throw std::move(*raised);
    watch.raise_if_interrupted();
    return outcome_tuple(out);
}

py::tuple solve_file_at(const std::string& path, double cpu_seconds, uint64_t flips, uint32_t seed, bool sat) {
    solve_limits limits = make_limits(cpu_seconds, flips, seed, sat);
    signal_watch watch;
    solve_outcome out;
    {
        py::gil_scoped_release unlocked;
        out = solve_file(path.c_str(), limits, watch.poll());
    }
    watch.raise_if_interrupted();
    return outcome_tuple(out);
}

}  // namespace

}  // namespace minfalse::python

PYBIND11_MODULE(_core, m) {
    using namespace minfalse;
    using namespace minfalse::python;
    m.doc() = "The compiled part of the minfalse package; use the package itself.";
    m.attr("DEFAULT_SOLVE_SECONDS") = DEFAULT_SOLVE_SECONDS;

    py::class_<python_solver>(m, "Solver")
        .def(py::init<>())
        .def("add_hard",
             [](python_solver& s, py::handle clause) {
                 s.check_idle();
                 refuse_if(s.solver.add_hard(to_literals(clause)));
             })
        .def("add_soft",
             [](python_solver& s, py::handle clause, py::handle weight) {
                 s.check_idle();
                 std::vector<int32_t> lits = to_literals(clause);
                 refuse_if(s.solver.add_soft_clause(lits, to_weight(weight)));
             })
        .def("add_soft_lit",
             [](python_solver& s, py::handle lit, py::handle weight) {
                 s.check_idle();
                 std::vector<int32_t> lits = to_literals(py::make_tuple(lit));
                 refuse_if(s.solver.add_soft_lit(lits[0], to_weight(weight)));
             })
        .def("assume",
             [](python_solver& s, py::handle literals) {
                 s.check_idle();
                 std::vector<int32_t> lits = to_literals(literals);
                 // The library takes one assumption at a time: the whole list
                 // is checked first, by the same rules, so that a refused list
                 // leaves none of its literals assumed.
                 refuse_if(incremental_solver().add_hard(lits));
                 for (int32_t lit : lits) refuse_if(s.solver.assume(lit));
             })
        .def("set_tunable",
             [](python_solver& s, const std::string& name, py::handle value) {
                 s.check_idle();
                 refuse_if(set_tunable_text(s.tune, name, to_decimal(value)));
             })
        .def("solve", &solve, py::arg("cpu_seconds"), py::arg("flips"), py::arg("seed"), py::arg("sat"),
             py::arg("on_improvement") = py::none())
        // No check_idle: stopping a solve from another thread is the point.
        .def("terminate", [](python_solver& s) { s.solver.terminate(); })
        .def_property_readonly("max_var", [](const python_solver& s) { return s.solver.max_var(); });

    m.def("solve_file", &solve_file_at);
}
