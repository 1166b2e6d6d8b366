// The one output stream of a run, written by one process (the single run
// itself, the parent of forked searches, rank 0 under MPI) from the notes of
// every search, with one protocol over the group's best:
//   o N   whenever the group's best improves (strictly decreasing);
//   v ... the group's best (CNF): on a final answer, at the print point (the
//         first search to reach it), with every later group improvement,
//         and at the end when it is not out yet and the run was stopped by
//         a signal or its budget was chosen (--time-limit);
// then the closing block for the search that holds the group's best, and,
// when there are several searches, one line per search.
//
// Costs are int64 throughout. A weighted formula writes o lines for the
// group's feasible bests, and its one v line only in the closing block
// (v_due() is never true, a final answer writes no v line of its own).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "portfolio/board.h"
#include "run/settings.h"
#include "solve/channel.h"

namespace minfalse {

class group_writer {
public:
    // request_save(i) asks search i to save its best into its slot; the
    // answer comes back as a saved note.
    group_writer(const run_settings& settings, const formula& f, const board& shared, int searches,
                 std::function<void(int)> request_save);

    void note(const member_message& message);

    // A stop of the group was asked for (a final answer came); the caller
    // ends the searches.
    bool stop_wanted() const { return stop_wanted_; }

    // After every search has ended: the v line of the group's best if due
    // and not out yet, the closing block and, for a group, the line of each
    // search. ended[i] says how search i ended ("budget", "lost (signal
    // 9)", ...). stopped: a stop signal ended the run.
    void close(const std::vector<std::string>& ended, bool stopped);

    // Search 0 is in this process and its best assignment is at values
    // (valid until the closing block; null when it has none): the writer
    // reads it there instead of from the board, as the single run writes
    // its lines, with no allocation.
    void keep_in_process(const int* values, const saved_stats& stats);

private:
    // The saved assignment of search and its stats; null when none.
    const int* load(int search, saved_stats* stats);
    bool v_due() const { return second_phase_ && !weighted_; }
    void write_v_from(int search);
    void meet_bounds();

    const run_settings& settings_;
    const formula& f_;
    const board& board_;
    int searches_;
    std::function<void(int)> request_save_;
    std::vector<int> values_;  // a copy out of the board, made when first needed
    bool in_process_ = false;
    const int* in_process_values_ = nullptr;  // null: none feasible yet
    saved_stats in_process_stats_;
    int64_t best_ = -1;  // the group's best, -1 before any
    int holder_ = -1;    // the search that told it first
    int64_t written_ = -1;
    // Weighted formulas: the cost of a final answer (nothing costs less),
    // -1 before any; and whether the hard clauses were proved unsatisfiable.
    int64_t proved_optimum_ = -1;
    int64_t lower_bound_ = -1;  // the highest a search told, -1 before any
    bool infeasible_ = false;
    bool second_phase_ = false;
    bool stop_wanted_ = false;
    bool weighted_;
};

}  // namespace minfalse
