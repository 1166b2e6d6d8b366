#include "portfolio/writer.h"

#include <unistd.h>

#include <cstdio>

#include "driver/report.h"
#include "formula/formula.h"

namespace minfalse {

group_writer::group_writer(const run_settings& settings, const formula& instance, const board& shared, int searches,
                           std::function<void(int)> request_save)
    : settings_(settings),
      instance_(instance),
      board_(shared),
      searches_(searches),
      request_save_(std::move(request_save)),
      values_(static_cast<size_t>(instance.num_vars < 0 ? 0 : instance.num_vars) + 1, 0),
      weighted_(instance.formula_weighted) {}

void group_writer::write_v_from(int search) {
    saved_stats stats;
    // A save of a lower cost means the search improved again; its note is on
    // the way and brings its own o line first.
    if (!board_.load(search, values_.data(), &stats) || stats.cost != best_) return;
    print_assignment(values_.data(), instance_.num_vars);
    written_ = best_;
}

void group_writer::note(const member_message& m) {
    switch (m.note) {
        case member_note::improved:
        case member_note::improved_saved:
        case member_note::final_answer:
            if (best_ < 0 || m.cost < best_) {
                best_ = m.cost;
                holder_ = m.search;
                board_.group().best_cost.store(best_, std::memory_order_relaxed);
                print_cost_line(best_);
                if (m.note != member_note::improved) {
                    if (v_due() || m.note == member_note::final_answer) write_v_from(m.search);
                } else if (v_due()) {
                    request_save_(m.search);
                }
            }
            if (m.note == member_note::final_answer) {
                if (written_ != best_ && m.cost == best_) write_v_from(m.search);
                stop_wanted_ = true;
            }
            break;
        case member_note::saved:
        case member_note::finished:
            if (v_due() && m.cost == best_ && written_ != best_) write_v_from(m.search);
            break;
        case member_note::print_point:
            if (!second_phase_) {
                second_phase_ = true;
                board_.group().second_phase.store(1, std::memory_order_relaxed);
                if (holder_ >= 0 && written_ != best_) request_save_(holder_);
            }
            break;
    }
}

namespace {

run_stats figures_of(const saved_stats& stats) {
    run_stats figures;
    figures.tries = stats.tries;
    figures.steps = stats.steps;
    figures.best_cost = stats.cost < 0 ? 0 : stats.cost;
    figures.best_time = stats.best_time;
    figures.total_time = stats.total_time;
    return figures;
}

}  // namespace

void group_writer::close(const std::vector<std::string>& ended) {
    // The holder's last save has the group's best; should it have died
    // before saving it, the best saved anywhere is the answer.
    int from = -1;
    saved_stats stats;
    if (holder_ >= 0 && board_.load(holder_, values_.data(), &stats) && stats.cost == best_) {
        from = holder_;
    } else {
        int64_t lowest = INT64_MAX;
        for (int i = 0; i < searches_; ++i) {
            if (board_.load(i, values_.data(), &stats) && stats.cost < lowest) {
                lowest = stats.cost;
                from = i;
            }
        }
        if (from >= 0) board_.load(from, values_.data(), &stats);
    }
    if (from >= 0 && from != holder_) {
        std::printf("c search %d died before saving its best; the answer is the best saved, from search %d\n",
                    holder_ + 1, from + 1);
    }
    if (weighted_) {
        report_weighted_answer(instance_, from >= 0 ? values_.data() : nullptr, settings_.instance, settings_.seed,
                               figures_of(stats));
    } else {
        if (from >= 0 && written_ != stats.cost) print_assignment(values_.data(), instance_.num_vars);
        print_final_report(settings_.instance, settings_.seed, from >= 0 ? verify_sol(instance_, values_.data(), stats.cost) : 0,
                           figures_of(stats));
    }
    static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (int i = 0; i < searches_; ++i) {
        const slot_header& s = board_.slot(i);
        std::printf("c search %d: seed = %u, best = %lld, flips = %llu, cpu = %.2f, ended = %s\n", i + 1,
                    settings_.seed + static_cast<uint32_t>(i), static_cast<long long>(s.best_cost.load()),
                    static_cast<unsigned long long>(s.flips.load()), static_cast<double>(s.cpu_ticks.load()) / ticks,
                    ended[static_cast<size_t>(i)].c_str());
    }
    std::fflush(stdout);
}

}  // namespace minfalse
