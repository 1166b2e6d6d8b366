/*
 * Formats and writes the result lines to stdout, and checks the recorded cost against a fresh
 * count. An assignment is built whole in one buffer sized from the variable count, then written in
 * a single call. Each printing function flushes before it returns, so a reader on a pipe need not
 * wait for the buffer to fill.
 */
#include "driver/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/check.h"
#include "util/memory.h"

namespace minfalse {

void print_cost_line(int64_t cost) {
    std::printf("o %lld\n", static_cast<long long>(cost));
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
        // Values 1, 0 for variables 1 and 2 give "v 1 -2" and a newline, length 7.
        if (values[v] == 0) *p++ = '-';
        char digits[12];
        int n = 0;
        // Division yields the lowest digit first: 120 is stored as 0, 2, 1, and the next loop
        // copies it backwards.
        for (unsigned x = static_cast<unsigned>(v); x != 0; x /= 10) digits[n++] = static_cast<char>('0' + x % 10);
        while (n > 0) *p++ = digits[--n];
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

void print_assignment(const int* values, int vars) {
    char* line = alloc_table<char>(v_line_capacity(vars));
    size_t length = format_v_line(values, vars, line);
    // The line has no terminating null, so its length must be passed.
    std::fwrite(line, 1, length, stdout);
    std::fflush(stdout);
    std::free(line);
}

int verify_sol(const int* assignment, int64_t recorded_cost) {
    // Compares the recount with the cost recorded during the search; 1 means they agree.
    return count_falsified(assignment) == recorded_cost ? 1 : 0;
}

void print_final_report(const char* instance, uint32_t seed, int verified, const run_stats& stats) {
    std::printf("s UNKNOWN\n");
    std::printf("c instance = %s\n", instance);
    std::printf("c seed = %u\n", seed);
    // When verified is 0, "c failure" replaces all the statistics, but status, instance and seed
    // are already out.
    if (verified) {
        std::printf("c verifying successful!\n");
        std::printf("c tries = %llu\n", static_cast<unsigned long long>(stats.tries));
        std::printf("c searchSteps = %llu\n", static_cast<unsigned long long>(stats.steps));
        std::printf("c optUnsatClausesCount = %lld\n", static_cast<long long>(stats.best_cost));
        std::printf("c optTime = %lf\n", stats.best_time);
        std::printf("c totalTime = %lf\n", stats.total_time);
    } else {
        std::printf("c failure\n");
    }
    std::fflush(stdout);
}

}  // namespace minfalse
