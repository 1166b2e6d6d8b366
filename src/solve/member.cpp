#include "solve/member.h"

#include <algorithm>
#include <memory>

#include "engine/sat_partner.h"
#include "formula/formula.h"
#include "run/budget.h"
#include "run/stop.h"
#include "schedule/schedule.h"
#include "search/search.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// The protocol of one search, as the search's events drive it. Below the
// group's best it has seen, each new best is told (the writer's o line);
// its assignment is copied out only when the writer needs it: a final
// answer, a new best once v lines are due, a request, the end, and, when
// the writer is another process, about once a CPU second while a best told
// is unsaved (a search that dies then loses at most its last second).
//
// The print point (print_start seconds, or a try past the step cap) is
// passed once per run: from then on every new best of the group comes with
// its v line, in every later try too. A try past the step cap ends at that
// checkpoint.
//
// A search with a SAT partner (sat_partner.h) gives it its turns at the
// checkpoints. A model better than the best ends the try, and the next try
// starts from it (its initial record is the new best); a proof ends the
// search as solved; a higher lower bound is told to the group, whose writer
// ends the run when it meets the group's best.
class member_events final : public search_events {
public:
    member_events(const run_settings& settings, const search_run& search, bool weighted, group_channel& group,
                  run_budget& budget, sat_partner* partner, int index)
        : settings_(settings),
          search_(search),
          weighted_(weighted),
          group_(group),
          budget_(budget),
          clock_(budget.clock()),
          partner_(partner),
          local_(group.writer_is_local()),
          exchanges_(group.exchanges()),
          epoch_flips_(static_cast<uint64_t>(settings.tune.group_epoch) * 1000),
          index_(index) {}

    void start_try(uint64_t tries) {
        tries_ = tries;
        in_try_ = true;
        if (settings_.verbose) try_start_ = clock_.elapsed_seconds();
    }

    void new_best(int64_t cost, bool final) override {
        best_cost_ = cost;
        best_time_ = clock_.elapsed_seconds();
        // A deterministic group hears of bests at its exchanges only.
        if (exchanges_) {
            if (final) proof_ = 1;
            return;
        }
        if (final) {
            told_cost_ = cost;
            untold_ = false;
            save();
            group_.tell(member_note::final_answer, cost);
            return;
        }
        // The first record (the initial assignment) goes at once, so that the
        // group's first o line does not wait for a block of flips.
        if (local_ || told_cost_ < 0)
            tell_best();
        else
            untold_ = true;  // told at the checkpoint
    }

    bool checkpoint(uint64_t steps) override {
        // The single run's channel also ends the process here when nobody
        // reads its output any more.
        group_.refresh();
        // What waited for this checkpoint goes first, also when the search
        // ends here.
        second_phase_ = group_.second_phase();
        tell_untold();
        int64_t ticks = clock_.elapsed_ticks();
        int64_t seconds = ticks / cpu_ticks_per_second();
        if (settings_.verbose) progress_line(steps);
        group_.progress(best_cost_, flips_before_try_ + steps, ticks);
        if (const search_end over = budget_end(ticks, steps); over != search_end::running) return end(over);
        // An allocation failed and took the reserve: the SAT solver gives
        // its memory back, and the reserve is held again if it can be.
        if (take_memory_short()) {
            if (partner_ != nullptr) partner_->stop_for_memory();
            restore_memory_reserve();
        }
        if (exchanges_ && flips_before_try_ + steps >= next_exchange_) {
            next_exchange_ = flips_before_try_ + steps + epoch_flips_;
            if (!exchange()) return end(ending_of(budget_.between_tries()));
            if (view_.end) return end(search_end::stopped);
        }
        if (!print_point_told_ && (seconds >= settings_.print_start || steps > settings_.step_cap)) {
            print_point_told_ = true;
            group_.tell(member_note::print_point, best_cost_);
        }
        second_phase_ = group_.second_phase();
        bool requested = group_.take_save_request();
        if (requested || (!local_ && below(told_cost_, saved_cost_) && seconds != last_save_second_)) {
            last_save_second_ = seconds;
            save();
            group_.tell(member_note::saved, best_cost_);
        }
        if (partner_ != nullptr && partner_->due(flips_before_try_ + steps)) return sat_turn(steps);
        return steps <= settings_.step_cap;
    }

    void end_try(uint64_t steps) {
        flips_before_try_ += steps;
        in_try_ = false;
    }

    // A try that ended without a word from the checkpoint (the step cap, or
    // a weighted try that stagnated): the run ends there if the budget is
    // spent or a stop came meanwhile.
    search_end after_try() {
        if (ended_ != search_end::running) return ended_;
        return ending_of(budget_.between_tries());
    }

    // Saves the best and tells the group how the search ended.
    void finish(search_end how) {
        // A deterministic search that found a final answer shows it at one
        // more exchange, where the group ends with it; then the others read
        // its last state without waiting for it.
        if (exchanges_ && proof_ != 0 && !proof_shown_ && how == search_end::solved) exchange();
        if (exchanges_) group_.exchange_end(state());
        tell_untold();  // a try that ended past the checkpoint, on the budget
        total_time_ = clock_.elapsed_seconds();
        ended_time_ = true;
        save();
        group_.progress(best_cost_, flips_before_try_,
                        static_cast<int64_t>(total_time_ * static_cast<double>(cpu_ticks_per_second())));
        group_.finish(how);
    }

private:
    // The group's best as this search knows it: in a deterministic group,
    // as of the last exchange.
    int64_t group_best() { return exchanges_ ? view_.best : group_.group_best(); }

    epoch_state state() const {
        epoch_state st;
        st.cost = proof_ == 1 && proof_cost_ >= 0 ? lower_cost(best_cost_, proof_cost_) : best_cost_;
        st.lower = told_lower_bound_;
        st.proof = proof_;
        return st;
    }

    // An exchange of a deterministic group: the group's view, the same in
    // every search; what it says is told to the writer by its holder alone,
    // so that the output follows the exchanges, not the order in which the
    // searches got there. False when the budget or a signal ended the wait.
    bool exchange() {
        if (proof_ != 0) proof_shown_ = true;
        const int64_t before = view_.best;
        if (!group_.exchange(++epoch_, state(), view_, [this] { return budget_.between_tries() != run_budget::running; }))
            return false;
        if (view_.holder != index_) return true;
        const epoch_state mine = state();
        if (mine.proof == 2 && view_.end) {
            group_.tell(member_note::infeasible, 0);
        } else if (mine.proof == 1 && view_.end && mine.cost == view_.best) {
            told_cost_ = lower_cost(told_cost_, view_.best);
            save();
            group_.tell(member_note::final_answer, view_.best);
        } else if (below(view_.best, before) && view_.best == best_cost_) {
            tell_improved();
        }
        return true;
    }

    // The SAT partner's turn, below the best cost known to the group (a
    // search with none feasible asks for any assignment satisfying the hard
    // clauses). false ends the try.
    bool sat_turn(uint64_t steps) {
        int64_t bound = lower_cost(best_cost_, group_best());
        const int* phases = best_cost_ >= 0 ? search_.best_assignment() : search_.current_assignment();
        const sat_turn_result result = partner_->turn(bound, phases);
        if (partner_->lower_bound() > told_lower_bound_) {
            told_lower_bound_ = partner_->lower_bound();
            group_.tell(member_note::lower_bound, told_lower_bound_);
        }
        switch (result) {
            case sat_turn_result::improved:
                return false;  // the next try starts from the model
            case sat_turn_result::optimal:
                if (exchanges_) {
                    proof_ = 1;
                    proof_cost_ = bound;
                    save();
                    exchange();
                    return end(search_end::solved);
                }
                told_cost_ = lower_cost(told_cost_, bound);
                untold_ = false;
                save();
                group_.tell(member_note::final_answer, bound);
                return end(search_end::solved);
            case sat_turn_result::infeasible:
                if (exchanges_) {
                    proof_ = 2;
                    exchange();
                    return end(search_end::solved);
                }
                group_.tell(member_note::infeasible, 0);
                return end(search_end::solved);
            case sat_turn_result::none:
                break;
        }
        // A turn cut short by the budget or a stop ends the search at once.
        if (const search_end over = budget_end(clock_.elapsed_ticks(), steps); over != search_end::running)
            return end(over);
        return steps <= settings_.step_cap;
    }

    // How the run's budget ends the search at a clock reading of ticks,
    // steps into the try (running: it does not).
    search_end budget_end(int64_t ticks, uint64_t steps) const {
        return ending_of(budget_.at(ticks, flips_before_try_ + steps));
    }

    static search_end ending_of(run_budget::verdict v) {
        return v == run_budget::spent ? search_end::budget
               : v == run_budget::stopped ? search_end::stopped
                                          : search_end::running;
    }

    bool end(search_end how) {
        ended_ = how;
        return false;
    }

    void tell_untold() {
        if (!untold_) return;
        untold_ = false;
        tell_best();
    }

    void tell_best() {
        if (!below(best_cost_, told_cost_) || !below(best_cost_, group_best())) return;
        tell_improved();
    }

    // The best as the group's new best, saved with it once v lines are due.
    void tell_improved() {
        told_cost_ = best_cost_;
        if (second_phase_) {
            save();
            group_.tell(member_note::improved_saved, best_cost_);
        } else {
            group_.tell(member_note::improved, best_cost_);
        }
    }

    void save() {
        group_.save(search_.best_assignment(), stats_now());
        saved_cost_ = best_cost_;
    }

    saved_stats stats_now() {
        saved_stats stats;
        stats.cost = best_cost_;
        stats.tries = tries_;
        // A weighted run counts the flips of all its tries; an unweighted
        // one those of the last try that flipped.
        stats.steps = weighted_ ? flips_before_try_ + (in_try_ ? search_.flips() : 0) : search_.flips();
        stats.best_time = best_time_;
        stats.total_time = ended_time_ ? total_time_ : clock_.elapsed_seconds();
        if (partner_ != nullptr) stats.sat = partner_->figures();
        stats.memory = memory_;
        if (memory_.set) {
            stats.memory.peak = peak_address_space_bytes();
            if (partner_ != nullptr) {
                stats.memory.sat = partner_->memory().sat;
                stats.memory.engine = partner_->memory().engine;
                stats.memory.sat_stopped = partner_->memory().stopped;
            }
        }
        return stats;
    }

public:
    // Memory is gone for good: the best goes to the group's writer, which
    // ends the process (util/memory.h). Nothing here may allocate.
    int last_words() {
        if (ended_time_ == false) total_time_ = clock_.elapsed_seconds();
        ended_time_ = true;
        // Before its first record a CNF search has nothing to show.
        if (best_cost_ < 0 && !weighted_) return -1;
        return group_.last_words(best_cost_ >= 0 ? search_.best_assignment() : nullptr, stats_now());
    }

    // The memory the formula took, before the search's tables; and once
    // the first try's tables are there, theirs.
    void measure_formula(uint64_t budget, bool address_space, uint64_t before_walk) {
        memory_.set = true;
        memory_.budget = budget;
        memory_.budget_address_space = address_space;
        before_walk_ = before_walk;
        memory_.formula = before_walk_ > memory_at_start() ? before_walk_ - memory_at_start() : 0;
    }
    void measure_walk() {
        if (!memory_.set || walk_measured_) return;
        walk_measured_ = true;
        const uint64_t now = address_space_bytes();
        memory_.walk = now > before_walk_ ? now - before_walk_ : 0;
    }

private:

    void progress_line(uint64_t steps) {
        double now = clock_.seconds_at_last();
        if (now < last_progress_ + 1.0) return;
        last_progress_ = now;
        progress_figures figures;
        figures.cpu_seconds = now;
        figures.flips = steps;
        figures.flips_per_second = now > try_start_ ? static_cast<double>(steps) / (now - try_start_) : 0.0;
        figures.cost = search_.current_cost();
        figures.best_cost = best_cost_;
        figures.weighted = weighted_;
        figures.hard_falsified = search_.hard_falsified();
        figures.lower_bound = partner_ != nullptr ? partner_->lower_bound() : -1;
        group_.progress_line(figures);
    }

    const run_settings& settings_;
    const search_run& search_;
    const bool weighted_;
    group_channel& group_;
    run_budget& budget_;
    cpu_clock& clock_;
    sat_partner* partner_;  // null: the local search alone
    const bool local_;
    uint64_t tries_ = 0;
    bool second_phase_ = false;
    bool print_point_told_ = false;
    bool untold_ = false;  // a new best waits for the checkpoint to be told
    // Costs, -1 for none: the best recorded, the best told to the group,
    // the best saved.
    int64_t best_cost_ = -1;
    int64_t told_cost_ = -1;
    int64_t saved_cost_ = -1;
    int64_t last_save_second_ = -1;
    int64_t told_lower_bound_ = -1;
    double best_time_ = 0.0;
    double try_start_ = 0.0;      // CPU seconds at the start of the try (verbose only)
    double last_progress_ = 0.0;  // CPU seconds at the last progress line
    uint64_t flips_before_try_ = 0;
    bool in_try_ = false;  // between start_try and end_try
    double total_time_ = 0.0;
    bool ended_time_ = false;
    search_end ended_ = search_end::running;
    // A deterministic group (group_channel::exchanges).
    const bool exchanges_;
    const uint64_t epoch_flips_;
    uint64_t next_exchange_ = 0;  // flips of the run at which the next exchange is due
    uint64_t epoch_ = 0;
    epoch_view view_;
    int proof_ = 0;            // as epoch_state::proof
    int64_t proof_cost_ = -1;  // the bound a SAT proof proved optimal
    bool proof_shown_ = false;
    const int index_;  // this search's place in its group
    memory_figures memory_;
    uint64_t before_walk_ = 0;
    bool walk_measured_ = false;
};

}  // namespace

walk_weighting walk_weighting_of(const tunables& t) {
    walk_weighting w;
    w.smooth_threshold = static_cast<int>(t.walk_smooth_threshold);
    w.smooth_keep_thousandths = static_cast<int>(t.walk_smooth_keep);
    w.soft_limit_scale = t.walk_soft_limit;
    w.restart_flips = static_cast<uint64_t>(t.walk_restart_flips);
    return w;
}

search_end run_member(const run_settings& settings, const formula& f, uint32_t seed, group_channel& group,
                      cpu_clock& clock, int index, const int* start, run_budget* given, kept_engine* kept) {
    // The programs' budget: --time-limit in whole seconds, the stop signals,
    // the group's stop.
    run_budget own(clock);
    if (given == nullptr) {
        own.set_whole_seconds(settings.cpu_limit);
        own.watch_signals(group.watches_signals());
        // A deterministic group's searches end together at an exchange,
        // never at the writer's word, which comes when it may.
        if (!group.exchanges()) own.set_group_stop([&group] { return group.stop(); });
    }
    run_budget& budget = given != nullptr ? *given : own;
    const bool has_sat = search_has_sat(settings, f.formula_weighted, index);
    // The memory line: weighted runs and --sat, whose SAT side it tells of.
    const bool measured = f.formula_weighted || has_sat;
    const uint64_t before_walk = measured ? address_space_bytes() : 0;
    search_run search(f);
    search.set_weighting(walk_weighting_of(settings.tune));
    // The tests' scripted clock reads the flips of the search that runs.
    const bool process_clock = clock.reads_process_times();
    if (process_clock) running_flips = &search.flips();
    search.begin_search_run(seed);
    std::unique_ptr<sat_partner> partner;
    run_settings role_settings = settings;
    role_settings.set_role(search_role(settings, index));
    if (has_sat)
        partner = std::make_unique<sat_partner>(f, role_settings, group, budget, kept);
    member_events events(settings, search, f.formula_weighted, group, budget, partner.get(), index);
    if (measured) events.measure_formula(settings.memory_budget, settings.memory_budget_address_space, before_walk);
    last_words_scope last_words([](void* e) { return static_cast<member_events*>(e)->last_words(); }, &events);
    const bool signals = budget.watches_signals();
    const volatile sig_atomic_t no_signal = 0;
    search_end how = search_end::budget;  // at the tries cap
    for (uint64_t tries = 1;; ++tries) {
        if (partner != nullptr && partner->has_start() && f.formula_weighted)
            search.init_from_feasible(partner->take_start());
        else if (partner != nullptr && partner->has_start())
            search.init_from(partner->take_start());  // CNF with --sat: no hard clauses to weigh
        else if (tries == 1 && start != nullptr)
            search.init_from(start);
        else
            search.init();
        events.start_try(tries);
        events.measure_walk();
        if (signals) allow_graceful_stop();  // local_search records a best before anything else
        search.local_search(events, signals ? stop_signal : no_signal);
        events.end_try(search.flips());
        if (search.search_is_final()) {
            how = search_end::solved;
            break;
        }
        search_end ended = events.after_try();
        // A model of the SAT partner is a new best only once a try has
        // started from it: it gets that try however the run ends.
        if (ended != search_end::running && (partner == nullptr || !partner->has_start())) {
            how = ended;
            break;
        }
        if (tries == settings.max_tries) break;
    }
    events.finish(how);
    if (process_clock) running_flips = nullptr;
    return how;
}

}  // namespace minfalse
