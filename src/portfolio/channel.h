// What one search of a group sees of the group, and how it reports to it:
// forked searches through the shared board and a pipe, MPI ranks through
// messages. Everything here is called at a new best or at a checkpoint
// (every TIME_CHECK_INTERVAL flips), never between flips.
#pragma once

#include <cstdint>

#include "portfolio/board.h"

namespace minfalse {

// What a search tells the writer of the group's output.
enum class member_note : int32_t {
    improved = 1,        // cost: a new best of this search below the group's best it saw
    improved_saved = 2,  // the same, and that assignment is saved already
    saved = 3,           // cost: the search's best of that cost is saved
    final_answer = 4,    // cost: a provably optimal assignment, saved; the group can end
    print_point = 5,     // this search reached the print point
    finished = 6,        // cost: its best, saved; the search has ended
};

struct member_message {
    int32_t search;
    member_note note;
    int64_t cost;
};
static_assert(sizeof(member_message) == 16);

class group_channel {
public:
    // Looks at what came from the writer since the last call.
    virtual void refresh() {}
    virtual int64_t group_best() = 0;  // INT64_MAX before any
    virtual bool second_phase() = 0;
    virtual bool stop() = 0;
    virtual bool take_save_request() = 0;

    virtual void tell(member_note note, int64_t cost) = 0;
    virtual void save(const int* values, const saved_stats& stats) = 0;
    virtual void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) = 0;
    virtual void finish(search_end how) = 0;

protected:
    ~group_channel() = default;
};

}  // namespace minfalse
