// A search and the writer in one process: the search's channel hands its
// notes and saves straight to the writer and the board. The single run is
// this alone; rank 0 of an MPI job adds the other ranks' messages to it.
#pragma once

#include <string>
#include <vector>

#include "portfolio/board.h"
#include "portfolio/writer.h"
#include "run/settings.h"
#include "solve/channel.h"

namespace minfalse {

class local_writer_channel : public group_channel {
public:
    // searches: the size of the group (this search is number 0);
    // request_save(i) for i > 0 asks another process. single_run: the
    // search is the whole run; the writer reads its best where it lies and
    // writes the closing block at its finish, while that is still there.
    local_writer_channel(const run_settings& settings, const formula& f, int searches,
                         std::function<void(int)> request_other, bool single_run);

    // Ends the process when nobody reads its output any more (a search can
    // go minutes without writing a line, and only a write would show it).
    void refresh() override;
    int64_t group_best() override { return board_.group().best_cost.load(std::memory_order_relaxed); }
    bool second_phase() override { return board_.group().second_phase.load(std::memory_order_relaxed) != 0; }
    bool stop() override { return board_.group().stop.load(std::memory_order_relaxed) != 0; }
    bool take_save_request() override { return board_.slot(0).save_request.exchange(0) != 0; }
    bool writer_is_local() const override { return true; }

    void tell(member_note note, int64_t cost) override { writer_.note({0, note, cost}); }
    void save(const int* values, const saved_stats& stats) override;
    void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) override;
    void progress_line(const progress_figures& figures) override;
    void sat_progress_line(const sat_progress_figures& figures) override;
    void finish(search_end how) override;
    int last_words(const int* values, const saved_stats& stats) override;

    // After every search has ended: the closing block (the single run's
    // comes at its finish).
    void close(bool stopped) { writer_.close(ended_, stopped); }

protected:
    const run_settings& settings_;
    board board_;
    group_writer writer_;
    std::vector<std::string> ended_;  // "lost" while running
    const bool single_run_;
    int64_t saved_cost_ = -1;
};

}  // namespace minfalse
