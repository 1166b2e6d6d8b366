#include "schedule/schedule.h"

#include <algorithm>

namespace minfalse {

namespace {

// A thousand flips, the unit of the head start and of the first slice.
constexpr int64_t KILO = 1000;

int64_t polls_of_work(int64_t work, const tunables& t) { return std::max<int64_t>(1, work / t.sat_poll_work); }

}  // namespace

bool search_has_sat(const run_settings& settings, bool weighted, int index) {
    return index <= 1 && settings.sat && (weighted || settings.cnf_sat);
}

sat_role search_role(const run_settings& settings, int index) {
    if (index != 1) return settings.role();
    return settings.role() == sat_role::cores ? sat_role::below_best : sat_role::cores;
}

int64_t library_slice_polls(const tunables& t) { return polls_of_work(t.sat_library_slice * KILO, t); }

turn_schedule::turn_schedule(const tunables& t)
    : t_(t),
      head_start_(t.sat_head_start * KILO),
      slice_(t.sat_first_slice * KILO),
      walk_quarters_(t.sat_share_even) {}

int64_t turn_schedule::slice_polls() const { return polls_of_work(slice_, t_); }

void turn_schedule::loaded(int64_t literals) {
    sat_work_ += literals / t_.sat_load_literals * t_.sat_poll_work;
}

void turn_schedule::turn_ended(const turn_report& r) {
    sat_work_ += r.polls * t_.sat_poll_work;
    if (r.cores) stalled_ = r.feasible && !r.answered && r.ran_out ? stalled_ + 1 : 0;
    // A slice that ran out with nothing to show doubles, so that a long
    // proof can still be made. (Far below overflow: a slice of 2^62 flips'
    // worth is never reached, but the doubling stops there.)
    if (!r.answered && r.ran_out && slice_ < (int64_t{1} << 61)) slice_ *= 2;
    // The shares follow who made progress since the last turn: the walk (a
    // best below the one the last turn ended with) or the SAT solver (an
    // answer, a model, a higher lower bound). The one that did gets twice
    // the other's share, down to sat-share-min or up to sat-share-max
    // quarters of walk per unit of SAT work; when both or neither did, the
    // shares stay. A walk stuck at the optimum leaves the SAT solver most of
    // the work for the proof; a SAT solver that never settles a question (a
    // random-like formula) leaves the walk most of it. While nothing
    // satisfies the hard clauses, the SAT solver has the first model's
    // share.
    if (!r.feasible) {
        walk_quarters_ = r.answered ? t_.sat_share_even : t_.sat_share_infeasible;
    } else {
        if (!last_feasible_) walk_quarters_ = t_.sat_share_even;
        if (r.answered && !r.walk_improved)
            walk_quarters_ = std::max(walk_quarters_ / 2, t_.sat_share_min);
        else if (!r.answered && r.walk_improved)
            walk_quarters_ = std::min(walk_quarters_ * 2, t_.sat_share_max);
    }
    last_feasible_ = r.feasible;
}

}  // namespace minfalse
