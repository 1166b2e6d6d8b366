#include "library/solve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "formula/check.h"
#include "formula/input.h"
#include "portfolio/channel.h"
#include "portfolio/member.h"
#include "run/clock.h"
#include "run/settings.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// The budget is the channel's: the search itself runs as the program does
// without a limit, with no end by time and no print point.
constexpr int64_t NO_CPU_LIMIT = UNLIMITED_CPU_SECONDS;
// The caller's stop and the clock are polled at every checkpoint of the
// search, but a SAT call polls thousands of times a second: there the clock
// is read at one poll in this many.
constexpr uint32_t POLLS_PER_CLOCK_READING = 64;

// The search's channel: keeps the best and what was proved, writes nothing.
class library_channel final : public group_channel {
public:
    library_channel(const formula& f, const solve_limits& limits, const stop_poll& stop, cpu_clock& clock,
                    core_engine* engine, const improvement_callback& on_improvement)
        : f_(f),
          stop_(stop),
          clock_(clock),
          flip_limit_(limits.flips),
          engine_(engine),
          on_improvement_(on_improvement) {
        if (limits.cpu_seconds > 0) {
            double ticks = std::ceil(limits.cpu_seconds * static_cast<double>(cpu_ticks_per_second()));
            tick_limit_ = ticks >= static_cast<double>(NO_CPU_LIMIT) ? NO_CPU_LIMIT : static_cast<int64_t>(ticks);
        }
    }

    int64_t group_best() override { return best_; }
    bool second_phase() override { return false; }  // the answer is saved once, at the end
    bool take_save_request() override { return false; }
    bool writer_is_local() const override { return true; }
    bool watches_signals() const override { return false; }
    core_engine* shared_engine() override { return engine_failed_ ? nullptr : engine_; }
    void shared_engine_failed() override { engine_failed_ = true; }

    bool stop() override {
        if (stopped_) return true;
        if (flip_limit_ != 0 && flips_ >= flip_limit_) return stopped_ = true;
        if (stop_ && stop_()) return stopped_ = true;
        if (tick_limit_ != 0 && ++polls_ % POLLS_PER_CLOCK_READING == 0 && clock_.elapsed_ticks() >= tick_limit_)
            return stopped_ = true;
        return false;
    }

    void tell(member_note note, int64_t cost) override {
        switch (note) {
            case member_note::improved:
            case member_note::improved_saved:
                improved(cost);
                break;
            case member_note::final_answer:
                improved(cost);
                proved_ = best_;
                break;
            case member_note::infeasible:
                infeasible_ = true;
                break;
            case member_note::lower_bound:
                // The search ends with its best at the bound: that best is
                // then the optimum.
                lower_ = std::max(lower_, cost);
                if (best_ >= 0 && lower_ >= best_) {
                    proved_ = best_;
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

    void progress(int64_t, uint64_t flips, int64_t cpu_ticks) override {
        flips_ = flips;
        // A checkpoint has just read the clock: the time limit is checked
        // there at once.
        if (tick_limit_ != 0 && cpu_ticks >= tick_limit_) stopped_ = true;
    }
    void finish(search_end) override {}

    const formula& f_;
    const stop_poll& stop_;
    cpu_clock& clock_;
    // A new best: the caller's callback hears of it, and may stop the solve.
    // The search stops at its next checkpoint (within a block of flips),
    // where its best may have fallen further: the callback, which asked to
    // stop, is not called again.
    void improved(int64_t cost) {
        if (!below(cost, best_)) return;
        best_ = cost;
        if (on_improvement_ && !stopped_ && on_improvement_(cost, clock_.elapsed_seconds())) stopped_ = true;
    }

    const uint64_t flip_limit_;
    core_engine* engine_;
    const improvement_callback& on_improvement_;
    bool engine_failed_ = false;
    int64_t tick_limit_ = 0;
    uint32_t polls_ = 0;
    bool stopped_ = false;
    uint64_t flips_ = 0;
    int64_t best_ = -1;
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

solve_outcome run_solve(const formula& f, const solve_limits& limits, const int* start, const stop_poll& stop,
                        core_engine* engine, bool* engine_failed, const improvement_callback& on_improvement) {
    cpu_clock clock(thread_times);
    clock.record_start();
    solve_outcome out;
    if (f.formula_weighted && f.empty_hard_clause) {
        out.status = SOLVE_INFEASIBLE;
        return out;
    }
    run_settings settings;
    settings.seed = limits.seed;
    settings.cpu_limit = NO_CPU_LIMIT;
    settings.print_start = NO_CPU_LIMIT;
    settings.sat = limits.sat;
    settings.tune = limits.tune;
    library_channel channel(f, limits, stop, clock, engine, on_improvement);
    run_member(settings, f, limits.seed, channel, clock, 0, start);
    if (engine_failed != nullptr) *engine_failed = channel.engine_failed_;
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

solve_outcome solve_formula(const formula& f, const solve_limits& limits, const int* start, const stop_poll& stop,
                            core_engine* engine, bool* engine_failed, const improvement_callback& on_improvement) {
    out_of_memory_throws throws;
    try {
        if (std::string bad = check_limits(limits); !bad.empty()) return error_outcome(std::move(bad));
        return run_solve(f, limits, start, stop, engine, engine_failed, on_improvement);
    } catch (const std::bad_alloc&) {
        return error_outcome("out of memory");
    }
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
        return run_solve(f, limits, nullptr, stop, nullptr, nullptr, {});
    } catch (const std::bad_alloc&) {
        return error_outcome("out of memory");
    }
}

}  // namespace minfalse
