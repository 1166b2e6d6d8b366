// The one output stream of a group, written by one process (the parent of
// forked searches, rank 0 under MPI) from the notes of every search, with
// the protocol of a single run over the group's best:
//   o N   whenever the group's best improves (strictly decreasing);
//   v ... the group's best: on a final answer, at the print point (the first
//         search to reach it), with every later group improvement, and at
//         the end when it is not out yet;
// then the closing block of a single run for the search that holds the
// group's best, and one line per search.
//
// Costs are int64 throughout. A weighted formula follows the weighted
// protocol of a single run: o lines for the group's feasible bests, and
// its one v line only in the closing block (v_due() is never true).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "formula/formula.h"
#include "portfolio/board.h"
#include "portfolio/channel.h"

namespace minfalse {

class group_writer {
public:
    // request_save(i) asks search i to save its best into its slot; the
    // answer comes back as a saved note.
    group_writer(const run_settings& settings, const formula& instance, const board& shared, int searches,
                 std::function<void(int)> request_save);

    void note(const member_message& message);

    // A stop of the group was asked for (a final answer came); the caller
    // ends the searches.
    bool stop_wanted() const { return stop_wanted_; }

    // After every search has ended: the v line of the group's best if not
    // out yet, the closing block and the line of each search. ended[i]
    // says how search i ended ("budget", "lost (signal 9)", ...).
    void close(const std::vector<std::string>& ended);

private:
    bool v_due() const { return second_phase_ && !weighted_; }
    void write_v_from(int search);

    const run_settings& settings_;
    const formula& instance_;
    const board& board_;
    int searches_;
    std::function<void(int)> request_save_;
    std::vector<int> values_;
    int64_t best_ = -1;  // the group's best, -1 before any
    int holder_ = -1;    // the search that told it first
    int64_t written_ = -1;
    bool second_phase_ = false;
    bool stop_wanted_ = false;
    bool weighted_;
};

}  // namespace minfalse
