// WCNF reader. Like the CNF reader, one pass over the bytes in memory with
// the same integer scanner and the same clause collector; unlike it, line
// by line, since a clause is one line and starts with its weight or "h".

#include "formula/wcnf.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formula/collector.h"
#include "formula/dimacs.h"
#include "formula/formula.h"
#include "formula/scan.h"
#include "formula/store.h"
#include "util/memory.h"

namespace minfalse {

namespace {

constexpr int64_t MAX_WEIGHT = INT64_MAX;  // 2^63-1

// White space inside a line: everything the scanner skips but the line feed.
inline bool is_blank(char c) { return c != '\n' && class_of(c) == CH_SPACE; }

inline const char* skip_blanks(const char* p, const char* end) {
    while (p < end && is_blank(*p)) ++p;
    return p;
}

// The first line starting with letter, or nullptr. A line-by-line search
// would cost a call per line; the letter is rare in a body of numbers, so
// each of its occurrences is looked at instead.
const char* find_line_starting(const char* data, const char* end, char letter) {
    const char* p = data;
    while (p < end) {
        const void* hit = std::memchr(p, letter, static_cast<size_t>(end - p));
        if (hit == nullptr) return nullptr;
        const char* at = static_cast<const char*>(hit);
        if (at == data || at[-1] == '\n') return at;
        p = at + 1;
    }
    return nullptr;
}

// The first line starting with 'p': the line the CNF reader takes for its
// problem line.
const char* find_p_line(const char* data, const char* end) { return find_line_starting(data, end, 'p'); }

const char* line_end_of(const char* p, const char* end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return nl != nullptr ? static_cast<const char*>(nl) : end;
}

// The words of a line, for the p line's checks.
std::string next_word(const char*& p, const char* end) {
    while (p < end && class_of(*p) == CH_SPACE) ++p;
    const char* start = p;
    while (p < end && class_of(*p) != CH_SPACE) ++p;
    return std::string(start, p);
}

// A word as it goes into a message: long ones are cut.
std::string shown(const char* start, const char* end) {
    size_t n = static_cast<size_t>(end - start);
    std::string s(start, std::min<size_t>(n, 40));
    if (n > 40) s += "...";
    return s;
}

// The end of the token at p (up to white space).
const char* token_end(const char* p, const char* end) {
    while (p < end && class_of(*p) != CH_SPACE) ++p;
    return p;
}

// The literal that ends at p, as the file spells it (a value beyond 32 bits
// was clamped when read): back over digits and sign.
std::string spelled_before(const char* begin, const char* p) {
    const char* start = p;
    while (start > begin && class_of(start[-1]) == CH_DIGIT) --start;
    if (start > begin && (start[-1] == '-' || start[-1] == '+')) --start;
    return shown(start, p);
}

enum weight_result { WEIGHT_OK, WEIGHT_NOT_A_NUMBER, WEIGHT_NEGATIVE, WEIGHT_TOO_BIG };

// A weight: digits standing alone as a token (p at its first byte), at most
// 2^63-1. "-" and digits is a negative number; anything else is not one.
weight_result scan_weight_in_full(const char*& p, const char* end, int64_t& out) {
    const char* q = p;
    bool negative = q < end && *q == '-';
    if (negative) ++q;
    if (q == end || class_of(*q) != CH_DIGIT) return WEIGHT_NOT_A_NUMBER;
    uint64_t value = 0;
    bool too_big = false;
    do {
        uint64_t d = static_cast<uint64_t>(*q - '0');
        if (value > (static_cast<uint64_t>(MAX_WEIGHT) - d) / 10) too_big = true;
        else value = value * 10 + d;
        ++q;
    } while (q < end && class_of(*q) == CH_DIGIT);
    if (q < end && class_of(*q) != CH_SPACE) return WEIGHT_NOT_A_NUMBER;
    if (negative) return WEIGHT_NEGATIVE;
    if (too_big) return WEIGHT_TOO_BIG;
    out = static_cast<int64_t>(value);
    p = q;
    return WEIGHT_OK;
}

// The same, with the common spelling (up to seven digits, far from the end
// of the bytes) read eight bytes at a time.
inline weight_result scan_weight(const char*& p, const char* end, int64_t& out) {
    if (end - p >= QUICK_ROOM) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        int n = leading_digits(word);
        if (n > 0 && n < 8 && class_of(p[n]) == CH_SPACE) {
            out = digits_value(word, n);
            p += n;
            return WEIGHT_OK;
        }
    }
    return scan_weight_in_full(p, end, out);
}

// The largest variable of the literals of a line read before (so all
// numbers, each within 32 bits).
int64_t largest_literal(const char* p, const char* end) {
    int64_t largest = 0;
    int32_t lit = 0;
    while (scan_int(p, end, lit) == SCAN_OK) largest = std::max(largest, lit < 0 ? -static_cast<int64_t>(lit) : lit);
    return largest;
}

// Counted only for a message, so the reading itself keeps no line count.
long long line_number(const char* data, const char* at) { return 1 + std::count(data, at, '\n'); }

// What went wrong inside a clause line, seen by the literal reader.
enum line_fault { FAULT_NONE, FAULT_NO_ZERO, FAULT_NOT_A_LITERAL };

// One clause line as it is read: where it is (for messages), its weight,
// and where its literals start.
// (Set field by field as the line is read, hence no initialisers: this is
// the loop of the reader.)
struct clause_line {
    const char* start;     // the line's first byte
    const char* end;       // its line feed, or the end of the bytes
    bool hard;
    int64_t weight;        // 0 for a hard clause
    const char* literals;  // the first byte after the weight
};

// What the clause lines have added up to.
struct clause_tally {
    int64_t lines = 0;
    int64_t soft_sum = 0;  // of every soft clause line, stored or not
    // The current format's variables go up to the largest one met. Those of
    // stored clauses are found from the counts at the end; only the lines
    // not stored are looked at here (few, as a rule).
    int64_t largest_unstored_var = 0;
};

class wcnf_reader {
public:
    wcnf_reader(formula& f, const char* data, size_t size, std::string* detail)
        : f_(f), data_(data), end_(data + size), detail_(detail) {}
    parse_status read();

private:
    parse_status fail(parse_status status, const std::string& what, const char* where);
    parse_status capacity_exceeded(parse_status status, int vars, int clauses, const char* where);
    parse_status read_problem_line(const char* line, const char* line_end);
    void grow_clauses(size_t entries);
    void grow_vars(size_t entries);

    // The steps of the clause lines, in the order each line takes them. They
    // run once per line, and a call each would cost a tenth of the reading:
    // they are inlined into the loop of read_clauses.
    template <bool CLASSIC>
    parse_status read_clauses(const char* p);
    [[gnu::always_inline]] inline parse_status skip_to_clause(const char*& p, const char*& line);
    template <bool CLASSIC>
    [[gnu::always_inline]] inline parse_status read_weight(const char*& p, clause_line& c);
    template <bool CLASSIC>
    [[gnu::always_inline]] inline parse_status count_line(const clause_line& c, clause_tally& tally);
    template <bool CLASSIC>
    [[gnu::always_inline]] inline parse_status read_literals(const char*& p, const clause_line& c, clause_collector& collector,
                               clause_verdict& verdict);
    template <bool CLASSIC>
    [[gnu::always_inline]] inline void keep(const clause_line& c, clause_verdict verdict, clause_collector& collector, clause_tally& tally);
    template <bool CLASSIC>
    void finish_clauses(clause_collector& collector, const clause_tally& tally);

    formula& f_;
    const char* data_;
    const char* end_;
    std::string* detail_;
    bool classic_ = false;
    bool has_top_ = false;
    int64_t top_ = 0;
    int64_t declared_vars_ = 0;
    int64_t declared_clauses_ = 0;
    size_t var_entries_ = 0;     // of the store's per-variable tables
    size_t clause_entries_ = 0;  // of the per-clause tables
};

parse_status wcnf_reader::fail(parse_status status, const std::string& what, const char* where) {
    if (detail_) *detail_ = what + (where != nullptr ? " (line " + std::to_string(line_number(data_, where)) + ")" : "");
    f_.clear();
    return status;
}

// The capacity message of the CNF reader, for the first table that cannot
// grow far enough, on the line that asks for it.
parse_status wcnf_reader::capacity_exceeded(parse_status status, int vars, int clauses, const char* where) {
    return fail(status, capacity_error(vars, clauses), where);
}

// "p wcnf VARIABLES CLAUSES [TOP]" and nothing more.
parse_status wcnf_reader::read_problem_line(const char* line, const char* line_end) {
    const char* p = line;
    std::string p_word = next_word(p, line_end);
    std::string format = next_word(p, line_end);
    if (p_word != "p" || format != "wcnf")
        return fail(PARSE_MALFORMED, "the problem line is not p wcnf VARIABLES CLAUSES [TOP]", line);
    int64_t values[3] = {0, 0, 0};
    static const char* const NAMES[3] = {"variable count", "clause count", "top weight"};
    int given = 0;
    for (; given < 3; ++given) {
        p = skip_blanks(p, line_end);
        if (p == line_end) break;
        const char* start = p;
        switch (scan_weight(p, line_end, values[given])) {
            case WEIGHT_OK:
                break;
            case WEIGHT_NEGATIVE:
                return fail(PARSE_MALFORMED, std::string("negative ") + NAMES[given] + " " + shown(start, token_end(start, line_end)), line);
            case WEIGHT_TOO_BIG:
                if (given < 2) values[given] = MAX_WEIGHT;  // beyond the capacity, said below
                else return fail(PARSE_MALFORMED, "top weight " + shown(start, token_end(start, line_end)) + " does not fit in 63 bits", line);
                p = token_end(start, line_end);
                break;
            case WEIGHT_NOT_A_NUMBER:
                return fail(PARSE_MALFORMED, std::string(NAMES[given]) + " is not a number: " + shown(start, token_end(start, line_end)), line);
        }
    }
    if (given < 2) return fail(PARSE_MALFORMED, std::string("the problem line lacks the ") + NAMES[given], line);
    if (skip_blanks(p, line_end) != line_end) {
        const char* start = skip_blanks(p, line_end);
        return fail(PARSE_MALFORMED, "unexpected text on the problem line: " + shown(start, token_end(start, line_end)), line);
    }
    if (given == 3 && values[2] == 0) return fail(PARSE_MALFORMED, "top weight 0", line);
    int vars = static_cast<int>(std::min<int64_t>(values[0], INT32_MAX));
    int clauses = static_cast<int>(std::min<int64_t>(values[1], INT32_MAX));
    if (capacity_error(vars, clauses) != nullptr) {
        parse_status status = vars > MAX_VARS - 1 ? PARSE_TOO_MANY_VARS : PARSE_TOO_MANY_CLAUSES;
        return capacity_exceeded(status, vars, clauses, line);
    }
    declared_vars_ = vars;
    declared_clauses_ = clauses;
    has_top_ = given == 3;
    top_ = values[2];
    return PARSE_OK;
}

void wcnf_reader::grow_clauses(size_t entries) {
    resize_store(f_, var_entries_, var_entries_, clause_entries_, entries);
    resize_soft_weights(f_, entries);
    clause_entries_ = entries;
}

void wcnf_reader::grow_vars(size_t entries) {
    resize_store(f_, var_entries_, entries, clause_entries_, clause_entries_);
    var_entries_ = entries;
}

parse_status wcnf_reader::read() {
    f_.clear();
    const char* p = data_;
    const char* problem = find_p_line(data_, end_);
    classic_ = problem != nullptr;
    if (classic_) {
        const char* problem_end = line_end_of(problem, end_);
        parse_status status = read_problem_line(problem, problem_end);
        if (status != PARSE_OK) return status;
        p = problem_end < end_ ? problem_end + 1 : end_;
        var_entries_ = static_cast<size_t>(declared_vars_) + 1;
        clause_entries_ = static_cast<size_t>(declared_clauses_) + 1;
    } else {
        // The sizes are learnt on the way: the tables start at what a file
        // of this size usually holds (a clause line of 16 bytes or more,
        // a variable per 32 bytes or more) and double when that is not
        // enough. What is not used is never touched, and is handed back
        // at the end.
        size_t bytes = static_cast<size_t>(end_ - data_);
        var_entries_ = std::clamp<size_t>(bytes / 32, 1024, MAX_VARS);
        clause_entries_ = std::clamp<size_t>(bytes / 16, 1024, MAX_CLAUSES);
    }
    f_.formula_weighted = true;
    allocate_store(f_, var_entries_, clause_entries_);
    allocate_soft_weights(f_, clause_entries_);
    // Every literal takes a digit and a byte apart from the next number.
    reserve_clause_space(f_, static_cast<size_t>(end_ - p) / 2 + 1);

    return classic_ ? read_clauses<true>(p) : read_clauses<false>(p);
}

template <bool CLASSIC>
parse_status wcnf_reader::read_clauses(const char* p) {
    clause_collector collector(f_, static_cast<int>(var_entries_ - 1));
    clause_tally tally;
    while (p < end_) {
        clause_line c;
        parse_status status = skip_to_clause(p, c.start);
        if (status != PARSE_OK) return status;
        if (p == end_) break;
        c.end = line_end_of(p, end_);
        if ((status = read_weight<CLASSIC>(p, c)) != PARSE_OK) return status;
        if ((status = count_line<CLASSIC>(c, tally)) != PARSE_OK) return status;
        c.literals = p;
        clause_verdict verdict;
        if ((status = read_literals<CLASSIC>(p, c, collector, verdict)) != PARSE_OK) return status;
        keep<CLASSIC>(c, verdict, collector, tally);
    }
    if (CLASSIC && tally.lines < declared_clauses_)
        return fail(PARSE_MALFORMED,
                    "the file ends after " + std::to_string(tally.lines) + " of the " +
                        std::to_string(declared_clauses_) + " declared clauses",
                    nullptr);
    // Nothing at all (an empty file, or only comments) is what a failed
    // download or a wrong path leaves: refused, as a CNF file without its p
    // line is, rather than answered as an empty formula at cost 0. A p wcnf
    // line declaring no clause, or clause lines that all drop, still mean
    // the empty formula.
    if (!CLASSIC && tally.lines == 0) return fail(PARSE_NO_PROBLEM_LINE, "no clause and no problem line", nullptr);
    finish_clauses<CLASSIC>(collector, tally);
    return PARSE_OK;
}

// Past empty and comment lines: p at the first byte of the next clause line
// that is not white space (line at the line's own first byte), or at the end.
parse_status wcnf_reader::skip_to_clause(const char*& p, const char*& line) {
    while (p < end_) {
        line = p;
        if (class_of(*p) == CH_DIGIT) return PARSE_OK;
        p = skip_blanks(p, end_);
        if (p == end_) break;
        if (*p == '\n') {
            ++p;
        } else if (*p == 'c') {
            const char* nl = line_end_of(p, end_);
            p = nl < end_ ? nl + 1 : end_;
        } else if (*p == 'p') {
            return fail(PARSE_MALFORMED, "a second problem line", line);
        } else {
            return PARSE_OK;
        }
    }
    return PARSE_OK;
}

// "h", or a weight: with a top weight, a weight of at least top is hard.
template <bool CLASSIC>
parse_status wcnf_reader::read_weight(const char*& p, clause_line& c) {
    if (*p == 'h') {
        if (CLASSIC) return fail(PARSE_MALFORMED, "a hard clause marked h in a file with a p wcnf line", c.start);
        ++p;
        if (p < end_ && class_of(*p) != CH_SPACE)
            return fail(PARSE_MALFORMED, "not a weight: " + shown(p - 1, token_end(p, end_)), c.start);
        c.hard = true;
        c.weight = 0;
        return PARSE_OK;
    }
    const char* start = p;
    switch (scan_weight(p, end_, c.weight)) {
        case WEIGHT_OK:
            break;
        case WEIGHT_NOT_A_NUMBER:
            return fail(PARSE_MALFORMED, "not a weight: " + shown(start, token_end(start, end_)), c.start);
        case WEIGHT_NEGATIVE:
            return fail(PARSE_MALFORMED, "negative weight " + shown(start, token_end(start, end_)), c.start);
        case WEIGHT_TOO_BIG:
            return fail(PARSE_MALFORMED, "weight " + shown(start, token_end(start, end_)) + " does not fit in 63 bits",
                        c.start);
    }
    c.hard = has_top_ && c.weight >= top_;
    return PARSE_OK;
}

// The limits on the lines: the declared count (or the capacity), and the
// sum of the soft weights below 2^63.
template <bool CLASSIC>
parse_status wcnf_reader::count_line(const clause_line& c, clause_tally& tally) {
    const int64_t line_limit = CLASSIC ? declared_clauses_ : MAX_CLAUSES - 1;
    if (tally.lines == line_limit) {
        if (CLASSIC)
            return fail(PARSE_MALFORMED, "more clauses than the " + std::to_string(declared_clauses_) + " declared",
                        c.start);
        return capacity_exceeded(PARSE_TOO_MANY_CLAUSES, 0, MAX_CLAUSES, c.start);
    }
    ++tally.lines;
    if (!c.hard) {
        if (c.weight > MAX_WEIGHT - tally.soft_sum)
            return fail(PARSE_MALFORMED, "the soft weights add up to 2^63 or more", c.start);
        tally.soft_sum += c.weight;
    }
    return PARSE_OK;
}

// The literals up to the 0 that ends the clause, on the clause's own line,
// and nothing after it; p then goes past the line. In the current format a
// variable beyond the tables grows them and the line is read again.
template <bool CLASSIC>
parse_status wcnf_reader::read_literals(const char*& p, const clause_line& c, clause_collector& collector,
                                        clause_verdict& verdict) {
    line_fault fault = FAULT_NONE;
    const char* fault_at = nullptr;
    const char* const end = end_;
    const char* const line_end = c.end;
    // A number past the end of the line (the scanner skips line feeds like
    // any white space) means the line ended before its 0; so does the end
    // of the bytes.
    auto next_literal = [&]() -> int32_t {
        int32_t lit = 0;
        scan_result r = scan_int(p, end, lit);
        if (p > line_end || r == SCAN_END) {
            fault = FAULT_NO_ZERO;
            return 0;
        }
        if (r == SCAN_NOT_A_NUMBER) {
            fault = FAULT_NOT_A_LITERAL;
            fault_at = p;
            return 0;
        }
        // (A clamped value is beyond every limit: the collector refuses it.)
        return lit;
    };
    const char* const literals_start = c.literals;
    for (;;) {
        verdict = collector.collect(next_literal);
        if (verdict != CLAUSE_OUT_OF_RANGE) break;
        if (CLASSIC)
            return fail(PARSE_LITERAL_OUT_OF_RANGE,
                        "literal " + spelled_before(literals_start, p) + " is beyond the " +
                            std::to_string(declared_vars_) + " declared variables",
                        c.start);
        int64_t var = std::abs(static_cast<int64_t>(collector.bad_literal()));
        if (var > MAX_VARS - 1) return capacity_exceeded(PARSE_TOO_MANY_VARS, MAX_VARS, 0, c.start);
        // The tables double (at least to hold the variable).
        size_t entries = std::min<size_t>(std::max<size_t>(var_entries_ * 2, static_cast<size_t>(var) + 1), MAX_VARS);
        grow_vars(entries);
        collector.raise_limit(static_cast<int>(entries - 1));
        p = literals_start;
        fault = FAULT_NONE;
    }
    if (fault == FAULT_NO_ZERO) return fail(PARSE_MALFORMED, "the clause does not end with 0 on its line", c.start);
    if (fault == FAULT_NOT_A_LITERAL)
        return fail(PARSE_MALFORMED, "not a literal: " + shown(fault_at, token_end(fault_at, end)), c.start);
    p = skip_blanks(p, line_end);
    if (p != line_end)
        return fail(PARSE_MALFORMED, "text after the 0 that ends the clause: " + shown(p, token_end(p, end)), c.start);
    p = line_end < end ? line_end + 1 : end;
    return PARSE_OK;
}

// A clause read whole goes to the store, hard or with its weight; one that
// is always satisfied or costs nothing is dropped, and an empty one makes
// the formula infeasible (hard) or costs every assignment its weight.
template <bool CLASSIC>
void wcnf_reader::keep(const clause_line& c, clause_verdict verdict, clause_collector& collector,
                       clause_tally& tally) {
    if (verdict == CLAUSE_TAUTOLOGY || (!c.hard && c.weight == 0)) {
        if (!CLASSIC)
            tally.largest_unstored_var = std::max(tally.largest_unstored_var, largest_literal(c.literals, c.end));
        return;
    }
    if (collector.size() == 0) {
        if (c.hard) f_.empty_hard_clause = true;
        else f_.fixed_soft_cost += c.weight;
        return;
    }
    if (!CLASSIC && static_cast<size_t>(f_.num_clauses) + 1 >= clause_entries_)
        grow_clauses(std::min<size_t>(clause_entries_ * 2, MAX_CLAUSES));
    int index = f_.num_clauses++;
    collector.store(index);
    if (c.hard) {
        set_soft_weight(f_, static_cast<size_t>(index), HARD_CLAUSE);
        ++f_.num_hard_clauses;
    } else {
        set_soft_weight(f_, static_cast<size_t>(index), c.weight);
        f_.total_soft_weight += c.weight;
    }
}

// The variable count (declared, or the largest variable met, the tables
// shrunk to it in place), and the occurrence lists.
template <bool CLASSIC>
void wcnf_reader::finish_clauses(clause_collector& collector, const clause_tally& tally) {
    collector.finish();
    if (CLASSIC) {
        f_.num_vars = static_cast<int>(declared_vars_);
    } else {
        size_t largest = var_entries_ - 1;
        while (largest > 0 && f_.var_lit_count[largest] == 0) --largest;
        f_.num_vars = static_cast<int>(std::max<int64_t>(static_cast<int64_t>(largest), tally.largest_unstored_var));
        size_t vars = static_cast<size_t>(f_.num_vars) + 1;
        size_t clauses = static_cast<size_t>(f_.num_clauses) + 1;
        resize_store(f_, vars, vars, clauses, clauses);
        resize_soft_weights(f_, clauses);
    }
    finish_store(f_, collector.clauses_with_literals(), collector.literals());
    set_weight_limits(f_);
}

// s ends with suffix.
bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

parse_status parse_wcnf(formula& f, const char* data, size_t size, std::string* detail) {
    wcnf_reader reader(f, data, size, detail);
    return reader.read();
}

bool wcnf_by_name(const char* path) {
    std::string name(path);
    for (const char* packed : {".gz", ".xz", ".bz2"}) {
        if (ends_with(name, packed)) {
            name.resize(name.size() - std::strlen(packed));
            break;
        }
    }
    return ends_with(name, ".wcnf");
}

bool wcnf_by_content(const char* data, size_t size) {
    const char* end = data + size;
    const char* problem = find_p_line(data, end);
    if (problem != nullptr) {
        // The CNF reader skips the first two words of its problem line;
        // "p wcnf" as those two words means a weighted file.
        const char* line_end = line_end_of(problem, end);
        const char* p = problem;
        return next_word(p, line_end) == "p" && next_word(p, line_end) == "wcnf";
    }
    return find_line_starting(data, end, 'h') != nullptr;
}

}  // namespace minfalse
