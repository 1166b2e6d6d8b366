// The result lines of the output protocol and the closing block.
//   o N      a new best cost
//   v ...    a full assignment: " v" or " -v" for every variable 1..num_vars
//   s ...    the status, "s UNKNOWN" for CNF
//   c ...    comments: errors and the closing statistics
// Every o and v line is flushed at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/formula.h"

namespace minfalse {

// "o N".
void print_cost_line(int64_t cost);

// The v line of an assignment (entry v for variable v, entry 0 unused), in
// one buffered write however many variables.
void print_assignment(const int* values, int vars);

// Formats the v line of an assignment (values of variables 1..vars, entry 0
// unused) into out, newline included; returns its length. out must hold
// v_line_capacity(vars) bytes.
size_t format_v_line(const int* values, int vars, char* out);
size_t v_line_capacity(int vars);

// Whether the clauses of f falsified by assignment number recorded_cost.
bool verify_sol(const formula& f, const int* assignment, int64_t recorded_cost);

// The figures of the closing block, for one search.
struct run_stats {
    uint64_t tries = 0;
    // Flips: of the last try that made one (CNF), of every try (WCNF).
    uint64_t steps = 0;
    int64_t best_cost = 0;   // of the last record
    double best_time = 0.0;  // CPU seconds at the last record
    double total_time = 0.0; // CPU seconds of the whole run
    // Proved: nothing costs less (from the SAT solver's cores, or a proof
    // of the optimum); -1: not shown (a CNF run without --sat).
    int64_t lower_bound = -1;
};

// The closing block: status (UNKNOWN, or OPTIMUM FOUND for a CNF run with
// --sat whose answer is proved), instance, seed, then either the statistics
// or "c failure".
void print_final_report(const char* instance, uint32_t seed, bool verified, const run_stats& stats,
                        bool optimum = false);

// What the SAT solver beside a search did, for the closing block: its role,
// turns, the models it handed to the search, the cores it found, its CPU
// time and the lower bound's rises (the first SAT_HISTORY / 2 and the last
// SAT_HISTORY / 2 of them). Plain data: it travels in the board's slots and
// MPI messages as bytes.
constexpr int SAT_HISTORY = 8;
struct sat_figures {
    int32_t role = -1;  // -1: no SAT solver; else a sat_role (the first)
    bool switched = false;  // the cores stalled: below the best from then on
    int32_t history_points = 0;
    uint64_t turns = 0;
    uint64_t models = 0;
    uint64_t cores = 0;
    uint64_t rises = 0;  // of the lower bound, all of them
    double seconds = 0.0;
    uint64_t work = 0;  // polls of the SAT solver's stop test, the schedule's count of its work
    int64_t lower_bound = -1;
    struct point {
        int64_t bound;
        double seconds;
    } history[SAT_HISTORY] = {};

    void rise(int64_t bound, double at);
};
// "c sat: ..." (search < 0: the single run's) or "c search N sat: ...", of
// a run of total_seconds.
void print_sat_figures(int search, const sat_figures& figures, double total_seconds);

// What a progress line (verbose runs) shows.
struct progress_figures {
    double cpu_seconds = 0.0;
    uint64_t flips = 0;  // of the try
    double flips_per_second = 0.0;
    int64_t cost = 0;       // of the current assignment
    int64_t best_cost = -1;  // -1: none yet
    bool weighted = false;
    int hard_falsified = 0;  // weighted only
    int64_t lower_bound = -1;  // from the SAT solver's cores; -1: none (not shown)
};
void print_progress(const progress_figures& figures);

// What a progress line shows while the SAT solver's turn goes on (verbose
// runs): the search's own lines wait for the turn to end.
struct sat_progress_figures {
    double cpu_seconds = 0.0;
    double turn_seconds = 0.0;  // of the turn so far
    int64_t bound = -1;  // the cost looked below; -1: any satisfying the hard clauses
    bool cores = false;  // the bound is the best, and cores raise the lower bound
    int64_t lower_bound = -1;  // -1: none yet
};
void print_sat_progress(const sat_progress_figures& figures);

// Weighted formulas, in the MaxSAT Evaluation's conventions:
//   s OPTIMUM FOUND | SATISFIABLE | UNSATISFIABLE | UNKNOWN
//   v 0110...   the best feasible assignment, one character per variable
enum weighted_status { WEIGHTED_OPTIMUM, WEIGHTED_SATISFIABLE, WEIGHTED_UNSATISFIABLE, WEIGHTED_UNKNOWN };
const char* weighted_status_line(weighted_status status);

// "v " and a 0 or 1 per variable 1..vars, in one write.
void print_weighted_assignment(const int* values, int vars);

// The weighted closing block: the status, the v line when there is an
// assignment (values not null), then instance, seed, the recount's verdict
// and the statistics. verified: -1 when there is nothing to recount.
void print_weighted_final_report(const formula& f, weighted_status status, const int* values, const char* instance, uint32_t seed,
                                 int verified, const run_stats& stats);

// What a weighted run has proved about its answer: nothing, that nothing
// costs less than it, or (with no answer) that the hard clauses cannot all
// hold.
enum class weighted_proof { none, optimum, infeasible };

// The end of a weighted run (one search or a group): the best feasible
// assignment (values, null when none was found) recounted against
// stats.best_cost, and OPTIMUM FOUND when that cost is fixed_soft_cost (every
// stored clause holds, so nothing cheaper exists) or when proof says so and
// the recount agrees; UNSATISFIABLE with no answer and a proof of it; then
// the closing block.
void report_weighted_answer(const formula& f, const int* values, const char* instance, uint32_t seed, const run_stats& stats,
                            weighted_proof proof);

}  // namespace minfalse
