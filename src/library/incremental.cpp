#include "library/incremental.h"

#include <algorithm>

#include "engine/sat_partner.h"
#include "formula/build.h"
#include "formula/dimacs.h"
#include "formula/formula.h"
#include "run/clock.h"
#include "schedule/schedule.h"
#include "util/memory.h"

namespace minfalse {

namespace {

constexpr uint64_t MAX_WEIGHT = (uint64_t{1} << 63) - 1;

std::string check_weight(uint64_t weight) {
    return weight > MAX_WEIGHT ? "weight " + std::to_string(weight) + " is beyond 2^63 - 1" : std::string();
}

// The variable of a literal already checked (never INT32_MIN).
int var_of(int32_t lit) { return lit < 0 ? -lit : lit; }

}  // namespace

std::string incremental_solver::check_literal(int32_t lit) const {
    if (lit == 0) return "a literal cannot be 0";
    int64_t var = lit < 0 ? -static_cast<int64_t>(lit) : lit;
    if (var >= MAX_VARS) return "literal " + std::to_string(lit) + " is beyond the largest variable, " + std::to_string(MAX_VARS - 1);
    return {};
}

// Runs change on the engine, if there is one; should it run out of memory
// there, the engine is dropped (left as it stands, perhaps half changed)
// and made again at the next solve.
template <class Change>
void incremental_solver::update_engine(Change change) {
    if (engine_ == nullptr) return;
    out_of_memory_throws throws;
    try {
        change(*engine_);
    } catch (const std::bad_alloc&) {
        keep_half_made(engine_.release());
    }
}

void incremental_solver::build_engine() {
    engine_ = std::make_unique<core_engine>();
    core_engine& e = *engine_;
    size_t soft_literals = soft_lits_.size();
    for (const soft_clause& c : soft_clauses_) soft_literals += c.lits.size();
    e.reserve(max_var_, soft_clauses_.size() + soft_lits_.size(), soft_literals);
    for_each_hard([&e](const int32_t* lits, size_t n) { e.add_hard(lits, static_cast<int>(n)); });
    for (const soft_clause& c : soft_clauses_) e.add_soft(c.lits.data(), static_cast<int>(c.lits.size()), static_cast<int64_t>(c.weight));
    for (soft_literal& s : soft_lits_) {
        s.engine_soft = -1;
        if (s.weight > 0) engine_soft_lit(e, s);
    }
}

// A soft literal l of weight w is the engine's soft clause -l, made at its
// first weight above 0 and given each new weight after that.
void incremental_solver::engine_soft_lit(core_engine& e, soft_literal& s) {
    if (s.engine_soft >= 0) {
        e.set_weight(s.engine_soft, static_cast<int64_t>(s.weight));
        return;
    }
    const int32_t clause = -s.lit;
    s.engine_soft = e.softs();
    e.add_soft(&clause, 1, static_cast<int64_t>(s.weight));
}

std::string incremental_solver::add_hard(std::span<const int32_t> clause) {
    for (int32_t lit : clause)
        if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    for (int32_t lit : clause) {
        hard_.push_back(lit);
        max_var_ = std::max(max_var_, var_of(lit));
    }
    hard_.push_back(0);
    update_engine([&](core_engine& e) { e.add_hard(clause.data(), static_cast<int>(clause.size())); });
    return {};
}

std::string incremental_solver::add_soft_lit(int32_t lit, uint64_t weight) {
    if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    if (std::string bad = check_weight(weight); !bad.empty()) return bad;
    auto [at, fresh] = soft_lit_index_.try_emplace(lit, soft_lits_.size());
    if (fresh) soft_lits_.push_back({lit, 0, -1});
    soft_literal& s = soft_lits_[at->second];
    max_var_ = std::max(max_var_, var_of(lit));
    if (s.weight == weight) return {};
    s.weight = weight;
    // A heavier literal keeps what the engine learnt; a lighter one keeps
    // of its bound what still holds (core_engine::set_weight).
    update_engine([&](core_engine& e) { engine_soft_lit(e, s); });
    return {};
}

std::string incremental_solver::add_soft_clause(std::span<const int32_t> clause, uint64_t weight) {
    for (int32_t lit : clause)
        if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    if (std::string bad = check_weight(weight); !bad.empty()) return bad;
    if (weight == 0) return {};
    soft_clauses_.push_back({weight, std::vector<int32_t>(clause.begin(), clause.end())});
    for (int32_t lit : clause) max_var_ = std::max(max_var_, var_of(lit));
    update_engine([&](core_engine& e) { e.add_soft(clause.data(), static_cast<int>(clause.size()), static_cast<int64_t>(weight)); });
    return {};
}

std::string incremental_solver::assume(int32_t lit) {
    if (std::string bad = check_literal(lit); !bad.empty()) return bad;
    assumptions_.push_back(lit);
    max_var_ = std::max(max_var_, var_of(lit));
    return {};
}

int32_t incremental_solver::value(int32_t lit) const {
    if (lit == 0 || lit == INT32_MIN) return 0;
    size_t var = static_cast<size_t>(lit < 0 ? -lit : lit);
    if (var >= values_.size()) return 0;
    const int32_t positive = static_cast<int32_t>(var);
    return values_[var] != 0 ? positive : -positive;
}

// The formula for the local search, with the assumptions as unit hard
// clauses, in the order of its WCNF text: the hard clauses, the assumed
// literals, the soft clauses, then each soft literal l of weight w as the
// soft clause -l. The variables are those up to the largest named, so the
// search's assignment covers every variable the caller has named.
// Empty, or the capacity message when the store cannot hold that many
// clauses (the search then does not run).
std::string incremental_solver::build_walk_formula(const std::vector<int32_t>& assumed) {
    size_t clauses = assumed.size() + soft_clauses_.size() + soft_lits_.size();
    size_t literals = hard_.size() + assumed.size() + soft_lits_.size();
    for (int32_t lit : hard_) clauses += lit == 0 ? 1 : 0;
    for (const soft_clause& c : soft_clauses_) literals += c.lits.size();
    if (clauses >= static_cast<size_t>(MAX_CLAUSES))
        return capacity_error(max_var_, static_cast<int>(std::min<size_t>(clauses, INT32_MAX)));
    weighted_builder build(walk_, max_var_, clauses, literals);
    for_each_hard([&build](const int32_t* lits, size_t n) { build.add(lits, n, HARD_CLAUSE); });
    for (const int32_t& lit : assumed) build.add(&lit, 1, HARD_CLAUSE);
    for (const soft_clause& c : soft_clauses_) build.add(c.lits.data(), c.lits.size(), static_cast<int64_t>(c.weight));
    for (const soft_literal& s : soft_lits_) {
        const int32_t clause = -s.lit;
        build.add(&clause, 1, static_cast<int64_t>(s.weight));
    }
    build.finish();
    return {};
}

bool incremental_solver::soft_total_fits() const {
    uint64_t total = 0;  // each weight is below 2^63: two never overflow
    for (const soft_clause& c : soft_clauses_)
        if ((total += c.weight) > MAX_WEIGHT) return false;
    for (const soft_literal& s : soft_lits_)
        if ((total += s.weight) > MAX_WEIGHT) return false;
    return true;
}

// The model of the engine as an answer, checked against the formula as
// the caller gave it (every hard clause, every assumption, the cost) before
// it is given.
bool incremental_solver::take_engine_model(const std::vector<int32_t>& assumed, solve_outcome& out) const {
    const std::vector<int>& model = engine_->best_model();
    std::vector<int> values(static_cast<size_t>(max_var_) + 1, 0);
    std::copy_n(model.begin(), std::min(model.size(), values.size()), values.begin());
    auto holds = [&values](int32_t lit) { return (values[static_cast<size_t>(var_of(lit))] != 0) == (lit > 0); };
    bool hard_hold = true;
    for_each_hard([&](const int32_t* lits, size_t n) { hard_hold = hard_hold && std::any_of(lits, lits + n, holds); });
    if (!hard_hold) return false;
    for (int32_t lit : assumed)
        if (!holds(lit)) return false;
    uint64_t cost = 0;  // below 2^63: the soft total was checked
    for (const soft_clause& c : soft_clauses_)
        if (std::none_of(c.lits.begin(), c.lits.end(), holds)) cost += c.weight;
    for (const soft_literal& l : soft_lits_)
        if (holds(l.lit)) cost += l.weight;
    if (static_cast<int64_t>(cost) != engine_->upper_bound()) return false;
    out.cost = static_cast<int64_t>(cost);
    out.values = std::move(values);
    return true;
}

// The engine alone, for the SAT solver's first slice (sat-library-slice),
// before the local search's formula is even made: a question close to the
// last one is often answered at once from what the engine kept, in time
// that follows what changed rather than the size of the formula. True when
// it settled the solve (an answer, a stop, or the budget), with out set.
bool incremental_solver::engine_first(const std::vector<int32_t>& assumed, const solve_limits& limits,
                                      run_budget& budget, const improvement_callback& on_improvement, int64_t& told,
                                      solve_outcome& out) {
    core_engine& e = *engine_;
    cpu_clock& clock = budget.clock();
    // The slice is work, as the search's turns are (schedule/schedule.h):
    // whether the engine settles the solve alone does not hang on the load
    // of the machine. The clock only ends the solve.
    work_limit work{0, library_slice_polls(limits.tune)};
    bool stopped = false, out_of_budget = false;
    e.set_stop([&] {
        if (budget.stop_asked()) return stopped = true;
        if (work.spent()) return true;
        if (work.polls % 64 != 0) return false;
        return out_of_budget = clock.elapsed_ticks() >= budget.tick_limit();
    });
    e.set_options(core_options_of(limits.tune));
    e.set_return_at_model(true);
    if (!warm_.empty()) {
        std::vector<int> phases(static_cast<size_t>(max_var_) + 1, 0);
        std::copy_n(warm_.begin(), std::min(warm_.size(), phases.size()), phases.begin());
        e.set_phases(phases.data(), max_var_);
    }
    // Each model below the last one told is told: one kept from the last
    // solves (it holds in this one too), those found now, the optimum.
    bool asked_to_stop = false;
    auto tell = [&](int64_t cost) {
        if (told >= 0 && cost >= told) return;
        told = cost;
        if (on_improvement && on_improvement(cost, clock.elapsed_seconds())) asked_to_stop = true;
    };
    if (!e.best_model().empty()) tell(e.upper_bound());
    core_status status = core_status::budget;
    while (!asked_to_stop) {
        status = e.solve(-1);
        if (status != core_status::improved && status != core_status::optimal) break;
        tell(e.upper_bound());
        if (status == core_status::optimal) break;
    }
    if (asked_to_stop && status != core_status::optimal) stopped = true;
    e.set_stop({});
    out.cpu_seconds = clock.elapsed_seconds();
    if (status == core_status::infeasible) {
        out.status = SOLVE_INFEASIBLE;
        return true;
    }
    const bool answered = status == core_status::optimal;
    if (!answered && !stopped && !out_of_budget) return false;
    out.status = SOLVE_INTERRUPTED;
    if (e.best_model().empty()) return true;
    if (!take_engine_model(assumed, out)) {
        out = {};
        out.status = SOLVE_ERROR;
        out.error = "internal error: the answer's recount disagrees with the search";
        return true;
    }
    out.status = answered ? SOLVE_OPTIMAL : SOLVE_FEASIBLE;
    return true;
}

solve_outcome incremental_solver::solve(const solve_limits& limits, const stop_poll& stop,
                                        const improvement_callback& on_improvement) {
    std::vector<int32_t> assumed;
    assumed.swap(assumptions_);
    const stop_poll until_stopped = [this, &stop] { return terminate_.load(std::memory_order_relaxed) || (stop && stop()); };
    solve_outcome out;
    if (std::string bad = check_limits(limits); !bad.empty()) {
        out.status = SOLVE_ERROR;
        out.error = std::move(bad);
    } else if (hard_infeasible_) {
        out.status = SOLVE_INFEASIBLE;
    } else if (!soft_total_fits()) {
        out.status = SOLVE_ERROR;
        out.error = "the soft weights add up to 2^63 or more";
    } else {
        out_of_memory_throws throws;
        try {
            out = solve_now(assumed, limits, until_stopped, on_improvement);
        } catch (const std::bad_alloc&) {
            // Literals, weights and their total were checked: only memory
            // can be missing here. The engine may be half changed.
            keep_half_made(engine_.release());
            out = {};
            out.status = SOLVE_ERROR;
            out.error = "out of memory";
        }
        if (out.status == SOLVE_INFEASIBLE && assumed.empty()) hard_infeasible_ = true;
    }
    terminate_.store(false);
    if (out.status == SOLVE_FEASIBLE || out.status == SOLVE_OPTIMAL) {
        cost_ = out.cost;
        values_ = out.values;
        warm_ = out.values;
    } else {
        cost_ = -1;
        values_.clear();
    }
    return out;
}

solve_outcome incremental_solver::solve_now(const std::vector<int32_t>& assumed, const solve_limits& limits,
                                            const stop_poll& stop, const improvement_callback& on_improvement) {
    // One budget for the whole solve: the engine's first slice, then the
    // search beside it.
    cpu_clock clock(thread_times);
    clock.record_start();
    run_budget budget(clock);
    set_budget(budget, limits, stop);
    solve_outcome out;
    solve_extras extras;
    if (limits.sat) {
        if (engine_ == nullptr) build_engine();
        engine_->set_assumptions(std::vector<int>(assumed.begin(), assumed.end()));
        extras.engine = engine_.get();
        // A head start asked for is the local search's, first.
        if (limits.tune.sat_head_start == 0 && engine_first(assumed, limits, budget, on_improvement, extras.told, out))
            return out;
    }
    // The local search, beside the engine (which goes on where it was),
    // from the best assignment known. Its costs reach the caller only below
    // those already told.
    if (std::string full = build_walk_formula(assumed); !full.empty()) {
        out = {};
        out.status = SOLVE_ERROR;
        out.error = std::move(full);
        return out;
    }
    std::vector<int> start;
    const bool engine_model = extras.engine != nullptr && !extras.engine->best_model().empty();
    const std::vector<int>& from = engine_model ? extras.engine->best_model() : warm_;
    if (!from.empty()) {
        start.assign(static_cast<size_t>(walk_.num_vars) + 1, 0);
        std::copy_n(from.begin(), std::min(from.size(), start.size()), start.begin());
        // The assumed literals hold from the start (the formula has them as
        // unit hard clauses, which the search keeps from then on).
        for (int32_t lit : assumed) start[static_cast<size_t>(var_of(lit))] = lit > 0 ? 1 : 0;
        extras.start = start.data();
    }
    extras.on_improvement = on_improvement;
    out = solve_in_budget(walk_, limits, budget, extras);
    if (extras.engine_failed) keep_half_made(engine_.release());
    return out;
}

}  // namespace minfalse
