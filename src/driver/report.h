// The result lines of the output protocol and the final self-check.
//   o N      a new best number of falsified clauses
//   v ...    a full assignment: " v" or " -v" for every variable 1..num_vars
//   s ...    the status, always "s UNKNOWN"
//   c ...    comments: errors and the closing statistics
// Every o and v line is flushed at once.
#pragma once

#include <cstddef>

namespace minfalse {

// "o N".
void print_cost_line(int cost);

// The v line of best_soln.
void print_solution();

// The best cost whose v line print_solution wrote last, or -1 before any:
// tells whether the last v line holds the best assignment recorded.
extern int written_best_cost;

// Formats the v line of an assignment (values of variables 1..vars, entry 0
// unused) into out, newline included; returns its length. out must hold
// v_line_capacity(vars) bytes.
size_t format_v_line(const int* values, int vars, char* out);
size_t v_line_capacity(int vars);

// 1 when the clauses falsified by best_soln number opt_unsat_clause_count.
int verify_sol();

// The closing block: status, instance, seed, then either the statistics or
// "c failure".
void print_final_report(const char* instance, int verified, unsigned long long tries);

}  // namespace minfalse
