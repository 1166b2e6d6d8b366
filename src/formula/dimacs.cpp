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

#include "formula/formula.h"
#include "util/memory.h"
#include "formula/store.h"

namespace minfalse {

namespace {

// Character classes of the integer syntax: the C locale's white space
// (blank, tab, line feed, carriage return, vertical tab, form feed) and the
// decimal digits. Everything else ends a number or is not a number.
enum : unsigned char { CH_OTHER = 0, CH_SPACE = 1, CH_DIGIT = 2 };

struct char_classes {
    unsigned char of[256];
    constexpr char_classes() : of() {
        for (int c : {' ', '\t', '\n', '\r', '\v', '\f'}) of[c] = CH_SPACE;
        for (int c = '0'; c <= '9'; ++c) of[c] = CH_DIGIT;
    }
};
constexpr char_classes CLASSES;

inline unsigned char class_of(char c) { return CLASSES.of[static_cast<unsigned char>(c)]; }

enum scan_result { SCAN_OK, SCAN_END, SCAN_NOT_A_NUMBER, SCAN_OVERFLOW };

// The number of decimal digits at the start of the eight bytes of word (in
// memory order, the first byte lowest), 8 when all are digits. With the top
// bit of each byte cleared, adding 0x50 sets it exactly in the bytes from
// '0' up and adding 0x46 exactly in those from ':' up, and neither carries
// into the next byte; a byte whose top bit was set is no digit either.
inline int leading_digits(uint64_t word) {
    constexpr uint64_t TOP = 0x8080808080808080ull;
    uint64_t low = word & ~TOP;
    uint64_t not_digit = (~(low + 0x5050505050505050ull) | (low + 0x4646464646464646ull) | word) & TOP;
    return std::countr_zero(not_digit) >> 3;
}

// The value of the n (1 to 8) digits at the start of word: they are moved to
// the top bytes, leaving zeros in front, and combined in pairs, fours and
// eights.
inline uint32_t digits_value(uint64_t word, int n) {
    uint64_t v = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFull);
}

// Room the quick path of scan_int needs before the end: some white space,
// a sign and eight bytes of digits, plus the byte after them.
constexpr ptrdiff_t QUICK_ROOM = 32;

// Reads one integer: white space, an optional sign, then decimal digits up to
// the first non-digit, which is left for the next read. A value outside the
// signed 32-bit range is clamped and reported as SCAN_OVERFLOW.
inline scan_result scan_int(const char*& p, const char* end, int32_t& out) {
    static_assert(std::endian::native == std::endian::little);
    if (end - p >= QUICK_ROOM) {
        // The common spelling, far from the end of the bytes: one white
        // space, an optional minus and at most eight digits, read eight bytes
        // at a time. Anything else is left to the general scan below, from
        // the same place, so the result is the same either way.
        const char* q = p + (class_of(*p) == CH_SPACE ? 1 : 0);
        bool negative = *q == '-';
        q += negative ? 1 : 0;
        uint64_t word;
        std::memcpy(&word, q, 8);
        int n = leading_digits(word);
        if (n > 0 && (n < 8 || class_of(q[8]) != CH_DIGIT)) {
            int32_t value = static_cast<int32_t>(digits_value(word, n));
            out = negative ? -value : value;
            p = q + n;
            return SCAN_OK;
        }
    }
    while (p < end && class_of(*p) == CH_SPACE) ++p;
    if (p == end) return SCAN_END;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (p == end || class_of(*p) != CH_DIGIT) return SCAN_NOT_A_NUMBER;
    uint64_t value = 0;
    do {
        // Past 2^32 the value is out of range whatever follows; stop growing
        // it so that it cannot wrap.
        if (value < (uint64_t{1} << 32)) value = value * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    } while (p < end && class_of(*p) == CH_DIGIT);
    if (negative) {
        if (value > uint64_t{1} << 31) {
            out = INT32_MIN;
            return SCAN_OVERFLOW;
        }
        out = static_cast<int32_t>(-static_cast<int64_t>(value));
    } else {
        if (value > INT32_MAX) {
            out = INT32_MAX;
            return SCAN_OVERFLOW;
        }
        out = static_cast<int32_t>(value);
    }
    return SCAN_OK;
}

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

size_t table_size(int count) { return count > 0 ? static_cast<size_t>(count) + 1 : 1; }

}  // namespace

const char* capacity_error(int declared_vars, int declared_clauses) {
    if (declared_vars > MAX_VARS - 1) return "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS.";
    if (declared_clauses > MAX_CLAUSES - 1)
        return "the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES.";
    return nullptr;
}

constexpr int SHORT_CLAUSE = 8;

parse_status parse_dimacs(const char* data, size_t size, std::string* detail) {
    free_memory();
    const char* end = data + size;
    const char* line_end = nullptr;
    const char* problem = find_problem_line(data, end, &line_end);
    if (problem == nullptr) {
        if (detail) *detail = "no problem line (p cnf VARIABLES CLAUSES)";
        return PARSE_NO_PROBLEM_LINE;
    }
    int declared_vars = 0, declared_clauses = 0;
    parse_problem_line(problem, line_end, declared_vars, declared_clauses);
    if (capacity_error(declared_vars, declared_clauses) != nullptr) {
        if (detail) *detail = capacity_error(declared_vars, declared_clauses);
        return declared_vars > MAX_VARS - 1 ? PARSE_TOO_MANY_VARS : PARSE_TOO_MANY_CLAUSES;
    }
    num_vars = declared_vars;
    num_clauses = declared_clauses;
    allocate_store(table_size(num_vars), table_size(num_clauses));
    // Every literal takes a digit and a byte apart from the next number.
    const char* body = line_end < end ? line_end + 1 : end;
    reserve_clause_space(static_cast<size_t>(end - body) / 2 + 1);

    // Per variable, the clause serial (times two, plus the sign) in which it
    // was last collected: one lookup decides repeat, complement or new, with
    // the same verdicts as comparing against every literal collected so far.
    // Short clauses compare against their few literals instead, which stays
    // in cache where a lookup in a table of millions of variables would not;
    // a clause switches to the marks once it grows past SHORT_CLAUSE.
    uint32_t* lit_mark = alloc_table<uint32_t>(table_size(num_vars));
    // The literals of the clause at hand, as variable * 2 + 1 when positive
    // (+ 0 when negative): two codes of one variable differ in the lowest
    // bit only, so one XOR tells repeat (0) and complement (1) from others.
    uint32_t* temp_lit = alloc_table<uint32_t>(table_size(num_vars));

    const char* p = body;
    bool stream_open = true;  // a failed read ends the integer stream for good
    uint32_t serial = 0;
    const char* bad_literal_end = nullptr;
    size_t literals = 0;
    // The occurrence counts of a big formula are met at random: each is
    // made 64 literals after its literal is read. The ring starts on entry
    // 0, which is not a variable and is cleared after.
    delay_ring<uint32_t, 64> counts_due;
    auto count_later = [&](int32_t var) {
        ++var_lit_count[counts_due.swap(static_cast<uint32_t>(var))];
        __builtin_prefetch(&var_lit_count[var], 1);
    };
    int clauses_with_literals = 0;
    int i = 0;
    while (i < num_clauses) {
        if (!stream_open) {
            // Every read from here on yields 0: the remaining declared
            // clauses are all empty, and their zeroed counts already say so.
            num_empty_clauses += num_clauses - i;
            break;
        }
        ++serial;
        int count = 0;
        bool tautology = false;
        for (;;) {
            // Runs only while the stream is open: a failed read either ends
            // the clause or, clamped, is rejected just below.
            int32_t lit = 0;
            scan_result r = scan_int(p, end, lit);
            if (r != SCAN_OK) {
                // The end of the file, or a token that is not a number,
                // ends the clause and every later read yields 0.
                // Clamped values are out of range and rejected below.
                stream_open = false;
                if (r != SCAN_OVERFLOW) lit = 0;
            }
            if (lit == 0) break;
            int64_t var = lit < 0 ? -static_cast<int64_t>(lit) : lit;
            if (var > num_vars) {
                bad_literal_end = p;
                goto out_of_range;
            }
            if (tautology) continue;  // the clause is dropped anyway
            uint32_t positive = lit > 0 ? 1u : 0u;
            uint32_t code = (static_cast<uint32_t>(var) << 1) | positive;
            if (count < SHORT_CLAUSE) {
                // The literals collected so far are of distinct variables:
                // at most one can match.
                int j = 0;
                while (j < count && (temp_lit[j] ^ code) > 1) ++j;
                if (j < count) {
                    if (temp_lit[j] != code) tautology = true;
                    continue;  // a repeat is dropped; a complement dooms the clause
                }
                temp_lit[count++] = code;
                continue;
            }
            if (count == SHORT_CLAUSE) {
                // A long clause: from here on the marks decide.
                for (int j = 0; j < count; ++j) lit_mark[temp_lit[j] >> 1] = (serial << 1) | (temp_lit[j] & 1u);
            }
            uint32_t mark = lit_mark[var];
            if ((mark >> 1) == serial) {
                if ((mark & 1u) != positive) tautology = true;
                continue;  // a repeat is dropped; a complement dooms the clause
            }
            lit_mark[var] = (serial << 1) | positive;
            temp_lit[count++] = code;
        }
        if (tautology) {
            --num_clauses;  // the next clause of the file takes this slot
            continue;
        }
        clause_lit_count[i] = count;
        if (count == 0) {
            ++num_empty_clauses;
        } else {
            lit_occurrence* out = clause_space(static_cast<size_t>(count));
            clause_lit[i] = out;
            for (int j = 0; j < count; ++j) {
                int32_t var = static_cast<int32_t>(temp_lit[j] >> 1);
                out[j] = lit_occurrence{temp_lit[j] & 1u, static_cast<uint32_t>(var)};
                count_later(var);
            }
            literals += static_cast<size_t>(count);
            clauses_with_literals = i + 1;
        }
        ++i;
    }
    counts_due.drain([](uint32_t var) { ++var_lit_count[var]; });
    var_lit_count[0] = 0;  // the changes the ring started with
    std::free(lit_mark);
    std::free(temp_lit);
    finish_store(clauses_with_literals, literals);

    return PARSE_OK;

out_of_range:
    std::free(lit_mark);
    std::free(temp_lit);
    if (detail) {
        // The literal as the file spells it (a value beyond 32 bits was
        // clamped when read): back from its end over digits and sign.
        const char* start = bad_literal_end;
        while (start > data && class_of(start[-1]) == CH_DIGIT) --start;
        if (start > data && (start[-1] == '-' || start[-1] == '+')) --start;
        std::string spelled(start, std::min<size_t>(static_cast<size_t>(bad_literal_end - start), 40));
        if (static_cast<size_t>(bad_literal_end - start) > 40) spelled += "...";
        *detail = "literal " + spelled + " is beyond the " + std::to_string(num_vars) + " declared variables";
    }
    free_memory();
    return PARSE_LITERAL_OUT_OF_RANGE;
}

}  // namespace minfalse
