#include "portfolio/writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "formula/formula.h"
#include "run/clock.h"
#include "run/report.h"

namespace minfalse {

group_writer::group_writer(const run_settings& settings, const formula& f, const board& shared, int searches,
                           std::function<void(int)> request_save)
    : settings_(settings),
      f_(f),
      board_(shared),
      searches_(searches),
      request_save_(std::move(request_save)),
      weighted_(f.formula_weighted) {}

void group_writer::keep_in_process(const int* values, const saved_stats& stats) {
    in_process_ = true;
    in_process_values_ = values;
    in_process_stats_ = stats;
}

const int* group_writer::load(int search, saved_stats* stats) {
    if (search == 0 && in_process_) {
        *stats = in_process_stats_;
        return stats->cost >= 0 ? in_process_values_ : nullptr;
    }
    if (values_.empty()) values_.assign(static_cast<size_t>(f_.num_vars < 0 ? 0 : f_.num_vars) + 1, 0);
    return board_.load(search, values_.data(), stats) ? values_.data() : nullptr;
}

void group_writer::write_v_from(int search) {
    saved_stats stats;
    // A save of a lower cost means the search improved again; its note is on
    // the way and brings its own o line first.
    const int* values = load(search, &stats);
    if (values == nullptr || stats.cost != best_) return;
    print_assignment(values, f_.num_vars);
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
                    if (v_due() || (m.note == member_note::final_answer && !weighted_)) write_v_from(m.search);
                } else if (v_due()) {
                    request_save_(m.search);
                }
            }
            if (m.note == member_note::final_answer) {
                if (!weighted_ && written_ != best_ && m.cost == best_) write_v_from(m.search);
                if (proved_optimum_ < 0 || m.cost < proved_optimum_) proved_optimum_ = m.cost;
                stop_wanted_ = true;
            }
            meet_bounds();
            break;
        case member_note::lower_bound:
            if (m.cost > lower_bound_) lower_bound_ = m.cost;
            meet_bounds();
            break;
        case member_note::infeasible:
            infeasible_ = true;
            stop_wanted_ = true;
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

// The group's best at the group's lower bound (whichever searches found
// them) is an optimum: the run ends, and every search saves its best as it
// ends, the holder's being of that cost.
void group_writer::meet_bounds() {
    if (best_ < 0 || lower_bound_ < best_) return;
    if (proved_optimum_ < 0 || best_ < proved_optimum_) proved_optimum_ = best_;
    if (!weighted_ && written_ != best_ && holder_ >= 0) request_save_(holder_);
    stop_wanted_ = true;
}

namespace {

// A search's best in its closing line: "none" before it had a feasible one.
std::string best_text(int64_t cost) { return cost < 0 ? "none" : std::to_string(cost); }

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

void group_writer::close(const std::vector<std::string>& ended, bool stopped) {
    // The holder's last save has the group's best; should it have died
    // before saving it, the best saved anywhere is the answer. With no
    // answer at all, the figures are those of the first search.
    int from = -1;
    saved_stats stats;
    const int* values = holder_ >= 0 ? load(holder_, &stats) : nullptr;
    if (values != nullptr && stats.cost == best_) {
        from = holder_;
    } else {
        int64_t lowest = -1;
        for (int i = 0; i < searches_; ++i) {
            if (load(i, &stats) != nullptr && below(stats.cost, lowest)) {
                lowest = stats.cost;
                from = i;
            }
        }
        if (from >= 0) {
            values = load(from, &stats);
        } else {
            values = nullptr;
            stats = in_process_ ? in_process_stats_ : board_.slot(0).saved;
        }
    }
    if (holder_ >= 0 && from >= 0 && from != holder_) {
        std::printf("c search %d died before saving its best; the answer is the best saved, from search %d\n",
                    holder_ + 1, from + 1);
    }
    run_stats figures = figures_of(stats);
    if (weighted_) {
        weighted_proof proof = weighted_proof::none;
        if (values == nullptr && infeasible_)
            proof = weighted_proof::infeasible;
        else if (values != nullptr && stats.cost == proved_optimum_)
            proof = weighted_proof::optimum;
        // Nothing costs less than the empty soft clauses, nor than a bound
        // from the cores; a proved answer is its own bound. (A claim of the
        // optimum the recount rejects shows the bound the cores gave.)
        if (proof == weighted_proof::optimum)
            figures.lower_bound = stats.cost;
        else if (proof == weighted_proof::none)
            figures.lower_bound = std::max(lower_bound_, f_.fixed_soft_cost);
        report_weighted_answer(f_, values, settings_.instance, settings_.seed, figures, proof);
    } else {
        // The caller of a stopped run, or of a budget of its choosing, takes
        // the last v line as the answer: it must hold the best. The default
        // budget passes its print point 56 s before its end, and ends
        // without a v line only when no checkpoint fell in between. A run
        // with --sat that proved its answer ends with it too.
        const bool verified = values != nullptr && verify_sol(f_, values, stats.cost);
        const bool optimum = settings_.cnf_sat && verified && stats.cost == proved_optimum_;
        bool v_at_end = stopped || settings_.cpu_limit != DEFAULT_CPU_LIMIT || optimum;
        if (values != nullptr && written_ != stats.cost && v_at_end) print_assignment(values, f_.num_vars);
        if (settings_.cnf_sat) figures.lower_bound = optimum ? stats.cost : std::max<int64_t>(lower_bound_, 0);
        print_final_report(settings_.instance, settings_.seed, verified, figures, optimum);
    }
    const double ticks = static_cast<double>(cpu_ticks_per_second());
    for (int i = 0; searches_ > 1 && i < searches_; ++i) {
        const slot_header& s = board_.slot(i);
        std::printf("c search %d: seed = %u, best = %s, flips = %llu, cpu = %.2f, ended = %s\n", i + 1,
                    settings_.seed + static_cast<uint32_t>(i), best_text(s.best_cost.load()).c_str(),
                    static_cast<unsigned long long>(s.flips.load()), static_cast<double>(s.cpu_ticks.load()) / ticks,
                    ended[static_cast<size_t>(i)].c_str());
    }
    // The SAT solvers' figures, of the searches that had one.
    for (int i = 0; i < searches_; ++i) {
        saved_stats figures;
        load(i, &figures);
        print_sat_figures(searches_ > 1 ? i : -1, figures.sat, figures.total_time);
        print_memory_figures(searches_ > 1 ? i : -1, figures.memory);
    }
    std::fflush(stdout);
}

}  // namespace minfalse
