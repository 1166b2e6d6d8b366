// The memory the searches of a group share with the parent: a header for the
// group and, per search, a slot with its figures and room for one saved
// assignment. Created before the fork (MAP_SHARED, anonymous), so every
// process sees the same pages.
//
// A search saves its best assignment into its slot only when the parent
// needs it (a group improvement once v lines are due, a final answer, a
// request, the end, and about once a CPU second while it holds an unsaved
// group best, so that a search that dies loses little): a descent improves
// on almost every flip, and a copy of every variable each time would cost
// more than the flips.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "run/report.h"
#include "solve/ends.h"

namespace minfalse {

struct slot_header {
    // Odd while the search writes the saved assignment and its stats.
    std::atomic<uint64_t> sequence{0};
    saved_stats saved;
    std::atomic<int> save_request{0};  // raised by the parent, cleared by the search
    // Progress, refreshed at every checkpoint.
    std::atomic<int64_t> best_cost{-1};
    std::atomic<uint64_t> flips{0};  // over all tries
    std::atomic<int64_t> cpu_ticks{0};
    std::atomic<int> ended{0};  // a search_end
    // --deterministic: the search's state at its last exchange, by the
    // exchange's parity (no search gets two exchanges ahead of another),
    // then the number of exchanges made; UINT64_MAX once it has ended,
    // with its last state in both.
    epoch_state epoch_states[2];
    std::atomic<uint64_t> epochs{0};
};

struct group_header {
    std::atomic<int64_t> best_cost;     // the group's best as the parent has written it
    std::atomic<int> second_phase{0};   // every group improvement needs its v line
    std::atomic<int> stop{0};           // end now
};

class board {
public:
    // Maps the region for searches slots of vars variables; aborts the run
    // (out of memory) when it cannot.
    board(int searches, int vars);
    ~board();
    board(const board&) = delete;
    board& operator=(const board&) = delete;

    group_header& group() const { return *group_; }
    slot_header& slot(int search) const;

    // The search's side: copies values (entry v for variable v) and stats
    // into its slot.
    void save(int search, const int* values, const saved_stats& stats) const;
    // The same from packed values (one byte per variable, entry v for
    // variable v), as an assignment arrives in a message.
    void save_packed(int search, const uint8_t* values, const saved_stats& stats) const;
    // Packs values into out (vars + 1 bytes).
    static void pack(const int* values, int vars, uint8_t* out);

    // The parent's side: a consistent copy of the slot's assignment into
    // values (vars + 1 entries) and its stats; false when nothing is saved
    // (the stats are copied all the same, for their figures) or the writer
    // died mid-copy.
    bool load(int search, int* values, saved_stats* stats) const;

private:
    uint8_t* values_of(int search) const;

    int searches_;
    int vars_;
    size_t slot_bytes_;
    size_t bytes_;
    void* region_;
    group_header* group_;
};

}  // namespace minfalse
