// DIMACS CNF reader. The whole file is scanned once from memory (a mapping
// of the file, or a buffer for pipes and devices) with a hand-written integer
// scanner, so reading costs one pass over the bytes.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/collector.h"
#include "formula/dimacs.h"
#include "formula/formula.h"
#include "formula/scan.h"
#include "formula/store.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// Skips one white-space-separated word; false when none is left.
bool skip_word(const char*& p, const char* end) {
    while (p < end && class_of(*p) == CH_SPACE) ++p;
    if (p == end) return false;
    while (p < end && class_of(*p) != CH_SPACE) ++p;
    return true;
}

// The counts of the problem line: two words are skipped, then two integers
// read. A count that is missing or not a number reads as 0, and so does every
// count after a failed one (an out-of-range count is clamped and also fails).
void parse_problem_line(const char* p, const char* end, int& vars, int& clauses) {
    vars = 0;
    clauses = 0;
    if (!skip_word(p, end) || !skip_word(p, end)) return;
    int32_t value = 0;
    scan_result r = scan_int(p, end, value);
    if (r == SCAN_OK || r == SCAN_OVERFLOW) vars = value;
    if (r != SCAN_OK) return;
    r = scan_int(p, end, value);
    if (r == SCAN_OK || r == SCAN_OVERFLOW) clauses = value;
}

// Finds the first line whose first character is 'p'. Returns its start, or
// nullptr; *line_end is set to its terminating newline (or the end).
const char* find_problem_line(const char* data, const char* end, const char** line_end) {
    const char* line = data;
    while (line < end) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        const char* stop = nl ? nl : end;
        if (*line == 'p') {
            *line_end = stop;
            return line;
        }
        line = nl ? nl + 1 : end;
    }
    return nullptr;
}

}  // namespace

const char* capacity_error(int declared_vars, int declared_clauses) {
    if (declared_vars > MAX_VARS - 1) return "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS.";
    if (declared_clauses > MAX_CLAUSES - 1)
        return "the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES.";
    return nullptr;
}

parse_status parse_dimacs(formula& f, const char* data, size_t size, std::string* detail) {
    f.clear();
    const char* end = data + size;
    const char* line_end = nullptr;
    const char* problem = find_problem_line(data, end, &line_end);
    if (problem == nullptr) {
        if (detail) *detail = "no problem line (p cnf VARIABLES CLAUSES)";
        return PARSE_NO_PROBLEM_LINE;
    }
    int declared_vars = 0, declared_clauses = 0;
    parse_problem_line(problem, line_end, declared_vars, declared_clauses);
    if (const char* capacity = capacity_error(declared_vars, declared_clauses)) {
        // Named by its line, as the WCNF reader names the lines it refuses.
        if (detail)
            *detail = std::string(capacity) + " (line " + std::to_string(1 + std::count(data, problem, '\n')) + ")";
        return declared_vars > MAX_VARS - 1 ? PARSE_TOO_MANY_VARS : PARSE_TOO_MANY_CLAUSES;
    }
    // A negative count declares nothing: no variables (so every literal is
    // out of range), no clauses. The declared value stays for the messages.
    f.num_vars = std::max(declared_vars, 0);
    f.num_clauses = std::max(declared_clauses, 0);
    allocate_store(f, static_cast<size_t>(f.num_vars) + 1, static_cast<size_t>(f.num_clauses) + 1);
    // Every literal takes a digit and a byte apart from the next number.
    const char* body = line_end < end ? line_end + 1 : end;
    reserve_clause_space(f, static_cast<size_t>(end - body) / 2 + 1);

    clause_collector collector(f, f.num_vars);
    const char* p = body;
    bool stream_open = true;  // a failed read ends the integer stream for good
    // The next literal of the stream. The end of the file, or a token that
    // is not a number, ends the clause and every later read yields 0;
    // clamped values are out of range and refused by the collector.
    auto next_literal = [&]() {
        int32_t lit = 0;
        scan_result r = scan_int(p, end, lit);
        if (r != SCAN_OK) {
            stream_open = false;
            if (r != SCAN_OVERFLOW) lit = 0;
        }
        return lit;
    };
    int i = 0;
    while (i < f.num_clauses) {
        if (!stream_open) {
            // Every read from here on yields 0: the remaining declared
            // clauses are all empty, and finish_store gives them their place.
            f.num_empty_clauses += f.num_clauses - i;
            break;
        }
        clause_verdict verdict = collector.collect(next_literal);
        if (verdict == CLAUSE_TAUTOLOGY) {
            --f.num_clauses;  // the next clause of the file takes this slot
            continue;
        }
        if (verdict == CLAUSE_OUT_OF_RANGE) {
            if (detail) {
                // The literal as the file spells it (a value beyond 32 bits
                // was clamped when read): back from its end over digits and
                // sign.
                const char* start = p;
                while (start > data && class_of(start[-1]) == CH_DIGIT) --start;
                if (start > data && (start[-1] == '-' || start[-1] == '+')) --start;
                std::string spelled(start, std::min<size_t>(static_cast<size_t>(p - start), 40));
                if (static_cast<size_t>(p - start) > 40) spelled += "...";
                *detail = "literal " + spelled + " is beyond the " + std::to_string(declared_vars) +
                          " declared variables";
            }
            f.clear();
            return PARSE_LITERAL_OUT_OF_RANGE;
        }
        collector.store(i);
        ++i;
    }
    collector.finish();
    finish_store(f, collector.clauses_with_literals(), collector.literals());
    return PARSE_OK;
}

}  // namespace minfalse
