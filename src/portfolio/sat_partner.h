// The SAT solver beside one search of a weighted formula. The local search
// and the SAT solver take turns on the one core of the search, at its
// checkpoints: the SAT solver is asked for an assignment that satisfies the
// hard clauses at a cost below the best known, starting from the search's
// best as its phases (from the current assignment while none is feasible).
// Its model becomes the start of the search's next try; its "none below" is
// a proof that the best known is optimal, or, with no feasible assignment
// known, that the hard clauses cannot all hold.
//
// The CPU time is shared by turns: the SAT solver's turn comes when the
// local search has used, since the start, a head start plus as much time as
// the SAT solver (most weighted formulas with a feasible region the local
// search reaches at once need no SAT call before it has had a go), or a
// multiple of it. A turn lasts until an answer or the end of its slice. A
// slice that runs out doubles the next one, so that a long proof can still
// be made, and doubles the local search's multiple too, up to
// MAX_LS_PER_SAT: where the SAT solver keeps failing (a random-like
// formula, whose bounds no encoding helps with) the local search gets most
// of the time, and the SAT solver still a share it never loses. An answer
// puts the multiple back to one: each then has about half. While no
// assignment satisfies the hard clauses the multiple stays one: a hard part
// the local search cannot satisfy is the SAT solver's to satisfy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/formula.h"
#include "portfolio/channel.h"
#include "run/clock.h"
#include "run/settings.h"
#include "sat/sat_layer.h"

namespace minfalse {

class sat_layer;

enum class sat_turn_result {
    none,        // no answer within the slice (or a stop, or the budget)
    improved,    // a model of cost below the bound: take_start() holds it
    optimal,     // proved: nothing costs less than the bound
    infeasible,  // proved: no assignment satisfies the hard clauses
};

class sat_partner {
public:
    // clock: the search's; its reading now is the start of the turns.
    sat_partner(const formula& f, const run_settings& settings, group_channel& group, cpu_clock& clock);
    ~sat_partner();
    sat_partner(const sat_partner&) = delete;
    sat_partner& operator=(const sat_partner&) = delete;

    // Whether the SAT solver's turn has come at a checkpoint whose clock
    // reading was now_ticks.
    bool due(int64_t now_ticks) const {
        return !retired_ && now_ticks - start_ticks_ - sat_ticks_ >= ls_per_sat_ * sat_ticks_ + head_start_ticks_;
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

private:
    void build();

    const formula& f_;
    const run_settings& settings_;
    group_channel& group_;
    cpu_clock& clock_;
    std::unique_ptr<sat_layer> layer_;  // made at the first turn
    const int64_t start_ticks_;
    const int64_t head_start_ticks_;
    int64_t sat_ticks_ = 0;    // CPU ticks spent in turns
    int64_t slice_ticks_;      // the longest the next turn may take
    int64_t ls_per_sat_ = 1;   // the local search's time for each tick of the SAT solver's
    // The bounds below the best cannot be encoded (too many soft clauses),
    // or the SAT solver ran out of memory: the local search goes on alone.
    bool retired_ = false;
    int64_t deadline_ = 0;     // of the running turn
    // Verbose runs: a progress line about once per CPU second of a turn.
    int64_t turn_begin_ticks_ = 0;
    int64_t last_line_ticks_ = 0;
    int64_t turn_bound_ = ANY_COST;
    bool slice_ran_out_ = false;
    uint32_t polls_ = 0;
    std::vector<int> model_;
    std::vector<int> start_;
    bool start_waiting_ = false;
};

}  // namespace minfalse
