#include "portfolio/member.h"

#include <unistd.h>

#include "driver/cpu_time.h"
#include "driver/driver.h"
#include "driver/stop.h"
#include "search/search_state.h"

namespace minfalse {

namespace {

int64_t ticks_per_second() {
    static const int64_t ticks = sysconf(_SC_CLK_TCK);
    return ticks;
}

// The single run's protocol with the output replaced by notes to the group.
// Below the group's best it has seen, each new best is told (the writer's o
// line); its assignment is copied out only when the writer needs it.
class member_events final : public search_events {
public:
    member_events(const run_settings& settings, group_channel& group, const search_state& search)
        : settings_(settings), group_(group), search_(search) {}

    void start_try(uint64_t tries) {
        tries_ = tries;
        try_second_phase_ = false;
    }

    void new_best(int64_t cost, bool final) override {
        best_cost_ = cost;
        best_time_ = elapsed_cpu_seconds();
        if (final) {
            told_cost_ = cost;
            save();
            group_.tell(member_note::final_answer, cost);
            return;
        }
        if (cost >= told_cost_ || cost >= group_.group_best()) return;
        told_cost_ = cost;
        if (second_phase_) {
            save();
            group_.tell(member_note::improved_saved, cost);
        } else {
            group_.tell(member_note::improved, cost);
        }
    }

    bool checkpoint(uint64_t steps) override {
        group_.refresh();
        int64_t ticks = elapsed_cpu_ticks();
        int64_t seconds = ticks / ticks_per_second();
        group_.progress(best_cost_, flips_before_try_ + steps, ticks);
        if (seconds >= settings_.cpu_limit) return end(search_end::budget);
        if (stop_requested() || group_.stop()) return end(search_end::stopped);
        if (!print_point_told_ && seconds >= settings_.print_start) {
            print_point_told_ = true;
            group_.tell(member_note::print_point, best_cost_);
        }
        second_phase_ = group_.second_phase();
        // Asked by the writer, or, about once a CPU second, when a best told
        // to the group is not saved yet: a search that dies then loses at
        // most its last second.
        bool requested = group_.take_save_request();
        if (requested || (told_cost_ < saved_cost_ && seconds != last_save_second_)) {
            last_save_second_ = seconds;
            save();
            group_.tell(member_note::saved, best_cost_);
        }
        if (!try_second_phase_ && (second_phase_ || steps > settings_.step_cap)) try_second_phase_ = true;
        return !(try_second_phase_ && steps > settings_.step_cap);
    }

    void end_try(uint64_t steps) { flips_before_try_ += steps; }

    // Saves the best and tells the group how the search ended.
    void finish(search_end how) {
        elapsed_cpu_ticks();
        total_time_ = seconds_at_stop();
        ended_time_ = true;
        save();
        group_.progress(best_cost_, flips_before_try_, static_cast<int64_t>(total_time_ * ticks_per_second()));
        group_.finish(how);
    }

    search_end ended() const { return ended_; }

private:
    bool end(search_end how) {
        ended_ = how;
        return false;
    }

    void save() {
        saved_stats stats;
        stats.cost = best_cost_;
        stats.tries = tries_;
        stats.steps = search_.step;
        stats.best_time = best_time_;
        stats.total_time = ended_time_ ? total_time_ : elapsed_cpu_seconds();
        group_.save(search_.best_assignment(), stats);
        saved_cost_ = best_cost_;
    }

    const run_settings& settings_;
    group_channel& group_;
    const search_state& search_;
    uint64_t tries_ = 0;
    bool try_second_phase_ = false;
    bool second_phase_ = false;
    bool print_point_told_ = false;
    int64_t best_cost_ = -1;
    int64_t told_cost_ = INT64_MAX;
    int64_t saved_cost_ = INT64_MAX;
    int64_t last_save_second_ = -1;
    double best_time_ = 0.0;
    uint64_t flips_before_try_ = 0;
    double total_time_ = 0.0;
    bool ended_time_ = false;
    search_end ended_ = search_end::running;
};

}  // namespace

search_end run_member(const run_settings& settings, const formula& instance, uint32_t seed, group_channel& group) {
    search_state search(instance);
    running_flips = &search.step;
    search.begin_search_run(seed);
    member_events events(settings, group, search);
    search_end how = search_end::budget;  // at the tries cap
    for (uint64_t tries = 1;; ++tries) {
        search.init();
        events.start_try(tries);
        search.local_search(events, stop_signal);
        events.end_try(search.step);
        if (search.search_is_final()) {
            how = search_end::solved;
            break;
        }
        if (events.ended() != search_end::running) {
            how = events.ended();
            break;
        }
        if (tries + 1 == MAX_TRIES) break;
    }
    events.finish(how);
    running_flips = nullptr;
    return how;
}

}  // namespace minfalse
