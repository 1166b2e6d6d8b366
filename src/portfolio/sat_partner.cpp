#include "portfolio/sat_partner.h"

#include <algorithm>
#include <new>

#include "run/stop.h"
#include "sat/sat_layer.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// CPU seconds, as hundredths: the first slice (the local search's head
// start before the first turn is a setting).
constexpr int64_t FIRST_SLICE_CENTISECONDS = 10;
// The SAT solver asks whether to stop far more often than the clock can
// change (a tick is 10 ms) and a clock reading is a system call: the clock
// is read at one poll in this many; the stop flags at every poll.
constexpr uint32_t POLLS_PER_CLOCK_READING = 64;
// The local search's largest multiple of the SAT solver's time.
constexpr int64_t MAX_LS_PER_SAT = 4;

int64_t ticks_of(int64_t centiseconds) { return std::max<int64_t>(1, centiseconds * cpu_ticks_per_second() / 100); }

}  // namespace

sat_partner::sat_partner(const formula& f, const run_settings& settings, group_channel& group, cpu_clock& clock)
    : f_(f),
      settings_(settings),
      group_(group),
      clock_(clock),
      start_ticks_(clock.elapsed_ticks()),
      head_start_ticks_(settings.sat_head_start > 0 ? ticks_of(settings.sat_head_start) : 0),
      slice_ticks_(ticks_of(FIRST_SLICE_CENTISECONDS)) {}

sat_partner::~sat_partner() = default;

void sat_partner::build() {
    layer_ = std::make_unique<sat_layer>();
    layer_->reserve(f_.num_vars);
    std::vector<int> lits;
    for (int c = 0; c < f_.num_clauses; ++c) {
        lits.clear();
        for (int j = 0; j < f_.clause_lit_count[c]; ++j) {
            const lit_occurrence& o = f_.clause_lit[c][j];
            int v = static_cast<int>(o.var_index);
            lits.push_back(o.is_positive ? v : -v);
        }
        int64_t weight = f_.clause_soft_weight[c];
        if (weight == HARD_CLAUSE)
            layer_->add_hard(lits.data(), static_cast<int>(lits.size()));
        else
            layer_->add_soft(lits.data(), static_cast<int>(lits.size()), weight);
    }
    if (f_.fixed_soft_cost > 0) layer_->add_soft(nullptr, 0, f_.fixed_soft_cost);
    layer_->set_stop([this, signals = group_.watches_signals()] {
        if ((signals && stop_requested()) || group_.stop()) return true;
        if (++polls_ % POLLS_PER_CLOCK_READING != 0) return false;
        const int64_t now = clock_.elapsed_ticks();
        if (settings_.verbose && now - last_line_ticks_ >= cpu_ticks_per_second()) {
            last_line_ticks_ = now;
            sat_progress_figures figures;
            figures.cpu_seconds = clock_.seconds_at_last();
            figures.turn_seconds = static_cast<double>(now - turn_begin_ticks_) / static_cast<double>(cpu_ticks_per_second());
            figures.bound = turn_bound_;
            group_.sat_progress_line(figures);
        }
        if (now < deadline_) return false;
        slice_ran_out_ = true;
        return true;
    });
}

sat_turn_result sat_partner::turn(int64_t bound, const int* phases) {
    const int64_t begin = clock_.elapsed_ticks();
    const int64_t budget_end = settings_.cpu_limit * cpu_ticks_per_second();
    deadline_ = std::min(begin + slice_ticks_, budget_end);
    turn_begin_ticks_ = begin;
    last_line_ticks_ = begin;
    turn_bound_ = bound;
    slice_ran_out_ = false;
    std::vector<int> model;
    int64_t cost = 0;
    sat_answer answer;
    {
        // The SAT solver's memory is the run's to spare, the search's is
        // not: should the SAT solver run out, the search goes on alone with
        // its best instead of the run ending there.
        out_of_memory_throws throws;
        try {
            if (layer_ == nullptr) build();  // the building counts towards the turn
            answer = layer_->solve_below(bound, phases, model, cost);
        } catch (const std::bad_alloc&) {
            // A SAT solver whose allocation failed halfway may be half made:
            // it is left as it stands rather than taken apart.
            (void)layer_.release();
            retired_ = true;
            sat_ticks_ += clock_.elapsed_ticks() - begin;
            return sat_turn_result::none;
        }
    }
    const int64_t end = clock_.elapsed_ticks();
    sat_ticks_ += end - begin;
    if (answer != sat_answer::interrupted) ls_per_sat_ = 1;
    switch (answer) {
        case sat_answer::found: {
            // The layer knows the variables of its clauses; one that occurs
            // in none keeps the value of the phases.
            start_.assign(static_cast<size_t>(std::max(f_.num_vars, 0)) + 1, 0);
            for (int v = 1; v <= f_.num_vars; ++v) {
                size_t i = static_cast<size_t>(v);
                start_[i] = i < model.size() ? model[i] : (phases[v] != 0 ? 1 : 0);
            }
            start_waiting_ = true;
            return sat_turn_result::improved;
        }
        case sat_answer::none_below:
            return bound == ANY_COST ? sat_turn_result::infeasible : sat_turn_result::optimal;
        case sat_answer::undecided:
            retired_ = true;
            break;
        case sat_answer::interrupted:
            // A slice that ran out doubles: the next turn comes after as
            // much local search as the SAT solver has had.
            // While no assignment satisfies the hard clauses the two keep
            // even shares: a structured hard part is the SAT solver's to
            // satisfy, and the local search cannot improve on nothing.
            if (slice_ran_out_ && end < budget_end) {
                slice_ticks_ *= 2;
                if (bound != ANY_COST) ls_per_sat_ = std::min(ls_per_sat_ * 2, MAX_LS_PER_SAT);
            }
            break;
    }
    return sat_turn_result::none;
}

}  // namespace minfalse
