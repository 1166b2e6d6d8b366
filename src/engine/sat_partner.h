// The SAT solver beside one search of a weighted formula (or of a CNF
// formula run with --sat, every clause a soft clause of weight 1). The local
// search and the SAT solver take turns on the one core of the search, at
// its checkpoints. The SAT side has one of two roles:
//
//   cores        lower bounds from unsatisfiable cores (core_engine.h): the
//                search's best is offered as the upper bound (it hardens
//                soft clauses), every model found on the way that costs
//                less is handed to the search, and the lower bound is
//                reported; when it meets the best known cost, that cost is
//                proved optimal.
//   below_best   "an assignment satisfying the hard clauses at a cost below
//                the best known" (sat_layer.h), the search's best as its
//                phases: a model improves the best, "none below" proves it.
//
// Either way, while the search has no feasible assignment the SAT solver is
// asked for any, from the search's current assignment as its phases; a
// model becomes the start of the search's next try; a proof that the hard
// clauses cannot all hold ends the run.
//
// Who runs when, and for how long, is the schedule's (schedule/schedule.h):
// the turns are counted in work, the SAT solver's in the polls of its stop
// test, so that they fall at the same points of the search on any machine.
// A turn lasts until an answer, a model, or the end of its slice; the
// clock only ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core_engine.h"
#include "engine/sat_layer.h"
#include "formula/formula.h"
#include "run/budget.h"
#include "run/clock.h"
#include "run/report.h"
#include "run/settings.h"
#include "schedule/schedule.h"

namespace minfalse {

// The SAT sides' options from a run's tunables.
core_options core_options_of(const tunables& t);
layer_options layer_options_of(const tunables& t);

// What the partner needs of the search it works beside, besides the run's
// budget: where a verbose run's progress lines go during a long turn.
class partner_host {
public:
    virtual void sat_progress_line(const sat_progress_figures&) {}

protected:
    ~partner_host() = default;
};

// An engine that outlives the run (a library's solver, whose formula grows
// between solves): the cores' role uses it, already loaded with the formula
// (the assumptions of the solve set) and keeping what it learnt, instead of
// a new one. failed: it ran out of memory in a turn, perhaps half made, and
// must not be used again.
struct kept_engine {
    core_engine* engine = nullptr;
    bool failed = false;
};

enum class sat_turn_result {
    none,        // no answer within the slice (or a stop, or the budget)
    improved,    // a model of cost below the bound: take_start() holds it
    optimal,     // proved: nothing costs less than the bound
    infeasible,  // proved: no assignment satisfies the hard clauses
};

class sat_partner {
public:
    // budget: the run's; a turn ends on its stops and its CPU time, besides
    // its work. The role, the turns' figures and the SAT sides' options come
    // from settings.tune. kept: the engine of the cores' role, or null for a
    // new one from the formula.
    sat_partner(const formula& f, const run_settings& settings, partner_host& host, run_budget& budget,
                kept_engine* kept = nullptr);
    ~sat_partner();
    sat_partner(const sat_partner&) = delete;
    sat_partner& operator=(const sat_partner&) = delete;

    // Whether the SAT solver's turn has come at a checkpoint after
    // walk_flips flips of the search since the start.
    bool due(uint64_t walk_flips) const {
        if (proof_waiting_) return true;
        return !retired_ && schedule_.sat_due(walk_flips);
    }

    // One turn: an assignment below bound (ANY_COST: any that satisfies
    // the hard clauses), phases the values tried first (entry v for
    // variable v). Ends early on a stop signal, a stop of the group, the
    // end of the slice or of the CPU budget.
    sat_turn_result turn(int64_t bound, const int* phases);

    // The model of the last improved turn, once: entry v for variable v of
    // the formula; null when there is none waiting.
    bool has_start() const { return start_waiting_; }
    const int* take_start() {
        start_waiting_ = false;
        return start_.data();
    }

    // The best lower bound on the cost proved so far (the cores' role; -1
    // for none), whatever became of the turns since.
    int64_t lower_bound() const { return lower_bound_; }
    // What it did so far, for the closing block.
    const sat_figures& figures();

    // The memory of the SAT side: the most its turns added to the process's
    // address space (the engine's own records apart), and whether the
    // budget stopped it.
    struct memory_use {
        uint64_t sat = 0;
        uint64_t engine = 0;
        bool stopped = false;
    };
    const memory_use& memory() const { return memory_; }
    // Frees the SAT side for good, the search going on alone: memory ran
    // short (an allocation failed outside it, or the budget is near).
    void stop_for_memory();

private:
    void build();
    std::function<bool()> stop_test();
    sat_turn_result cores_turn(int64_t bound, const int* phases, bool& answered);
    sat_turn_result below_best_turn(int64_t bound, const int* phases, bool& answered);
    void hand_over(const std::vector<int>& model, const int* phases, int64_t cost);
    // The process's memory is at or above the budget's stop mark.
    bool over_stop_mark() const;
    std::function<bool()> over_budget() const;
    void measure_memory();

    const formula& f_;
    const run_settings& settings_;
    sat_role role_;  // the settings', until the cores stall
    partner_host& host_;
    run_budget& budget_;
    kept_engine* kept_;
    cpu_clock& clock_;
    std::unique_ptr<sat_layer> layer_;  // made at the first turn (below_best)
    // The cores' engine: made at the first turn, or the kept one.
    std::unique_ptr<core_engine> owned_engine_;
    core_engine* engine_ = nullptr;
    int64_t lower_bound_ = -1;
    sat_figures figures_;
    // The cores proved the optimum and handed over its model: the next
    // checkpoint's turn, at once, makes the claim once the search has
    // started from it.
    bool proof_waiting_ = false;
    turn_schedule schedule_;
    work_limit work_;          // of the running turn
    int64_t sat_ticks_ = 0;    // CPU ticks spent in turns (reported, never decides)
    int64_t turns_ = 0;
    // The best cost when the last turn ended (the bound it was given, or
    // the cost of the model it handed over): a lower bound at the next turn
    // is the local search's progress.
    int64_t best_after_turn_ = ANY_COST;
    int64_t handed_cost_ = 0;
    // The bounds below the best cannot be encoded (too many soft clauses),
    // or the SAT solver ran out of memory: the local search goes on alone.
    bool retired_ = false;
    // Verbose runs: a progress line about once per CPU second of a turn.
    int64_t turn_begin_ticks_ = 0;
    int64_t last_line_ticks_ = 0;
    int64_t turn_bound_ = ANY_COST;
    bool slice_ran_out_ = false;
    std::vector<int> model_;
    std::vector<int> start_;
    bool start_waiting_ = false;
    // The budget's stop mark in bytes (0: no budget), the address space
    // before the SAT side was built, and a turn cut short at the mark.
    uint64_t stop_mark_ = 0;
    uint64_t before_sat_ = 0;
    bool memory_over_ = false;
    memory_use memory_;
};

}  // namespace minfalse
