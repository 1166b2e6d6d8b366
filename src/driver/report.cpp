#include "driver/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/cpu_time.h"
#include "driver/driver.h"
#include "formula/formula.h"
#include "util/memory.h"
#include "search/search.h"
#include "search/search_state.h"

namespace minfalse {

void print_cost_line(int cost) {
    std::printf("o %d\n", cost);
    std::fflush(stdout);
}

size_t v_line_capacity(int vars) {
    // "v", then per variable a blank, a sign and at most 8 digits, then "\n".
    return 2 + (vars > 0 ? static_cast<size_t>(vars) * 10 : 0);
}

size_t format_v_line(const int* values, int vars, char* out) {
    char* p = out;
    *p++ = 'v';
    for (int v = 1; v <= vars; ++v) {
        *p++ = ' ';
        if (values[v] == 0) *p++ = '-';
        char digits[12];
        int n = 0;
        for (unsigned x = static_cast<unsigned>(v); x != 0; x /= 10) digits[n++] = static_cast<char>('0' + x % 10);
        while (n > 0) *p++ = digits[--n];
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

int written_best_cost = -1;

void print_solution() {
    // One buffered write of the whole line, however many variables.
    char* line = alloc_table<char>(v_line_capacity(num_vars));
    size_t length = format_v_line(best_soln, num_vars, line);
    std::fwrite(line, 1, length, stdout);
    std::fflush(stdout);
    std::free(line);
    written_best_cost = opt_unsat_clause_count;
}

int verify_sol() {
    int falsified = 0;
    for (int c = 0; c < num_clauses; ++c) {
        int j = 0;
        while (j < clause_lit_count[c] && best_soln[clause_lit[c][j].var_index] != clause_lit[c][j].is_positive) ++j;
        if (j == clause_lit_count[c]) ++falsified;
    }
    return falsified == opt_unsat_clause_count ? 1 : 0;
}

void print_final_report(const char* instance, int verified, unsigned long long tries) {
    std::printf("s UNKNOWN\n");
    std::printf("c instance = %s\n", instance);
    std::printf("c seed = %u\n", SEED);
    if (verified) {
        std::printf("c verifying successful!\n");
        std::printf("c tries = %llu\n", tries);
        std::printf("c searchSteps = %llu\n", static_cast<unsigned long long>(step));
        std::printf("c optUnsatClausesCount = %d\n", opt_unsat_clause_count);
        std::printf("c optTime = %lf\n", opt_time);
        std::printf("c totalTime = %lf\n", seconds_at_stop());
    } else {
        std::printf("c failure\n");
    }
    std::fflush(stdout);
}

}  // namespace minfalse
