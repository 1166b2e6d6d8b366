#include "engine/sat_partner.h"

#include <algorithm>
#include <new>

#include "engine/core_engine.h"
#include "engine/load.h"
#include "engine/sat_layer.h"
#include "run/memory_budget.h"
#include "run/stop.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// The SAT solver asks whether to stop far more often than the clock can
// change (a tick is 10 ms) and a clock reading is a system call: the clock
// (the run's CPU limit, verbose lines) is read at one poll in this many;
// the stop flags and the turn's work at every poll.
constexpr uint32_t POLLS_PER_CLOCK_READING = 64;

}  // namespace

core_options core_options_of(const tunables& t) {
    core_options o;
    o.trim_rounds = t.core_trim_rounds;
    o.trim_conflicts = t.core_trim_conflicts;
    o.minimise_max_size = t.core_minimise_size;
    o.minimise_conflicts = t.core_minimise_conflicts;
    o.minimise_decisions = t.core_minimise_decisions;
    o.guided_conflicts = t.core_guided_conflicts;
    o.stratification = t.core_stratify;
    o.minimise = t.core_minimise != 0;
    o.hardening = t.core_hardening != 0;
    return o;
}

layer_options layer_options_of(const tunables& t) {
    layer_options o;
    o.coarse_sum = t.below_coarse_sum;
    o.refine_bits = t.below_refine_bits;
    o.guided_conflicts = t.below_guided_conflicts;
    return o;
}

sat_partner::sat_partner(const formula& f, const run_settings& settings, partner_host& host, run_budget& budget,
                         kept_engine* kept)
    : f_(f),
      settings_(settings),
      role_(settings.role()),
      host_(host),
      budget_(budget),
      kept_(kept),
      clock_(budget.clock()),
      schedule_(settings.tune) {
    figures_.role = static_cast<int32_t>(settings.role());
    if (settings.memory_budget != 0) {
        stop_mark_ = settings.memory_budget / 100 * static_cast<uint64_t>(settings.tune.memory_stop);
    }
}

bool sat_partner::over_stop_mark() const {
    return stop_mark_ != 0 && budget_reading(settings_.memory_budget_address_space) >= stop_mark_;
}

// What the SAT side holds now beyond what the process held before it.
void sat_partner::measure_memory() {
    if (layer_ == nullptr && engine_ == nullptr) return;
    const uint64_t now = address_space_bytes();
    if (now > before_sat_) memory_.sat = std::max(memory_.sat, now - before_sat_);
    const uint64_t own = engine_ != nullptr ? engine_->own_bytes() : layer_->own_bytes();
    memory_.engine = std::max(memory_.engine, std::min(own, memory_.sat));
}

void sat_partner::stop_for_memory() {
    if (retired_ && layer_ == nullptr && owned_engine_ == nullptr) return;
    measure_memory();
    if (engine_ != nullptr) figures_.cores = static_cast<uint64_t>(engine_->stats().cores);
    // A library's kept engine is its caller's: it stays, unused by this run.
    layer_.reset();
    owned_engine_.reset();
    engine_ = nullptr;
    retired_ = true;
    proof_waiting_ = false;
    start_waiting_ = false;
    memory_.stopped = true;
}

const sat_figures& sat_partner::figures() {
    figures_.turns = static_cast<uint64_t>(turns_);
    figures_.seconds = static_cast<double>(sat_ticks_) / static_cast<double>(cpu_ticks_per_second());
    if (engine_ != nullptr) figures_.cores = static_cast<uint64_t>(engine_->stats().cores);
    return figures_;
}

sat_partner::~sat_partner() {
    // A kept engine outlives the partner: its stop test must not call it,
    // and the costs this run knew are not the next solve's.
    if (engine_ != nullptr && owned_engine_ == nullptr) {
        engine_->set_stop({});
        engine_->set_known_cost(INT64_MAX);
    }
}

// Polled by the SAT solver: the run's stops, the end of the turn's work
// (or of the run's CPU time); and, in verbose runs, a progress line about
// once a second.
std::function<bool()> sat_partner::stop_test() {
    return [this] {
        if (budget_.stop_asked()) return true;
        if (work_.spent()) {
            slice_ran_out_ = true;
            return true;
        }
        if (work_.polls % POLLS_PER_CLOCK_READING != 0) return false;
        if (over_stop_mark()) {
            memory_over_ = true;
            return true;
        }
        const int64_t now = clock_.elapsed_ticks();
        if (settings_.verbose && now - last_line_ticks_ >= cpu_ticks_per_second()) {
            last_line_ticks_ = now;
            sat_progress_figures figures;
            figures.cpu_seconds = clock_.seconds_at_last();
            figures.turn_seconds = static_cast<double>(now - turn_begin_ticks_) / static_cast<double>(cpu_ticks_per_second());
            figures.bound = turn_bound_;
            figures.cores = engine_ != nullptr;
            figures.lower_bound = engine_ != nullptr ? engine_->lower_bound() : -1;
            host_.sat_progress_line(figures);
        }
        return now >= budget_.tick_limit();
    };
}

std::function<bool()> sat_partner::over_budget() const {
    return [this] { return over_stop_mark(); };
}

void sat_partner::build() {
    if (role_ == sat_role::cores) {
        engine_ = kept_ != nullptr && !kept_->failed ? kept_->engine : nullptr;
        if (engine_ == nullptr) {
            owned_engine_ = std::make_unique<core_engine>();
            engine_ = owned_engine_.get();
            schedule_.loaded(static_cast<int64_t>(load_formula(f_, *engine_, over_budget())));
        }
        engine_->set_options(core_options_of(settings_.tune));
        engine_->set_return_at_model(true);
        engine_->set_stop(stop_test());
    } else {
        layer_ = std::make_unique<sat_layer>();
        layer_->set_options(layer_options_of(settings_.tune));
        schedule_.loaded(static_cast<int64_t>(load_formula(f_, *layer_, over_budget())));
        layer_->set_stop(stop_test());
    }
}

// A model of the SAT side becomes the start of the search's next try. The
// SAT side knows the variables of its clauses; one that occurs in none
// keeps the value of the phases.
void sat_partner::hand_over(const std::vector<int>& model, const int* phases, int64_t cost) {
    handed_cost_ = cost;
    ++figures_.models;
    start_.assign(static_cast<size_t>(std::max(f_.num_vars, 0)) + 1, 0);
    for (int v = 1; v <= f_.num_vars; ++v) {
        size_t i = static_cast<size_t>(v);
        start_[i] = i < model.size() ? model[i] : (phases[v] != 0 ? 1 : 0);
    }
    start_waiting_ = true;
}

// The search's best (the phases, of cost bound or more, when there is a
// bound) is the engine's upper bound; the engine runs until its slice ends,
// it finds a cheaper model, or the bounds meet.
sat_turn_result sat_partner::cores_turn(int64_t bound, const int* phases, bool& answered) {
    core_engine& e = *engine_;
    core_status status;
    if (bound == ANY_COST) {
        status = e.find_model(-1, phases);
    } else {
        // The phases are the search's best; the bound may be lower, found
        // by another search of the group: the cores harden against it.
        e.offer(phases);
        e.set_known_cost(bound);
        status = e.solve(-1);
    }
    const int64_t lb = e.lower_bound();
    // A higher lower bound is progress as much as an answer.
    answered = status != core_status::interrupted && status != core_status::budget;
    if (status != core_status::infeasible && lb > lower_bound_) {
        if (lower_bound_ >= 0) answered = true;
        // The first reading counts as a rise only above nothing at all.
        if (lower_bound_ >= 0 || lb > 0) figures_.rise(lb, clock_.elapsed_seconds());
        lower_bound_ = lb;
    }
    switch (status) {
        case core_status::infeasible:
            return sat_turn_result::infeasible;
        case core_status::optimal:
        case core_status::improved:
            if (bound == ANY_COST || e.upper_bound() < bound) {
                hand_over(e.best_model(), phases, e.upper_bound());
                // The model is the optimum: claimed at the next checkpoint,
                // once the search's best is this model.
                proof_waiting_ = status == core_status::optimal;
                return sat_turn_result::improved;
            }
            break;
        case core_status::interrupted:
        case core_status::budget:
            break;
    }
    if (bound != ANY_COST && lb >= bound) return sat_turn_result::optimal;
    return sat_turn_result::none;
}

sat_turn_result sat_partner::below_best_turn(int64_t bound, const int* phases, bool& answered) {
    std::vector<int> model;
    int64_t cost = 0;
    const sat_answer answer = layer_->solve_below(bound, phases, model, cost);
    answered = answer != sat_answer::interrupted;
    switch (answer) {
        case sat_answer::found:
            hand_over(model, phases, cost);
            return sat_turn_result::improved;
        case sat_answer::none_below:
            return bound == ANY_COST ? sat_turn_result::infeasible : sat_turn_result::optimal;
        case sat_answer::undecided:
            retired_ = true;
            break;
        case sat_answer::interrupted:
            break;
    }
    return sat_turn_result::none;
}

sat_turn_result sat_partner::turn(int64_t bound, const int* phases) {
    // Near the budget the SAT side gives way before its turn, never the
    // search: what it holds is freed, and the search goes on alone.
    if (!retired_ && over_stop_mark()) {
        stop_for_memory();
        return sat_turn_result::none;
    }
    proof_waiting_ = false;
    const bool search_improved = bound != ANY_COST && turns_ > 0 && (best_after_turn_ == ANY_COST || bound < best_after_turn_);
    ++turns_;
    const int64_t begin = clock_.elapsed_ticks();
    work_ = {0, schedule_.slice_polls()};
    turn_begin_ticks_ = begin;
    last_line_ticks_ = begin;
    turn_bound_ = bound;
    slice_ran_out_ = false;
    sat_turn_result result = sat_turn_result::none;
    bool answered = false;
    {
        // The SAT solver's memory is the run's to spare, the search's is
        // not: should the SAT solver run out, the search goes on alone with
        // its best instead of the run ending there.
        out_of_memory_throws throws;
        try {
            if (layer_ == nullptr && engine_ == nullptr) {
                before_sat_ = address_space_bytes();
                build();  // the building counts towards the turn
            }
            if (engine_ != nullptr)
                result = cores_turn(bound, phases, answered);
            else
                result = below_best_turn(bound, phases, answered);
        } catch (const load_cut&) {
            // The budget's stop mark came while the formula went in: the
            // SAT side is whole, between two clauses, and is freed.
            stop_for_memory();
            sat_ticks_ += clock_.elapsed_ticks() - begin;
            return sat_turn_result::none;
        } catch (const std::bad_alloc&) {
            measure_memory();
            // A SAT solver whose allocation failed halfway may be half made:
            // it is left as it stands rather than taken apart.
            if (engine_ != nullptr && owned_engine_ == nullptr && kept_ != nullptr) kept_->failed = true;
            keep_half_made(layer_.release());
            keep_half_made(owned_engine_.release());
            engine_ = nullptr;
            retired_ = true;
            proof_waiting_ = false;
            start_waiting_ = false;
            sat_ticks_ += clock_.elapsed_ticks() - begin;
            return sat_turn_result::none;
        }
    }
    sat_ticks_ += clock_.elapsed_ticks() - begin;
    measure_memory();
    if (memory_over_) {
        // Cut short at the stop mark. A model handed over stays the start
        // of the next try; a proof still to be claimed goes with the engine.
        memory_over_ = false;
        const bool model = start_waiting_;
        stop_for_memory();
        start_waiting_ = model;
        return model ? sat_turn_result::improved : result;
    }
    turn_schedule::turn_report report;
    report.polls = work_.polls;
    report.cores = engine_ != nullptr;
    report.feasible = bound != ANY_COST;
    report.answered = answered || result != sat_turn_result::none;
    report.ran_out = slice_ran_out_;
    report.walk_improved = search_improved;
    schedule_.turn_ended(report);
    figures_.work += work_.polls;
    // Stalled cores give way to the questions below the best; the engine's
    // memory goes back before the other SAT solver is made. A library's
    // kept engine stays: its cores serve the next solves.
    if (owned_engine_ != nullptr && schedule_.cores_stalled() && result == sat_turn_result::none) {
        figures_.cores = static_cast<uint64_t>(engine_->stats().cores);
        figures_.switched = true;
        owned_engine_.reset();
        engine_ = nullptr;
        role_ = sat_role::below_best;
    }
    best_after_turn_ = result == sat_turn_result::improved ? handed_cost_ : bound;
    return result;
}

}  // namespace minfalse
