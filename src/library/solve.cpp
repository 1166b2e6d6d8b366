#include "library/solve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "formula/check.h"
#include "formula/input.h"
#include "run/clock.h"
#include "run/settings.h"
#include "solve/channel.h"
#include "solve/member.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// The library's search runs as the program's would without a limit or a
// print point: its budget (run/budget.h) is the caller's.
constexpr int64_t NO_CPU_LIMIT = UNLIMITED_CPU_SECONDS;

// The search's channel: keeps the best and what was proved, writes nothing.
// Its stop is the solve's own end (a proof, or the improvement callback's
// answer), the group stop of the budget.
class library_channel final : public group_channel {
public:
    library_channel(const formula& f, cpu_clock& clock, solve_extras& extras)
        : f_(f), clock_(clock), extras_(extras), best_(extras.told) {}

    int64_t group_best() override { return best_; }
    bool second_phase() override { return false; }  // the answer is saved once, at the end
    bool take_save_request() override { return false; }
    bool writer_is_local() const override { return true; }
    bool watches_signals() const override { return false; }
    bool stop() override { return stopped_; }

    void tell(member_note note, int64_t cost) override {
        switch (note) {
            case member_note::improved:
            case member_note::improved_saved:
                improved(cost);
                break;
            case member_note::final_answer:
                improved(cost);
                proved_ = cost;
                break;
            case member_note::infeasible:
                infeasible_ = true;
                break;
            case member_note::lower_bound:
                // The search ends with its best at the bound: that best is
                // then the optimum.
                lower_ = std::max(lower_, cost);
                if (saved_best_ >= 0 && lower_ >= saved_best_) {
                    proved_ = saved_best_;
                    stopped_ = true;
                }
                break;
            default:
                break;
        }
    }

    void save(const int* values, const saved_stats& stats) override {
        saved_cost_ = stats.cost;
        if (stats.cost < 0) return;
        values_.assign(values, values + f_.num_vars + 1);
    }

    void progress(int64_t, uint64_t flips, int64_t) override { flips_ = flips; }
    void finish(search_end) override {}

    const formula& f_;
    cpu_clock& clock_;
    solve_extras& extras_;
    // A new best: the caller's callback hears of it, and may stop the solve.
    // The search stops at its next checkpoint (within a block of flips),
    // where its best may have fallen further: the callback, which asked to
    // stop, is not called again.
    void improved(int64_t cost) {
        if (below(cost, saved_best_)) saved_best_ = cost;
        if (!below(cost, best_)) return;
        best_ = cost;
        if (extras_.on_improvement && !stopped_ && extras_.on_improvement(cost, clock_.elapsed_seconds()))
            stopped_ = true;
    }

    bool stopped_ = false;
    uint64_t flips_ = 0;
    int64_t best_;            // the best the caller has heard of
    int64_t saved_best_ = -1;  // this search's best
    int64_t proved_ = -1;
    int64_t lower_ = -1;
    bool infeasible_ = false;
    int64_t saved_cost_ = -1;
    std::vector<int> values_;
};

solve_outcome error_outcome(std::string message) {
    solve_outcome out;
    out.status = SOLVE_ERROR;
    out.error = std::move(message);
    return out;
}

solve_outcome run_solve(const formula& f, const solve_limits& limits, run_budget& budget, solve_extras& extras) {
    cpu_clock& clock = budget.clock();
    solve_outcome out;
    if (f.formula_weighted && f.empty_hard_clause) {
        out.status = SOLVE_INFEASIBLE;
        out.cpu_seconds = clock.elapsed_seconds();
        return out;
    }
    run_settings settings;
    settings.seed = limits.seed;
    settings.cpu_limit = NO_CPU_LIMIT;
    settings.print_start = NO_CPU_LIMIT;
    settings.sat = limits.sat;
    settings.tune = limits.tune;
    library_channel channel(f, clock, extras);
    budget.set_group_stop([&channel] { return channel.stopped_; });
    kept_engine kept{extras.engine, extras.engine_failed};
    run_member(settings, f, limits.seed, channel, clock, 0, extras.start, &budget, &kept);
    extras.engine_failed = kept.failed;
    budget.set_group_stop({});
    out.flips = channel.flips_;
    out.cpu_seconds = clock.elapsed_seconds();
    if (channel.infeasible_) {
        out.status = SOLVE_INFEASIBLE;
        return out;
    }
    if (channel.saved_cost_ < 0 || channel.values_.empty()) {
        out.status = SOLVE_INTERRUPTED;
        return out;
    }
    // The answer is recounted from the clauses before it is given.
    const int* values = channel.values_.data();
    int64_t hard_falsified = 0;
    int64_t recount = f.formula_weighted ? weighted_cost(f, values, &hard_falsified) : count_falsified(f, values);
    if (hard_falsified != 0 || recount != channel.saved_cost_)
        return error_outcome("internal error: the answer's recount disagrees with the search");
    out.cost = recount;
    out.values = std::move(channel.values_);
    out.status = channel.proved_ == recount ? SOLVE_OPTIMAL : SOLVE_FEASIBLE;
    return out;
}

// The lines of a reader's message without the "c " that makes them comments.
std::string without_comment_marks(const std::string& message) {
    std::string out;
    size_t at = 0;
    while (at <= message.size()) {
        size_t end = message.find('\n', at);
        if (end == std::string::npos) end = message.size();
        std::string line = message.substr(at, end - at);
        if (line.rfind("c ", 0) == 0) line.erase(0, 2);
        if (!out.empty()) out += '\n';
        out += line;
        at = end + 1;
    }
    return out;
}

}  // namespace

std::string check_limits(const solve_limits& limits) {
    double seconds = limits.cpu_seconds;
    if (std::isfinite(seconds) && seconds >= 0) return check_tunables(limits.tune);
    char shown[32];
    if (std::isnan(seconds))
        std::snprintf(shown, sizeof shown, "NaN");
    else
        std::snprintf(shown, sizeof shown, "%g", seconds);
    return std::string("the CPU time limit must be 0 (no limit) or a positive number of seconds, not ") + shown;
}

void set_budget(run_budget& budget, const solve_limits& limits, const stop_poll& stop) {
    budget.set_seconds(limits.cpu_seconds);
    budget.set_flips(limits.flips);
    budget.set_stop(stop);
}

solve_outcome solve_in_budget(const formula& f, const solve_limits& limits, run_budget& budget, solve_extras& extras) {
    out_of_memory_throws throws;
    try {
        if (std::string bad = check_limits(limits); !bad.empty()) return error_outcome(std::move(bad));
        return run_solve(f, limits, budget, extras);
    } catch (const std::bad_alloc&) {
        return error_outcome("out of memory");
    }
}

solve_outcome solve_formula(const formula& f, const solve_limits& limits, const int* start, const stop_poll& stop) {
    cpu_clock clock(thread_times);
    clock.record_start();
    run_budget budget(clock);
    set_budget(budget, limits, stop);
    solve_extras extras;
    extras.start = start;
    return solve_in_budget(f, limits, budget, extras);
}

solve_outcome solve_file(const char* path, const solve_limits& limits, const stop_poll& stop) {
    out_of_memory_throws throws;
    try {
        if (std::string bad = check_limits(limits); !bad.empty()) return error_outcome(std::move(bad));
        formula f;
        std::string message;
        {
            // The guard of a mapped file against its truncation is one per
            // process: one file is read at a time.
            static std::mutex reading;
            std::lock_guard<std::mutex> hold(reading);
            if (build_instance(path, f, &message) != load_status::loaded)
                return error_outcome(without_comment_marks(message));
        }
        return solve_formula(f, limits, nullptr, stop);
    } catch (const std::bad_alloc&) {
        return error_outcome("out of memory");
    }
}

}  // namespace minfalse
