// What one search sees of the output's writer, and how it reports to it: in
// the same process (the single run, rank 0 of an MPI job) by calls, forked
// searches through the shared board and a pipe, MPI ranks through messages.
// Everything here is called at a new best or at a checkpoint (every
// TIME_CHECK_INTERVAL flips), never between flips.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/sat_partner.h"
#include "run/report.h"
#include "solve/ends.h"

namespace minfalse {

// What a search tells the writer of the output.
enum class member_note : int32_t {
    improved = 1,        // cost: a new best of this search below the group's best it saw
    improved_saved = 2,  // the same, and that assignment is saved already
    saved = 3,           // cost: the search's best of that cost is saved
    final_answer = 4,    // cost: a provably optimal assignment, saved; the group can end
    print_point = 5,     // this search reached the print point
    finished = 6,        // cost: its best, saved; the search has ended
    infeasible = 7,      // proved: no assignment satisfies the hard clauses; the group can end
    lower_bound = 8,     // cost: proved, nothing costs less (from the SAT solver's cores)
};

struct member_message {
    int32_t search;
    member_note note;
    int64_t cost;
};
static_assert(sizeof(member_message) == 16);

// Costs as a group passes them, -1 for none (every other value is a cost,
// 2^63 - 1 included): whether cost is one and lies below limit (any cost
// lies below none), and the lower of two.
inline bool below(int64_t cost, int64_t limit) { return cost >= 0 && (limit < 0 || cost < limit); }
inline int64_t lower_cost(int64_t a, int64_t b) { return below(b, a) ? b : a; }

// (From partner_host: sat_progress_line(), a verbose run's line during a
// long turn of the SAT partner.)
class group_channel : public partner_host {
public:
    // The group's stop: part of the run's budget (run/budget.h) unless the
    // caller of run_member gives a budget of its own.
    virtual bool stop() = 0;
    // Whether the process's stop signals (run/stop.h) stop the search too,
    // as in the programs; false in a library, which leaves the host's
    // signals to the host.
    virtual bool watches_signals() const { return true; }
    // Looks at what came from the writer since the last call (and sends what
    // waits to go).
    virtual void refresh() {}
    virtual int64_t group_best() = 0;  // -1 before any (every cost is a real one)
    virtual bool second_phase() = 0;
    virtual bool take_save_request() = 0;

    // True when the writer is in this process: every new best goes to it at
    // once (the single run writes each o line as it happens). A search in
    // another process tells only the last new best of each block of flips
    // (at the checkpoint), so that a descent, which improves on almost every
    // flip, costs the writer one wake-up per block instead of one per flip.
    virtual bool writer_is_local() const = 0;

    virtual void tell(member_note note, int64_t cost) = 0;
    virtual void save(const int* values, const saved_stats& stats) = 0;
    virtual void progress(int64_t best_cost, uint64_t flips, int64_t cpu_ticks) = 0;
    // A progress line (verbose runs); only the single run writes them.
    virtual void progress_line(const progress_figures&) {}
    virtual void finish(search_end how) = 0;
    // Memory is gone for good (util/memory.h): the search's best (values
    // null when it has none) goes where the closing block finds it, with no
    // allocation; returns the process's exit status, or -1 when the channel
    // cannot do that and the process ends with the plain message.
    virtual int last_words(const int* values, const saved_stats& stats) {
        (void)values;
        (void)stats;
        return -1;
    }

    // A deterministic group (--deterministic): the searches tell the writer
    // nothing of their bests but at exchanges, which each makes at fixed
    // points of its work; exchange() shows the others this search's state
    // at its exchange `epoch` (1, 2, ...), waits until every other search
    // has made that exchange or ended, and gives what the group had there.
    // It waits for the budget too (stopped(): the time limit, a signal);
    // false then.
    virtual bool exchanges() const { return false; }
    virtual bool exchange(uint64_t epoch, const epoch_state& mine, epoch_view& view, const std::function<bool()>& stopped) {
        (void)epoch, (void)mine, (void)view, (void)stopped;
        return false;
    }
    // This search has ended with state last: the others read it from now on.
    virtual void exchange_end(const epoch_state& last) { (void)last; }

protected:
    ~group_channel() = default;
};

}  // namespace minfalse
