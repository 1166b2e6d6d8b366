// Lower bounds from unsatisfiable cores, and the optimum when they meet the
// best model: the core-guided side of the MaxSAT engine. It keeps one CDCL
// solver (CaDiCaL) and an objective of weighted literals over it, and
// reformulates the objective core by core with soft cardinality constraints
// (OLL: Andres, Kaufmann, Matheis and Schaub 2012; Morgado, Dodaro and
// Marques-Silva 2014). Its state outlives a solve: clauses may be added
// between solves and a solve that ran out of budget goes on where it was.
//
// The objective. Each soft clause has a literal that holds where the clause
// is satisfied: the negation of a relaxation variable r (with the hard
// clause "clause or r") or, for a unit soft clause, its own literal. Every
// objective term is such a literal with a residual weight; a solve assumes
// the terms. A core (terms that cannot all hold) of least weight w raises
// the lower bound by w, takes w from each member, and adds a totalizer over
// the members' violations whose output "at least 2 violated" becomes a
// term of weight w; when that output is in a core in its turn, output 3
// becomes a term, and so on. Throughout, for every assignment x of the
// hard clauses, cost(x) = lower bound + the residual weights of the terms x
// violates (outputs not yet made included), so the bound is always sound.
//
// Stratification: a solve first assumes only the terms at or above a weight
// level. The first level is the largest weight; when the assumed terms can
// all hold (a model), the level falls to the largest weight at most half of
// it (core_options::stratification; or to the bottom, when no weight is that
// small), so that each level takes in about one binary order of weights
// more. A model at the bottom level violates no term and costs exactly the
// lower bound.
//
// Hardening: a term whose residual weight exceeds (best cost - lower bound)
// cannot be violated by an assignment that costs the best or less, so from
// then on it is always assumed. It is only a choice of what to assume: a
// core that contains hardened terms is taken with them, as any core, so
// every core is a core of the formula itself and no bound rests on the
// best cost.
//
// Changes between solves. A hard clause only removes assignments and a
// soft clause (or a heavier soft clause) only adds cost: the cores stay
// cores and the bound holds; hardening is made again from the new best
// cost (the best model is recounted, and dropped if it now breaks a hard
// clause). A lighter soft clause and new assumptions after cores that
// needed the old ones are what the reformulation cannot follow: the
// objective then starts again from the soft clauses as they are, on the
// same SAT solver (its clauses and what it learnt hold whatever the
// objective), keeping as its floor the part of the bound that still holds
// (for a lighter clause, the bound less the weight taken off).
//
// Nothing here prints, reads a clock or looks at a signal: a conflict budget
// and a stop test given by the caller bound a solve.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/totalizer.h"

namespace minfalse {

enum class core_status {
    optimal,      // lower bound == upper bound: best_model() is an optimum
    infeasible,   // the hard clauses alone are unsatisfiable
    interrupted,  // the stop test said so
    budget,       // the conflict budget of the call ran out
    improved,     // a better model was found (when asked to return at one)
};

// The engine's constants: the defaults are its own, a run's tunables
// (run/tunables.h) may change them before the first solve.
struct core_options {
    // Trimming solves again under a new core alone while it shrinks, at most
    // trim_rounds times; minimisation then tries to drop each literal of a
    // core of at most minimise_max_size literals. Each try is bounded in
    // conflicts; a try that runs out keeps its literal: the core is a core
    // whatever the tries decide.
    int64_t trim_rounds = 3;
    int64_t trim_conflicts = 1000;
    int64_t minimise_max_size = 48;
    int64_t minimise_conflicts = 100;
    // A try that keeps its literal usually ends in a model, which decides
    // every variable: on a formula of 100000 variables that took 3 of the
    // 3.4 s of a proof, and most of the time of cores in every run. So each
    // try also stops after this many decisions (and keeps its literal):
    // the same cores there in 1.0 s, the lower bound on hard-units-100000
    // in 10 s from 355 to 3230, small formulas as before (bench/RESULTS.md).
    int64_t minimise_decisions = 1000;
    // find_model's phases decide every variable of the SAT solver and turn
    // its own phase saving off: near a hard part they do not fit, it would
    // thrash. So they guide this many conflicts, the SAT solver's own
    // phases the rest.
    int64_t guided_conflicts = 1000;
    // Each stratification level is the largest weight at most the last one
    // divided by this (2 or more, so that the level always falls). 2 proves
    // satellite02ac in 0.6 s where 10 took 5 s, and a timetabling formula
    // with weights 10, 5, 2, 1 in 2.4 s where 10 (its second level at 1,
    // everything at once) proved nothing in 20 s (bench/RESULTS.md).
    int64_t stratification = 2;
    bool minimise = true;   // trimming and minimisation of each core
    bool hardening = true;

    bool operator==(const core_options&) const = default;
};

class core_engine {
public:
    // An objective term: the original soft clause whose satisfaction it is,
    // or the output "at least `at_least` of totalizer `totalizer`'s inputs
    // are violated" (a term holds where that output is false). The inputs
    // of totalizer t are the violations of the terms totalizer_terms(t).
    struct term_info {
        int soft = -1;       // index of the soft clause (order of add_soft), or -1
        int totalizer = -1;  // or the totalizer and its output
        int at_least = 0;
    };
    // A core as taken: terms that cannot all hold beside the hard clauses
    // (and the caller's assumptions, when `assumed`).
    struct core {
        std::vector<int> terms;
        bool assumed = false;  // it also needed the caller's assumptions
        int64_t weight = 0;  // the lower bound rose by this
    };
    struct statistics {
        int64_t cores = 0;
        int64_t sat_calls = 0;
        int64_t models = 0;
        int64_t hardened = 0;
        int64_t trimmed_literals = 0;   // dropped from cores by trimming and minimisation
        int64_t resets = 0;             // starts of the objective again (lighter clauses, new assumptions)
    };

    core_engine();
    ~core_engine();
    core_engine(const core_engine&) = delete;
    core_engine& operator=(const core_engine&) = delete;

    // The largest variable of the formula, when known before its clauses:
    // the SAT solver makes its tables at their full size at once instead
    // of growing them clause by clause, which leaves them larger.
    void reserve(int vars, size_t softs = 0, size_t soft_literals = 0);
    // DIMACS literals, variables 1 and up; before or between solves.
    void add_hard(const int* lits, int n);
    // weight 1 to 2^63 - 1. An empty soft clause is a fixed cost, part of
    // every bound.
    void add_soft(const int* lits, int n, int64_t weight);
    // A new weight for soft clause `soft` (the order of add_soft), 0 to
    // 2^63 - 1; 0 withdraws it (it may come back with another weight).
    void set_weight(int soft, int64_t weight);
    int64_t weight(int soft) const { return soft_weight_[static_cast<size_t>(soft)]; }
    int softs() const { return static_cast<int>(soft_weight_.size()); }

    // Literals (DIMACS) that hold in the next solves, until other ones are
    // set (an empty list: none). Models, the best one and the bounds are
    // then those of the formula with these literals as unit clauses, and
    // infeasible means infeasible under them. Cores that needed them raise
    // the lower bound only while they are the same: new assumptions then
    // start the objective again (see above), keeping the floor.
    void set_assumptions(const std::vector<int>& lits);

    // Polled while the SAT solver runs; true ends solve() with interrupted.
    void set_stop(std::function<bool()> stop);
    // The value the SAT solver tries first for each variable (entry v for
    // variable v, 0 or 1, for v = 1..vars), from the next solve on; they
    // stay its first choice until other phases are set.
    void set_phases(const int* phases, int vars);
    // solve() returns improved as soon as a model lowers the upper bound,
    // so that the caller can use it at once (off by default: solve() goes
    // on to the optimum).
    void set_return_at_model(bool on) { return_at_model_ = on; }
    // An assignment from elsewhere (entry v for variable v, 0 or 1, v =
    // 1..vars(); the caller vouches that it satisfies the hard clauses):
    // it becomes the best model when it costs less. A better upper bound
    // hardens more terms and may end a solve at once.
    void offer(const int* values);
    // A cost that some assignment elsewhere is known to have (a group's
    // best, found by another search): hardening then keeps only what costs
    // that or less, and solve() returns optimal once the lower bound
    // reaches it, with no model of that cost of its own (best_model() may
    // cost more). INT64_MAX: none. The bound rests on cores alone whatever
    // is known.
    void set_known_cost(int64_t cost) {
        known_ = cost;
        harden();
    }
    // Before the first solve.
    void set_options(const core_options& options) { options_ = options; }
    const core_options& options() const { return options_; }
    // Core trimming and minimisation (on by default), each try bounded in
    // conflicts.
    void set_minimise(bool on) { options_.minimise = on; }
    // Hardening (on by default).
    void set_hardening(bool on) { options_.hardening = on; }

    // Runs until optimal or infeasible, or until conflicts (summed over the
    // SAT solver's calls, core minimisation included; negative: no limit)
    // run out, or the stop test. Whatever the answer, the bounds so far hold
    // and the next call goes on from the relaxations made so far.
    core_status solve(int64_t conflicts);
    // Any assignment of the hard clauses, no cost asked: the phases (as
    // set_phases) guide the first guided_conflicts conflicts (core_options),
    // the SAT solver's own phases the rest. improved (a model, best_model()
    // set when it is the first or cheaper), infeasible, interrupted or
    // budget.
    core_status find_model(int64_t conflicts, const int* phases);

    int64_t lower_bound() const;
    // The best model's cost; INT64_MAX until a model is found (best_model()
    // empty), and also a cost a model can have.
    int64_t upper_bound() const { return upper_; }
    // Entry v for variable v (0 or 1), v = 1..vars(); empty until a model.
    const std::vector<int>& best_model() const { return best_; }
    int vars() const { return vars_; }
    // The cost of an assignment (entry v for variable v) on the soft
    // clauses, saturating at INT64_MAX; the hard clauses are not looked at.
    int64_t cost_of(const std::vector<int>& values) const;
    // The bytes of the engine's own records (the soft clauses, the terms,
    // the totalizers' inputs, the cores), not the SAT solver's.
    size_t own_bytes() const;

    const std::vector<core>& cores() const { return cores_; }
    const term_info& term(int id) const { return info_[static_cast<size_t>(id)]; }
    int terms() const { return static_cast<int>(info_.size()); }
    const std::vector<int>& totalizer_terms(int t) const { return tot_terms_[static_cast<size_t>(t)]; }
    // The terms hardened now (released when the formula changes).
    std::vector<int> hardened_terms() const;
    const statistics& stats() const { return stats_; }

private:
    struct impl;
    std::unique_ptr<impl> sat_;
    void reset_objective();
    int relaxation(size_t soft);
    void recount_best();
    void select(const std::vector<int>& lits);
    bool selectors_failed() const;
    int fresh();
    int inner(int ext);  // the SAT solver's variable of a formula variable
    void add_clause(const std::vector<int>& lits);
    int new_term(int lit, int64_t weight, term_info info);
    void relax_soft(size_t i);
    void formula_changed();
    int solve_under(const std::vector<int>& assumptions, int64_t limit, int64_t& budget, int decisions = -1);
    void take_model();
    bool minimise_core(std::vector<int>& core_lits, int64_t& budget);
    void take_core(const std::vector<int>& core_lits);
    void harden();
    int64_t next_level(int64_t level) const;
    bool at_bottom(int64_t level) const;

    // The soft clauses as given (outer literals), for recounts and the
    // objective's starts; each one's term literal once made (0: not yet).
    // While every soft clause has one literal (most large weighted
    // formulas: unit soft clauses beside the hard ones), clause i is
    // literal i and soft_start_ stays empty: its 8 bytes a clause were 8 MB
    // of the engine's 67 MB on a million unit soft clauses. The first
    // other clause makes it (soft_begin, soft_end read either).
    std::vector<int> soft_lits_;
    std::vector<size_t> soft_start_;
    size_t soft_begin(size_t i) const { return soft_start_.empty() ? i : soft_start_[i]; }
    size_t soft_end(size_t i) const { return soft_start_.empty() ? i + 1 : soft_start_[i + 1]; }
    size_t softs_expected_ = 0;  // reserve()'s count, for soft_start_ when it is made
    std::vector<int64_t> soft_weight_;
    std::vector<int> soft_term_;
    int64_t fixed_ = 0;         // empty soft clauses
    int vars_ = 0;
    std::vector<int> inner_of_;  // outer variable -> inner variable (0: not yet)
    int next_inner_ = 0;

    // The objective: term id -> literal (holds where the term holds),
    // residual weight, description; live terms are those of this SAT solver.
    std::vector<int> term_lit_;
    std::vector<int64_t> term_weight_;
    std::vector<term_info> info_;
    std::vector<char> hardened_;
    std::vector<int> live_;           // term ids of the current SAT solver
    std::vector<int> term_of_lit_;    // indexed by inner variable * 2 + sign
    std::vector<std::unique_ptr<totalizer>> tots_;
    std::vector<std::vector<int>> tot_terms_;
    std::vector<int64_t> tot_weight_;

    int64_t lower_ = 0;  // from cores of this SAT solver, empty soft clauses excluded
    int64_t floor_ = 0;  // a bound kept from before the objective started again
    int64_t upper_ = INT64_MAX;
    int64_t known_ = INT64_MAX;  // set_known_cost
    std::vector<int> best_;
    int64_t level_ = 0;  // 0: to be chosen
    bool infeasible_ = false;
    bool solved_once_ = false;
    core_options options_;
    bool return_at_model_ = false;
    // The caller's assumptions: as given, and the SAT solver's selectors
    // for them; a selector per inner literal.
    std::vector<int> assumed_outer_;
    std::vector<int> assumed_;
    std::unordered_map<int, int> selector_of_;
    bool assumption_conditional_ = false;  // a core of this objective needed them
    bool core_assumed_ = false;            // the core being taken needs them
    bool improved_ = false;  // take_model lowered upper_ since the flag was cleared
    bool find_cut_short_ = false;  // find_model's last guided part was stopped: the next one is not guided
    std::vector<int> phases_;
    std::vector<core> cores_;
    statistics stats_;
};

}  // namespace minfalse
