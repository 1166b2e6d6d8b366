#include "engine/core_engine.h"

#include "engine/cadical_stop.h"

#include <cadical.hpp>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace minfalse {

namespace {

int64_t add_saturating(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// The SAT solver reports each clause it learns, one per conflict: the
// budget is counted from these.
class conflict_count final : public CaDiCaL::Learner {
public:
    bool learning(int) override {
        ++count;
        return false;
    }
    void learn(int) override {}
    int64_t count = 0;
};

size_t slot(int lit) { return 2 * static_cast<size_t>(std::abs(lit)) + (lit < 0 ? 1 : 0); }

// From this many variables on a formula is large for reserve().
constexpr int LARGE_FORMULA_VARS = 1 << 16;

}  // namespace

struct core_engine::impl {
    std::unique_ptr<CaDiCaL::Solver> cdcl;
    cadical_stop poll;
    conflict_count conflicts;

    void start() {
        if (cdcl) {
            cdcl->disconnect_terminator();
            cdcl->disconnect_learner();
        }
        cdcl = std::make_unique<CaDiCaL::Solver>();
        cdcl->set("quiet", 1);
        // Before its search the SAT solver tries a few fixed assignments
        // (all false, all true, ...) and answers with the first that holds:
        // find_model's phases would be left out.
        cdcl->set("lucky", 0);
        cdcl->connect_terminator(&poll);
        cdcl->connect_learner(&conflicts);
    }
    ~impl() {
        if (cdcl) {
            cdcl->disconnect_terminator();
            cdcl->disconnect_learner();
        }
    }
};

core_engine::core_engine() : sat_(std::make_unique<impl>()) { sat_->start(); }

core_engine::~core_engine() = default;

int core_engine::fresh() { return ++next_inner_; }

int core_engine::inner(int ext) {
    const size_t v = static_cast<size_t>(std::abs(ext));
    if (inner_of_.size() <= v) inner_of_.resize(v + 1, 0);
    if (inner_of_[v] == 0) inner_of_[v] = fresh();
    vars_ = std::max(vars_, static_cast<int>(v));
    return ext > 0 ? inner_of_[v] : -inner_of_[v];
}

void core_engine::add_clause(const std::vector<int>& lits) {
    for (int l : lits) sat_->cdcl->add(l);
    sat_->cdcl->add(0);
}

int core_engine::new_term(int lit, int64_t weight, term_info info) {
    const int id = static_cast<int>(term_lit_.size());
    term_lit_.push_back(lit);
    term_weight_.push_back(weight);
    info_.push_back(info);
    hardened_.push_back(0);
    live_.push_back(id);
    if (term_of_lit_.size() <= slot(lit)) term_of_lit_.resize(slot(lit) + 2, -1);
    term_of_lit_[slot(lit)] = id;
    return id;
}

// A soft clause's term, of its whole weight: its literal when it has one
// and no other term holds the same literal (failed() could not tell two
// such terms apart), else the negation of a relaxation variable. The
// literal is made once and kept for the objective's later starts.
void core_engine::relax_soft(size_t i) {
    const size_t n = soft_end(i) - soft_begin(i);
    if (n == 0 || soft_weight_[i] == 0) return;
    term_info info;
    info.soft = static_cast<int>(i);
    int& lit = soft_term_[i];
    if (lit == 0 && n == 1) {
        const int own = inner(soft_lits_[soft_begin(i)]);
        if (slot(own) >= term_of_lit_.size() || term_of_lit_[slot(own)] < 0) lit = own;
    }
    if (lit == 0) lit = -relaxation(i);
    new_term(lit, soft_weight_[i], info);
}

// A fresh variable r and the clause "soft clause i or r": -r holds only
// where the clause is satisfied, and r is free elsewhere, so the clause
// removes no assignment of the formula.
int core_engine::relaxation(size_t i) {
    const int r = fresh();
    std::vector<int> clause;
    for (size_t k = soft_begin(i), end = soft_end(i); k < end; ++k) clause.push_back(inner(soft_lits_[k]));
    clause.push_back(r);
    add_clause(clause);
    return r;
}

// The objective starts again from the soft clauses as they are, on the same
// SAT solver: every clause it holds (the hard ones, relaxations, totalizers,
// selectors, and what it learnt from them) removes no assignment of the
// hard clauses, whatever the objective, so all of it stays; only the terms,
// the cores' bound and the hardening go.
void core_engine::reset_objective() {
    ++stats_.resets;
    live_.clear();
    std::fill(term_of_lit_.begin(), term_of_lit_.end(), -1);
    lower_ = 0;
    level_ = 0;
    assumption_conditional_ = false;
    for (size_t i = 0; i < soft_weight_.size(); ++i) relax_soft(i);
}

// Cores stay cores after a clause (a hard clause only removes assignments,
// a soft one only adds cost), so the bound holds; hardening, which relied
// on the best cost, is made again from the new one.
void core_engine::formula_changed() {
    known_ = INT64_MAX;  // a cost of the formula as it was
    if (!solved_once_) return;
    solved_once_ = false;
    level_ = 0;
    for (int t : live_) hardened_[static_cast<size_t>(t)] = 0;
}

void core_engine::add_hard(const int* lits, int n) {
    formula_changed();
    std::vector<int> clause;
    bool satisfied_by_best = false;
    for (int i = 0; i < n; ++i) inner(lits[i]);
    if (!best_.empty()) best_.resize(static_cast<size_t>(vars_) + 1, 0);
    for (int i = 0; i < n; ++i) {
        clause.push_back(inner(lits[i]));
        if (!best_.empty() && (best_[static_cast<size_t>(std::abs(lits[i]))] != 0) == (lits[i] > 0))
            satisfied_by_best = true;
    }
    if (!best_.empty() && !satisfied_by_best) {
        best_.clear();
        upper_ = INT64_MAX;
    }
    add_clause(clause);
}

void core_engine::add_soft(const int* lits, int n, int64_t weight) {
    assert(weight > 0);
    formula_changed();
    if (n != 1 && soft_start_.empty()) {
        // Clause i was literal i up to here.
        soft_start_.reserve(std::max(soft_weight_.size(), softs_expected_) + 1);
        for (size_t i = 0; i <= soft_weight_.size(); ++i) soft_start_.push_back(i);
    }
    for (int i = 0; i < n; ++i) {
        inner(lits[i]);
        soft_lits_.push_back(lits[i]);
    }
    if (!soft_start_.empty()) soft_start_.push_back(soft_lits_.size());
    soft_weight_.push_back(weight);
    soft_term_.push_back(0);
    if (n == 0) fixed_ = add_saturating(fixed_, weight);
    relax_soft(soft_weight_.size() - 1);
    recount_best();
}

void core_engine::recount_best() {
    if (best_.empty()) return;
    best_.resize(static_cast<size_t>(vars_) + 1, 0);
    upper_ = cost_of(best_);
}

// Heavier: the difference is a term of its own, on a relaxation variable
// of its own, and the reformulation stays exact (costs only grow). Lighter:
// every cost falls by at most the difference, so the bound proved less the
// difference is still a bound, kept as the floor; the terms, whose weights
// were reformulated around the old weight, start again.
void core_engine::set_weight(int soft, int64_t weight) {
    assert(weight >= 0);
    const size_t i = static_cast<size_t>(soft);
    const int64_t before = soft_weight_[i];
    if (weight == before) return;
    const bool empty = soft_end(i) == soft_begin(i);
    if (weight > before) {
        formula_changed();
        const int64_t more = weight - before;
        soft_weight_[i] = weight;
        if (empty) {
            fixed_ = add_saturating(fixed_, more);
        } else if (before == 0) {
            relax_soft(i);
        } else {
            term_info info;
            info.soft = soft;
            new_term(-relaxation(i), more, info);
        }
    } else {
        const int64_t less = before - weight;
        // The cores' part holds only under the assumptions when they were
        // needed: then only the floor is a bound of the formula itself.
        const int64_t proved = assumption_conditional_ ? floor_ : std::max(floor_, add_saturating(fixed_, lower_));
        soft_weight_[i] = weight;
        if (empty) fixed_ -= less;
        floor_ = std::max<int64_t>(0, proved - less);
        solved_once_ = false;
        reset_objective();
    }
    recount_best();
}

// A selector per assumed literal (one per literal, made once per SAT
// solver): the selector implies the literal, and failed() on a selector
// cannot be confused with an objective term on the same literal.
void core_engine::select(const std::vector<int>& lits) {
    assumed_outer_ = lits;
    assumed_.clear();
    for (int lit : lits) {
        const int in = inner(lit);
        auto [at, fresh_one] = selector_of_.try_emplace(in, 0);
        if (fresh_one) {
            at->second = fresh();
            add_clause({-at->second, in});
        }
        assumed_.push_back(at->second);
    }
}

bool core_engine::selectors_failed() const {
    for (int lit : assumed_)
        if (sat_->cdcl->failed(lit)) return true;
    return false;
}

void core_engine::set_assumptions(const std::vector<int>& lits) {
    if (lits == assumed_outer_) return;
    level_ = 0;
    known_ = INT64_MAX;  // a cost under the old assumptions
    // Cores that needed the old assumptions bound only the formula under
    // them: the objective starts again (the floor stays, a bound of the
    // formula itself).
    if (assumption_conditional_) reset_objective();
    select(lits);
    // The best model stays only where it satisfies the new assumptions;
    // the hardening that relied on it goes either way.
    bool fits = !best_.empty();
    for (int lit : lits) {
        const size_t v = static_cast<size_t>(std::abs(lit));
        if (fits && (v >= best_.size() || (best_[v] != 0) != (lit > 0))) fits = false;
    }
    if (!best_.empty() && !fits) {
        best_.clear();
        upper_ = INT64_MAX;
    }
    for (int t : live_) hardened_[static_cast<size_t>(t)] = 0;
}

// On a large formula (bench/RESULTS.md, the cores in the run, Memory):
// the SAT solver's tables hold exactly the variables reserved, and the
// first variable past them doubles every one of them (12 MB on 100000
// variables). The engine's own variables (a few per core, for the
// totalizers) come after the formula's: a sixteenth more is room for
// about 600 cores (10-s runs on 100000 variables made 4294 to 6042 in 506
// to 589 cores), for a sixteenth of the tables. The SAT solver also stops
// copying its clauses into one block at each garbage collection: the old
// clauses and the new block are both held for a moment and the old ones'
// room stays with the allocator, 10 to 15 MB more at the peak on 300000
// clauses. And it stops compacting: that renumbers the variables into
// smaller tables, which the engine's next variable then doubles. Small
// formulas keep the SAT solver as it was: there the block's locality is
// worth its copy (ram_k3_n9 proved in 0.80 s without it, 0.72 s with it).
void core_engine::reserve(int vars, size_t softs, size_t soft_literals) {
    // The soft clauses' tables exactly; the terms' with the same sixteenth
    // more for the totalizers' outputs. Grown by doubling instead, the
    // tables of 100000 soft clauses took 8.3 MB where 6.7 MB hold them.
    soft_lits_.reserve(soft_lits_.size() + soft_literals);
    softs_expected_ = soft_weight_.size() + softs;
    if (!soft_start_.empty()) soft_start_.reserve(softs_expected_ + 1);
    soft_weight_.reserve(soft_weight_.size() + softs);
    soft_term_.reserve(soft_term_.size() + softs);
    const size_t terms = term_lit_.size() + softs + softs / 16;
    term_lit_.reserve(terms);
    term_weight_.reserve(terms);
    info_.reserve(terms);
    hardened_.reserve(terms);
    live_.reserve(terms);
    if (vars <= next_inner_) return;
    inner_of_.reserve(static_cast<size_t>(vars) + 1);
    // Options are set before the SAT solver's first variable and call only.
    if (next_inner_ == 0 && stats_.sat_calls == 0 && vars >= LARGE_FORMULA_VARS) {
        sat_->cdcl->set("arena", 0);
        sat_->cdcl->set("compact", 0);
        vars += vars / 16;
    }
    term_of_lit_.reserve(2 * static_cast<size_t>(vars) + 2);
    sat_->cdcl->reserve(vars);
}

void core_engine::set_stop(std::function<bool()> stop) { sat_->poll.stop = std::move(stop); }

void core_engine::set_phases(const int* phases, int vars) { phases_.assign(phases, phases + vars + 1); }

namespace {
template <class T>
size_t bytes_of(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}
}  // namespace

size_t core_engine::own_bytes() const {
    size_t bytes = bytes_of(soft_lits_) + bytes_of(soft_start_) + bytes_of(soft_weight_) + bytes_of(soft_term_) +
                   bytes_of(inner_of_) + bytes_of(term_lit_) + bytes_of(term_weight_) + bytes_of(info_) +
                   bytes_of(hardened_) + bytes_of(live_) + bytes_of(term_of_lit_) + bytes_of(tots_) +
                   bytes_of(tot_terms_) + bytes_of(tot_weight_) + bytes_of(best_) + bytes_of(phases_) + bytes_of(cores_);
    for (const std::vector<int>& terms : tot_terms_) bytes += bytes_of(terms);
    for (const auto& t : tots_) bytes += sizeof(totalizer) + 2 * t->input_literals().capacity() * sizeof(int);
    for (const core& c : cores_) bytes += bytes_of(c.terms);
    return bytes;
}

int64_t core_engine::cost_of(const std::vector<int>& values) const {
    int64_t cost = 0;
    for (size_t i = 0; i < soft_weight_.size(); ++i) {
        bool satisfied = false;
        for (size_t k = soft_begin(i), end = soft_end(i); k < end && !satisfied; ++k) {
            const int lit = soft_lits_[k];
            const size_t v = static_cast<size_t>(std::abs(lit));
            satisfied = v < values.size() && (values[v] != 0) == (lit > 0);
        }
        if (!satisfied) cost = add_saturating(cost, soft_weight_[i]);
    }
    return cost;
}

int64_t core_engine::lower_bound() const {
    return std::min(upper_, std::max(floor_, add_saturating(fixed_, lower_)));
}

std::vector<int> core_engine::hardened_terms() const {
    std::vector<int> out;
    for (int t : live_)
        if (hardened_[static_cast<size_t>(t)]) out.push_back(t);
    return out;
}

// One call of the SAT solver, at most min(limit, budget) conflicts, which
// are taken from the budget.
int core_engine::solve_under(const std::vector<int>& assumptions, int64_t limit, int64_t& budget, int decisions) {
    CaDiCaL::Solver& cdcl = *sat_->cdcl;
    cdcl.reserve(next_inner_);
    if (decisions >= 0) cdcl.limit("decisions", decisions);
    for (int lit : assumptions) cdcl.assume(lit);
    // The caller's assumptions hold in every call, so that every model
    // found (also while minimising a core) satisfies them.
    for (int lit : assumed_) cdcl.assume(lit);
    limit = std::min(limit, budget);
    cdcl.limit("conflicts", static_cast<int>(std::min<int64_t>(limit, INT_MAX)));
    sat_->poll.stopped = false;
    const int64_t before = sat_->conflicts.count;
    ++stats_.sat_calls;
    const int result = cdcl.solve();
    budget -= std::min(budget, sat_->conflicts.count - before);
    return result;
}

void core_engine::take_model() {
    ++stats_.models;
    std::vector<int> values(static_cast<size_t>(vars_) + 1, 0);
    for (int v = 1; v <= vars_; ++v) {
        const int iv = inner_of_[static_cast<size_t>(v)];
        values[static_cast<size_t>(v)] = iv != 0 && sat_->cdcl->val(iv) > 0 ? 1 : 0;
    }
    const int64_t cost = cost_of(values);
    // The first model counts whatever it costs: 2^63 - 1 is a cost too.
    if (best_.empty() || cost < upper_) {
        upper_ = cost;
        best_ = std::move(values);
        improved_ = true;
    }
}

void core_engine::offer(const int* values) {
    std::vector<int> copy(static_cast<size_t>(vars_) + 1, 0);
    for (int v = 1; v <= vars_; ++v) copy[static_cast<size_t>(v)] = values[v] != 0 ? 1 : 0;
    const int64_t cost = cost_of(copy);
    if (!best_.empty() && cost >= upper_) return;
    upper_ = cost;
    best_ = std::move(copy);
    harden();
}

core_status core_engine::find_model(int64_t conflicts, const int* phases) {
    if (infeasible_) return core_status::infeasible;
    int64_t budget = conflicts < 0 ? INT64_MAX : conflicts;
    CaDiCaL::Solver& cdcl = *sat_->cdcl;
    cdcl.reserve(next_inner_);
    int result = 0;
    // Guided at every call, unless the guided part of the last one was cut
    // short: then the search goes on where it was, on the SAT solver's own
    // phases, until it finds a model. Forced phases can be slow on a large
    // hard part (seconds for fewer than 1000 conflicts); guided again at
    // every turn, the search would never get past its guided part (on
    // hard-units-1000000 no model in 60 s, where going on found one).
    const bool guided = phases != nullptr && !find_cut_short_;
    sat_->poll.stopped = false;
    if (guided) {
        for (int v = 1; v <= vars_; ++v) {
            const int iv = inner_of_[static_cast<size_t>(v)];
            if (iv != 0) cdcl.phase(phases[v] ? iv : -iv);
        }
        result = solve_under({}, options_.guided_conflicts, budget);
        for (int v = 1; v <= vars_; ++v)
            if (inner_of_[static_cast<size_t>(v)] != 0) cdcl.unphase(inner_of_[static_cast<size_t>(v)]);
        find_cut_short_ = result == 0 && sat_->poll.stopped;
    }
    if (result == 0 && !sat_->poll.stopped && budget > 0) result = solve_under({}, INT64_MAX, budget);
    if (result != 0) find_cut_short_ = false;
    if (result == 10) {
        take_model();
        return core_status::improved;
    }
    if (result == 20) {
        if (!selectors_failed()) infeasible_ = true;
        return core_status::infeasible;
    }
    return sat_->poll.stopped ? core_status::interrupted : core_status::budget;
}

// Hardening keeps every assignment that costs the best known cost or less
// (the best model's, or a lower one known elsewhere): such an assignment
// violates terms of residual weight at most that cost - (the
// reformulation's bound), by the identity of the header.
void core_engine::harden() {
    const int64_t best = std::min(upper_, known_);
    if (!options_.hardening || best == INT64_MAX) return;
    const int64_t base = add_saturating(fixed_, lower_);
    if (base > best) return;
    const int64_t gap = best - base;
    for (int t : live_) {
        const size_t i = static_cast<size_t>(t);
        if (!hardened_[i] && term_weight_[i] > gap) {
            hardened_[i] = 1;
            ++stats_.hardened;
        }
    }
}

bool core_engine::at_bottom(int64_t level) const {
    for (int t : live_) {
        const size_t i = static_cast<size_t>(t);
        if (!hardened_[i] && term_weight_[i] > 0 && term_weight_[i] < level) return false;
    }
    return true;
}

// The largest weight at most the level divided by the stratification
// factor (core_options), or the least weight when none is that small.
int64_t core_engine::next_level(int64_t level) const {
    const int64_t factor = std::max<int64_t>(options_.stratification, 2);  // below 2 the level would stay
    int64_t below = 0;
    int64_t least = INT64_MAX;
    for (int t : live_) {
        const size_t i = static_cast<size_t>(t);
        const int64_t w = term_weight_[i];
        if (hardened_[i] || w == 0) continue;
        least = std::min(least, w);
        if (w <= level / factor) below = std::max(below, w);
    }
    if (below > 0) return below;
    return least == INT64_MAX ? 1 : least;
}

// Trimming, then dropping literals one by one. Each try that proves a
// smaller set unsatisfiable replaces the core by its failed assumptions; a
// try that finds a model gives an upper bound for free. True when the stop
// test ended it (the core is still a core, smaller or not).
bool core_engine::minimise_core(std::vector<int>& core_lits, int64_t& budget) {
    auto take_failed = [&](const std::vector<int>& tried) {
        std::vector<int> lits;
        for (int l : tried)
            if (sat_->cdcl->failed(l)) lits.push_back(l);
        if (lits.size() < core_lits.size())
            stats_.trimmed_literals += static_cast<int64_t>(core_lits.size() - lits.size());
        core_lits = std::move(lits);
        core_assumed_ = selectors_failed();
    };
    for (int64_t round = 0; round < options_.trim_rounds && budget > 0; ++round) {
        const std::vector<int> tried = core_lits;
        const int result = solve_under(tried, options_.trim_conflicts, budget);
        if (result != 20) return result == 0 && sat_->poll.stopped;
        take_failed(tried);
        if (core_lits.empty() || core_lits.size() == tried.size()) break;
    }
    if (core_lits.size() > static_cast<size_t>(options_.minimise_max_size)) return false;
    for (size_t k = core_lits.size(); k-- > 0 && core_lits.size() > 1 && budget > 0;) {
        if (k >= core_lits.size()) continue;
        std::vector<int> tried;
        for (size_t j = 0; j < core_lits.size(); ++j)
            if (j != k) tried.push_back(core_lits[j]);
        const int result = solve_under(tried, options_.minimise_conflicts, budget,
                                       static_cast<int>(std::min<int64_t>(options_.minimise_decisions, INT_MAX)));
        if (result == 20) {
            take_failed(tried);
        } else if (result == 10) {
            take_model();
        } else if (sat_->poll.stopped) {
            return true;
        }
    }
    return false;
}

void core_engine::take_core(const std::vector<int>& core_lits) {
    core record;
    int64_t w = INT64_MAX;
    for (int l : core_lits) {
        const int t = term_of_lit_[slot(l)];
        record.terms.push_back(t);
        w = std::min(w, term_weight_[static_cast<size_t>(t)]);
    }
    if (core_assumed_) assumption_conditional_ = true;
    record.assumed = core_assumed_;
    record.weight = w;
    lower_ = add_saturating(lower_, w);
    ++stats_.cores;

    const auto fresh_fn = [this] { return fresh(); };
    const auto clause_fn = [this](const std::vector<int>& c) { add_clause(c); };
    for (int t : record.terms) {
        const size_t i = static_cast<size_t>(t);
        term_weight_[i] -= w;
        // An output in a core: the next output of its totalizer becomes a
        // term, made now and not before (the incremental totalizer).
        const term_info info = info_[i];
        if (info.totalizer < 0) continue;
        totalizer& tot = *tots_[static_cast<size_t>(info.totalizer)];
        const int k = info.at_least;
        if (k + 1 > tot.inputs() || tot.built() > k) continue;
        tot.extend(k + 1, fresh_fn, clause_fn);
        term_info next;
        next.totalizer = info.totalizer;
        next.at_least = k + 1;
        new_term(-tot.output(k + 1), tot_weight_[static_cast<size_t>(info.totalizer)], next);
    }
    if (record.terms.size() > 1) {
        // The core says at least one member is violated; each further
        // violated member costs w again: "at least 2", "at least 3", ...
        std::vector<int> violations;
        for (int t : record.terms) violations.push_back(-term_lit_[static_cast<size_t>(t)]);
        const int id = static_cast<int>(tots_.size());
        tots_.push_back(std::make_unique<totalizer>(std::move(violations)));
        tot_terms_.push_back(record.terms);
        tot_weight_.push_back(w);
        tots_.back()->extend(2, fresh_fn, clause_fn);
        term_info first;
        first.totalizer = id;
        first.at_least = 2;
        new_term(-tots_.back()->output(2), w, first);
    }
    cores_.push_back(std::move(record));
}

core_status core_engine::solve(int64_t conflicts) {
    solved_once_ = true;
    if (infeasible_) return core_status::infeasible;
    int64_t budget = conflicts < 0 ? INT64_MAX : conflicts;
    CaDiCaL::Solver& cdcl = *sat_->cdcl;
    cdcl.reserve(next_inner_);
    for (size_t v = 1; v < phases_.size() && v < inner_of_.size(); ++v)
        if (inner_of_[v] != 0) cdcl.phase(phases_[v] ? inner_of_[v] : -inner_of_[v]);
    improved_ = false;
    for (;;) {
        if (!best_.empty() && lower_bound() >= upper_) return core_status::optimal;
        if (lower_bound() >= known_) return core_status::optimal;
        if (level_ == 0) {
            level_ = 1;
            for (int t : live_)
                if (!hardened_[static_cast<size_t>(t)]) level_ = std::max(level_, term_weight_[static_cast<size_t>(t)]);
        }
        if (budget == 0) return core_status::budget;
        std::vector<int> assumptions;
        for (int t : live_) {
            const size_t i = static_cast<size_t>(t);
            if (term_weight_[i] > 0 && (hardened_[i] || term_weight_[i] >= level_)) assumptions.push_back(term_lit_[i]);
        }
        const int result = solve_under(assumptions, INT64_MAX, budget);
        if (result == 0) return sat_->poll.stopped ? core_status::interrupted : core_status::budget;
        if (result == 10) {
            take_model();
            if (lower_bound() >= upper_) return core_status::optimal;  // take_model made best_
            const bool report = return_at_model_ && improved_;
            if (at_bottom(level_)) {
                // Every term holds: the model costs the reformulation's
                // bound, which the recount must agree with.
                throw std::logic_error("core_engine: a model violating no term costs more than the lower bound");
            }
            level_ = next_level(level_);
            harden();
            if (report) return core_status::improved;
            continue;
        }
        // The failed terms, hardened ones included: a core is then a core
        // of the formula itself, whatever the best cost, and stays one
        // when clauses come.
        std::vector<int> core_lits;
        for (int l : assumptions)
            if (cdcl.failed(l)) core_lits.push_back(l);
        core_assumed_ = selectors_failed();
        bool stopped = false;
        if (options_.minimise && !core_lits.empty()) stopped = minimise_core(core_lits, budget);
        // Minimisation may shrink the core to nothing: the SAT solver can
        // learn meanwhile that the hard clauses alone have no model (or,
        // with the caller's assumptions, none of them does).
        if (core_lits.empty()) {
            if (!core_assumed_) infeasible_ = true;
            return core_status::infeasible;
        }
        take_core(core_lits);
        harden();
        if (stopped) return core_status::interrupted;
        // A model met while minimising the core.
        if (return_at_model_ && improved_) {
            if (lower_bound() >= upper_) return core_status::optimal;
            return core_status::improved;
        }
    }
}

}  // namespace minfalse
