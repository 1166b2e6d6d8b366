// Who runs when. One search of a weighted formula (or of a CNF formula run
// with --sat) is a walk and a SAT solver taking turns on one core; every
// decision of which of them runs next and for how long is made here, and
// made from the work each one has done, never from a clock. So a run is the
// same on any machine under any load: the clock and the signals only end
// it.
//
// Work is counted in the walk's flips. The SAT solver's work is read in the
// polls of its stop test: CaDiCaL asks it at a fixed rhythm of its own steps
// (every few decisions or conflicts, and through its inprocessing), so their
// number is a function of the formula and the calls alone. One poll is worth
// sat-poll-work flips, a rate measured once on the families of bench/ (the
// CPU time of a poll over that of a flip, both on weighted formulas) and
// kept in the tunables table; loading the formula into the SAT solver counts
// as a poll per sat-load-literals literals loaded.
//
// The rules, each figure a tunable (run/tunables.h):
//   head start   the walk goes first, for sat-head-start thousand flips (none
//                in a library's solve or with --sat, where the SAT solver is
//                the one expected to answer);
//   slices       a turn lasts until an answer, a model, or the end of its
//                slice: sat-first-slice thousand flips' worth at first, and
//                a slice that runs out with nothing to show doubles the next,
//                so that a long proof can still be made;
//   shares       the next turn comes once the walk has worked, since the
//                start, its head start plus sat-share-* quarters of the SAT
//                solver's work; the share follows who made progress (see
//                turn_ended);
//   first model  while no assignment satisfying the hard clauses is known,
//                the SAT solver has the larger share (sat-share-infeasible),
//                for a structured hard part is the SAT solver's to satisfy
//                and the walk cannot improve on nothing;
//   library      a library's solve gives the engine it keeps a slice alone
//                first (sat-library-slice), before the walk is made;
//   roles        search 0 of a group (the single run, a library's solve) has
//                the role of the settings, search 1 the other, the rest none;
//   stalled cores  when sat-stall-turns turns of the cores in a row run out
//                of their slices with nothing (no core, no model) below a
//                feasible bound, the cores have stalled: the search's SAT
//                solver turns to the assignments below the best from its
//                best model for the rest of the run (core-boosted linear
//                search), keeping the lower bound the cores proved.
#pragma once

#include <cstdint>

#include "run/settings.h"
#include "run/tunables.h"

namespace minfalse {

// Whether search `index` of a run (0 for the single run and a library's
// solve) has a SAT solver, and in which role.
bool search_has_sat(const run_settings& settings, bool weighted, int index);
sat_role search_role(const run_settings& settings, int index);

// A SAT call bounded by work: its polls, counted, against a limit.
struct work_limit {
    int64_t polls = 0;  // made so far
    int64_t limit = 0;  // the call ends once polls reach it

    // Counts a poll; true once the limit is reached.
    bool spent() { return ++polls >= limit; }
};

// The polls of the library's first slice: the SAT solver alone, before the
// walk is even made (sat-library-slice). A solve close to the last one is
// settled there, in work that follows what changed; a long slice pays
// there, since the walk's formula is made again at every solve that gets
// past it (20 solves under assumptions on timetable-4-1: 4.7 CPU s with
// 3200 thousand flips' worth, over 100 s with 400).
int64_t library_slice_polls(const tunables& t);

// The walk and the SAT solver of one search, in turns.
class turn_schedule {
public:
    explicit turn_schedule(const tunables& t);

    // Whether the SAT solver's turn has come after walk_flips flips of the
    // walk since the start (all its tries).
    bool sat_due(uint64_t walk_flips) const {
        return 4 * static_cast<int64_t>(walk_flips) >= walk_quarters_ * sat_work_ + 4 * head_start_;
    }

    // The polls the next turn may make.
    int64_t slice_polls() const;

    // The SAT solver loaded literals literals: work of its own.
    void loaded(int64_t literals);

    // What a turn did: the polls it made; whether it looked for an
    // assignment below a bound (false: any assignment satisfying the hard
    // clauses); whether it answered (an answer, a model, a higher lower
    // bound); whether its slice ran out (rather than the run's budget or a
    // stop); and whether the walk found a better best since the last turn.
    struct turn_report {
        int64_t polls = 0;
        bool cores = false;  // a turn of the cores' role
        bool feasible = false;
        bool answered = false;
        bool ran_out = false;
        bool walk_improved = false;
    };
    void turn_ended(const turn_report& r);

    // Whether the cores have stalled (see above): the SAT solver's role
    // changes to the assignments below the best.
    bool cores_stalled() const { return t_.sat_stall_turns > 0 && stalled_ >= t_.sat_stall_turns; }

    // The SAT solver's work so far, in flips.
    int64_t sat_work() const { return sat_work_; }
    int64_t walk_quarters() const { return walk_quarters_; }

private:
    const tunables& t_;
    const int64_t head_start_;  // flips
    int64_t slice_;             // flips' worth
    int64_t walk_quarters_;     // the walk's work per unit of the SAT solver's, in quarters
    int64_t sat_work_ = 0;      // flips' worth
    bool last_feasible_ = false;  // the last turn looked below a bound
    int64_t stalled_ = 0;         // cores' turns in a row that ran out with nothing
};

}  // namespace minfalse
