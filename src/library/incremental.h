// A formula built by calls and solved as often as wanted, growing between
// solves: the state behind the C interface (ipamir.h) and the Python
// package. Hard clauses stay; soft literals can be redeclared or withdrawn;
// soft clauses stay; assumptions hold for the next solve only.
//
// The SAT solver's side is one core engine kept across solves: clauses go
// into it as they are added, the assumptions of a solve are its
// assumptions, and what it learnt (its SAT solver's clauses, the cores and
// the lower bound while they hold) stays, whatever the calls between solves
// (core_engine.h says what each keeps). Each solve first gives the engine
// alone the SAT solver's first slice; when that does not settle it, the
// formula as it stands is made for the local search (by the readers' rules,
// as its WCNF text would be read), which starts from the best assignment
// known (the engine's, else the last solve's, extended by false for new
// variables) and runs beside the engine. One solver is used by one thread
// at a time, except for terminate(), which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core_engine.h"
#include "formula/formula.h"
#include "run/budget.h"
#include "run/clock.h"
#include "library/solve.h"

namespace minfalse {

class incremental_solver {
public:
    // Each returns an empty string, or what is wrong; a refused call changes
    // nothing. Literals are nonzero, of variables up to MAX_VARS - 1; weights
    // go up to 2^63 - 1.
    std::string add_hard(std::span<const int32_t> clause);
    // An assignment that makes lit true pays weight. Declaring lit again
    // replaces its weight; weight 0 withdraws it.
    std::string add_soft_lit(int32_t lit, uint64_t weight);
    // An assignment that falsifies the clause pays weight (0: dropped).
    std::string add_soft_clause(std::span<const int32_t> clause, uint64_t weight);
    // Holds for the next solve only.
    std::string assume(int32_t lit);

    // Solves the formula with the assumptions, which are then dropped.
    // stop: polled as the search goes (besides terminate()). Limits that
    // check_limits refuses fail the solve with its message.
    // on_improvement: called at each new best (see improvement_callback).
    solve_outcome solve(const solve_limits& limits, const stop_poll& stop, const improvement_callback& on_improvement = {});

    // From any thread: stops the solve running now, or the next one to
    // start if none runs; the request ends with that solve.
    void terminate() { terminate_.store(true); }

    // The last solve's best: its cost (-1 without an assignment, also after
    // a solve that found none or failed) and lit's
    // value: lit when true, -lit when false, 0 without an assignment or for
    // a variable the formula does not have.
    int64_t cost() const { return cost_; }
    int32_t value(int32_t lit) const;
    // Entry v for variable v, 0 or 1; empty without an assignment.
    const std::vector<int>& values() const { return values_; }

    int max_var() const { return max_var_; }

private:
    std::string check_literal(int32_t lit) const;
    std::string build_walk_formula(const std::vector<int32_t>& assumed);
    solve_outcome solve_now(const std::vector<int32_t>& assumed, const solve_limits& limits, const stop_poll& stop,
                            const improvement_callback& on_improvement);
    bool engine_first(const std::vector<int32_t>& assumed, const solve_limits& limits, run_budget& budget,
                      const improvement_callback& on_improvement, int64_t& told, solve_outcome& out);
    bool take_engine_model(const std::vector<int32_t>& assumed, solve_outcome& out) const;
    // The local search's formula, made again for each solve that runs it.
    formula walk_;
    // The soft weights add up to less than 2^63, as a formula's must.
    bool soft_total_fits() const;

    // The engine, made at the first solve (and again after a change it
    // cannot take), updated by every call from then on.
    void build_engine();
    template <class Change>
    void update_engine(Change change);
    std::unique_ptr<core_engine> engine_;

    std::vector<int32_t> hard_;  // the hard clauses, each ended by 0
    // f(literals, count) for each hard clause, in order.
    template <class F>
    void for_each_hard(F f) const {
        size_t start = 0;
        for (size_t i = 0; i < hard_.size(); ++i) {
            if (hard_[i] != 0) continue;
            f(hard_.data() + start, i - start);
            start = i + 1;
        }
    }
    struct soft_clause {
        uint64_t weight;
        std::vector<int32_t> lits;
    };
    std::vector<soft_clause> soft_clauses_;
    // Soft literals in the order first declared, the weight the last one,
    // and the engine's soft clause for it (-1: none yet).
    struct soft_literal {
        int32_t lit;
        uint64_t weight;
        int engine_soft;
    };
    std::vector<soft_literal> soft_lits_;
    void engine_soft_lit(core_engine& e, soft_literal& s);
    std::unordered_map<int32_t, size_t> soft_lit_index_;
    std::vector<int32_t> assumptions_;
    int max_var_ = 0;
    // The hard clauses alone were proved unsatisfiable: so they stay.
    bool hard_infeasible_ = false;
    std::atomic<bool> terminate_{false};
    int64_t cost_ = -1;
    std::vector<int> values_;
    // The last assignment found, where the next solve starts.
    std::vector<int> warm_;
};

}  // namespace minfalse
