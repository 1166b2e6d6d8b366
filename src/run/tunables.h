// The tunables: the constants of the walk's weighting, of the SAT solver's
// turns and of its two roles, one table of them, each with its name, default,
// range and one line of help. The command line sets them with
// --set NAME=VALUE (listed by --help-tunables), the library with
// minfalse_set_tunable and Solver.set_tunable; all three go through
// set_tunable here, so a name or a range means the same everywhere.
//
// A run holds its values in run_settings::tune. The floors below (the search,
// the SAT sides) know nothing of this table: whoever builds them copies the
// values into their own option structs once, before they start, so that no
// hot loop reads a setting through here. With every value at its default the
// solver does exactly what it did before the table existed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace minfalse {

// X(name, field, default, min, max, help): the table. Values are whole
// numbers; an on/off switch is 0 or 1. The SAT solver's turns are counted in
// work (schedule/schedule.h), never in time: flips of the local search, and
// the SAT solver's polls at a fixed rate of flips; the shares between the
// two are in quarters (4: as much local search as SAT solver).
#define MINFALSE_TUNABLES(X) \
    X("walk-smooth-threshold", walk_smooth_threshold, 300, 1, 3000, \
      "CNF: the average clause weight above which every clause weight is smoothed") \
    X("walk-smooth-keep", walk_smooth_keep, 300, 0, 900, \
      "CNF: thousandths of its weight a clause keeps at a smoothing (the rest of threshold + 1 is added)") \
    X("walk-soft-limit", walk_soft_limit, 300, 1, 1000000, \
      "weighted: a soft clause's weight rises to 1 + this times its weight over the average soft weight") \
    X("walk-restart-flips", walk_restart_flips, 3000000, 1, 1000000000000, \
      "weighted: a try not improving for this many flips (or 20 per variable, if more) ends") \
    X("sat-role", sat_role, 0, 0, 1, \
      "the SAT solver: 0 lower bounds from cores, 1 assignments below the best (-j: search 2 the other)") \
    X("sat-head-start", sat_head_start, 400, 0, 100000000, \
      "thousands of flips of local search before the SAT solver's first turn (library, --sat: 0)") \
    X("sat-first-slice", sat_first_slice, 400, 1, 100000000, \
      "thousands of flips' worth of work in the first turn; a turn that runs out with nothing doubles the next") \
    X("sat-library-slice", sat_library_slice, 3200, 1, 100000000, \
      "library: thousands of flips' worth of work for the engine alone at each solve, before the local search") \
    X("sat-share-min", sat_share_min, 1, 1, 1024, \
      "quarters: the least local search per SAT solver work (while the SAT solver makes progress)") \
    X("sat-share-even", sat_share_even, 4, 1, 1024, \
      "quarters: the local search per SAT solver work at first and at the first assignment of the hard clauses") \
    X("sat-share-max", sat_share_max, 16, 1, 1024, \
      "quarters: the most local search per SAT solver work (while the local search makes progress)") \
    X("sat-share-infeasible", sat_share_infeasible, 1, 1, 1024, \
      "quarters: the local search per SAT solver work while nothing satisfies the hard clauses") \
    X("sat-poll-work", sat_poll_work, 48, 1, 1000000, \
      "flips a poll of the SAT solver's stop test is worth (it polls at a fixed rhythm of its steps)") \
    X("sat-stall-turns", sat_stall_turns, 3, 0, 1000000, \
      "cores' turns in a row with nothing below a feasible bound, after which the SAT solver looks below the best (0: never)") \
    X("sat-load-literals", sat_load_literals, 512, 1, 1000000, \
      "literals loaded into the SAT solver that count as one poll of its work") \
    X("group-epoch", group_epoch, 1000, 1, 1000000000, \
      "--deterministic: thousands of flips of each search between the group's exchanges") \
    X("memory-stop", memory_stop, 90, 1, 100, \
      "percent of the memory budget above which the SAT solver stops for good, its memory freed") \
    X("memory-reserve", memory_reserve, 16, 0, 4096, \
      "MB held back for the run's own needs once an allocation fails (at most a 16th of the budget)") \
    X("core-trim-rounds", core_trim_rounds, 3, 0, 1000, \
      "cores: a new core is solved again alone while it shrinks, at most this many times") \
    X("core-trim-conflicts", core_trim_conflicts, 1000, 1, 1000000000, \
      "cores: the conflicts of each such solve") \
    X("core-minimise", core_minimise, 1, 0, 1, \
      "cores: 1 trims and minimises each core, 0 takes it as found") \
    X("core-minimise-size", core_minimise_size, 48, 0, 1000000, \
      "cores: a core of at most this many terms gets a try to drop each of them") \
    X("core-minimise-conflicts", core_minimise_conflicts, 100, 1, 1000000000, \
      "cores: the conflicts of each try to drop a term") \
    X("core-minimise-decisions", core_minimise_decisions, 1000, 0, 1000000000, \
      "cores: the decisions of each try to drop a term (a model of a large formula costs one per variable)") \
    X("core-hardening", core_hardening, 1, 0, 1, \
      "cores: 1 always assumes a term heavier than the gap between the bounds, 0 never") \
    X("core-guided-conflicts", core_guided_conflicts, 1000, 1, 1000000000, \
      "cores: conflicts on the search's values when any feasible assignment is asked for") \
    X("core-stratify", core_stratify, 2, 2, 1000000000, \
      "cores: the next weight level is the largest weight at most the level divided by this") \
    X("below-coarse-sum", below_coarse_sum, 256, 1, 65536, \
      "below the best: the coarsest bound encoded counts the weights in at most this many steps") \
    X("below-refine-bits", below_refine_bits, 2, 1, 16, \
      "below the best: a model at or above the bound makes the resolution this many bits finer") \
    X("below-guided-conflicts", below_guided_conflicts, 1000, 1, 1000000000, \
      "below the best: conflicts on the search's values at each question")

// One value per tunable, each at its default.
struct tunables {
#define MINFALSE_TUNABLE_FIELD(name, field, default_value, min, max, help) int64_t field = default_value;
    MINFALSE_TUNABLES(MINFALSE_TUNABLE_FIELD)
#undef MINFALSE_TUNABLE_FIELD

    bool operator==(const tunables&) const = default;
};

struct tunable_entry {
    const char* name;
    int64_t tunables::*field;
    int64_t default_value;
    int64_t min;
    int64_t max;
    const char* help;
};

// The table, in the order of MINFALSE_TUNABLES.
std::span<const tunable_entry> tunable_table();

// The entry named name; null when there is none.
const tunable_entry* find_tunable(std::string_view name);

// Sets the tunable named name to value. Empty when done, else what is wrong
// ("unknown tunable: NAME", "NAME: out of range (MIN to MAX): VALUE"); a
// refused call changes nothing.
std::string set_tunable(tunables& t, std::string_view name, int64_t value);

// The same with the value as text: a decimal whole number, '-' allowed
// ("NAME: not a number: TEXT" otherwise).
std::string set_tunable_text(tunables& t, std::string_view name, std::string_view value);

// Empty when every value is within its range, else what is wrong with the
// first that is not, as set_tunable says it.
std::string check_tunables(const tunables& t);

// Comment lines, one per tunable: "c   NAME=DEFAULT  HELP; MIN to MAX".
std::string tunables_help();

}  // namespace minfalse
