// The DIMACS reader: what gets stored for each kind of input, and what gets
// rejected, from in-memory text; then the command line of the binary as it
// is typed: its faults, options after the instance, standard input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formula/dimacs.h"
#include "formula/formula.h"
#include "support/compress.h"
#include "support/run.h"
#include "support/spawn.h"
#include "support/text.h"

using namespace minfalse;

namespace {

// The formula the tests read into.
formula F;

using clause_list = std::vector<std::vector<int>>;

struct reader_case {
    const char* name;
    const char* text;
    parse_status status;
    int vars;              // expected num_vars (on PARSE_OK)
    int clauses;           // expected num_clauses
    clause_list stored;    // literals of each stored clause, in order
    std::vector<const char*> detail_has = {};  // words the rejection must name
};

// Test names say which case failed; gtest need not dump its bytes.
void PrintTo(const reader_case& c, std::ostream* os) { *os << c.name; }

parse_status parse(const std::string& text, std::string* detail = nullptr) {
    return parse_dimacs(F, text.data(), text.size(), detail);
}

clause_list stored_clauses() {
    clause_list out;
    for (int c = 0; c < F.num_clauses; ++c) {
        std::vector<int> lits;
        for (int j = 0; j < F.clause_lit_count[c]; ++j) {
            const lit_occurrence& lit = F.clause_lit[c][j];
            int v = static_cast<int>(lit.var_index);
            lits.push_back(lit.is_positive ? v : -v);
        }
        out.push_back(lits);
    }
    return out;
}

// var_lit must hold, per variable, a copy of each of its occurrences by
// ascending clause number; derived here from the clause lists.
void expect_var_lit_matches(const clause_list& clauses) {
    for (int v = 1; v <= F.num_vars; ++v) {
        std::vector<std::vector<int>> expected, actual;
        for (size_t c = 0; c < clauses.size(); ++c)
            for (int lit : clauses[c])
                if (std::abs(lit) == v) expected.push_back({static_cast<int>(c), v, lit > 0 ? 1 : 0});
        for (int i = 0; i < F.var_lit_count[v]; ++i)
            actual.push_back({static_cast<int>(F.var_lit[v][i].clause_index), v,
                              static_cast<int>(F.var_lit[v][i].is_positive)});
        EXPECT_EQ(actual, expected) << "var_lit of variable " << v;
    }
}

const std::string SIMPLE_BODY = "p cnf 3 2\n1 -2 0\n2 3 0\n";
const clause_list SIMPLE = {{1, -2}, {2, 3}};

const reader_case CASES[] = {
    {"plain", "p cnf 3 2\n1 -2 0\n2 3 0\n", PARSE_OK, 3, 2, SIMPLE},
    {"comments_and_blank_lines_before_problem_line", "c first\n\nc second line\n\n\np cnf 3 2\n1 -2 0\n2 3 0\n",
     PARSE_OK, 3, 2, SIMPLE},
    {"any_line_not_starting_with_p_is_skipped", "x 9 9\n p cnf 7 7\n\tp cnf 8 8\np cnf 3 2\n1 -2 0\n2 3 0\n", PARSE_OK,
     3, 2, SIMPLE},
    {"first_word_pxyz", "pxyz anything 3 2\n1 -2 0\n2 3 0\n", PARSE_OK, 3, 2, SIMPLE},
    {"crlf_line_ends", "c first\r\n\r\np cnf 3 2\r\n1 -2 0\r\n2 3 0\r\n", PARSE_OK, 3, 2, SIMPLE},
    {"tabs_and_other_white_space", "p\tcnf\t3\t2\n1\v-2\f0\t2 \r 3\n0\n", PARSE_OK, 3, 2, SIMPLE},
    {"several_clauses_on_one_line", "p cnf 3 2\n1 -2 0 2 3 0\n", PARSE_OK, 3, 2, SIMPLE},
    {"one_clause_over_several_lines", "p cnf 3 2\n1\n\n-2\n0\n2\n3\n0\n", PARSE_OK, 3, 2, SIMPLE},
    {"repeat_dropped", "p cnf 2 1\n1 1 2 0\n", PARSE_OK, 2, 1, {{1, 2}}},
    // Repeats and complements on either side of the length where a clause
    // stops comparing against its own literals and switches to marks.
    {"repeats_around_eight_literals", "p cnf 12 2\n1 2 3 4 5 6 7 8 8 1 9 2 10 0\n3 3 11 -12 11 0\n", PARSE_OK, 12,
     2, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3, 11, -12}}},
    {"complement_of_an_early_literal_after_eight", "p cnf 12 2\n1 2 3 4 5 6 7 8 9 -1 0\n4 5 0\n", PARSE_OK, 12, 1,
     {{4, 5}}},
    {"complement_as_the_ninth_literal", "p cnf 12 2\n1 2 3 4 5 6 7 8 -8 0\n-4 0\n", PARSE_OK, 12, 1, {{-4}}},
    {"repeats_anywhere_keep_first_order", "p cnf 3 1\n-3 1 -3 2 1 -3 0\n", PARSE_OK, 3, 1, {{-3, 1, 2}}},
    {"tautology_x_then_not_x_slot_reused", "p cnf 2 3\n1 -1 2 0\n2 0\n-2 1 0\n", PARSE_OK, 2, 2, {{2}, {-2, 1}}},
    {"tautology_not_x_after_x_later", "p cnf 2 2\n2 1 -2 0\n1 0\n", PARSE_OK, 2, 1, {{1}}},
    {"tautology_with_repeats_after_mark", "p cnf 2 2\n1 -1 -1 -1 1 0\n-2 0\n", PARSE_OK, 2, 1, {{-2}}},
    {"every_clause_tautological", "p cnf 1 2\n1 -1 0\n-1 1 0\n", PARSE_OK, 1, 0, {}},
    {"lone_zero_is_an_empty_clause", "p cnf 2 3\n1 0\n0\n2 0\n", PARSE_OK, 2, 3, {{1}, {}, {2}}},
    {"plus_sign_and_minus_zero", "p cnf 3 2\n+3 1 -0 +2 0\n", PARSE_OK, 3, 2, {{3, 1}, {2}}},
    {"leading_zeros", "p cnf 003 2\n01 -0002 0 00 3 0\n", PARSE_OK, 3, 2, {{1, -2}, {}}},
    {"number_ends_at_first_non_digit", "p cnf 12 2\n12abc 3 0\n", PARSE_OK, 12, 2, {{12}, {}}},
    // Numbers are read eight digits at a time away from the end of the text:
    // runs of seven, eight and nine digits, signs and numbers that touch.
    {"digit_runs_around_eight_and_touching_numbers",
     "p cnf 20 4\n0000012 -00000013 000000014 00000000000000000015 0\n16-17+18 -0 19\t-00000020 0\n+0 0\n"
     "1 -000000001 0                                        \n",
     PARSE_OK, 20, 4, {{12, -13, 14, 15}, {16, -17, 18}, {19, -20}, {}}},
    {"nine_digit_literal_beyond_num_vars", "p cnf 20 1\n1 2 3 100000001 0                                        \n",
     PARSE_LITERAL_OUT_OF_RANGE, 0, 0, {}, {"100000001", "20"}},
    {"counts_x_5", "p cnf x 5\n1 0\n", PARSE_OK, 0, 0, {}},
    {"clause_count_on_next_line_is_zero", "p cnf 3\n2\n1 0\n2 0\n", PARSE_OK, 3, 0, {}},
    {"problem_line_with_trailing_words", "p cnf 3 2 extra 99\n1 -2 0\n2 3 0\n", PARSE_OK, 3, 2, SIMPLE},
    {"declared_count_zero_ignores_the_rest", "p cnf 3 0\n1 2 0\n9 garbage 77 0\n", PARSE_OK, 3, 0, {}},
    {"negative_clause_count_reads_nothing", "p cnf 3 -2\n1 2 0\n", PARSE_OK, 3, 0, {}},
    {"percent_and_zero_trailers_never_read", "p cnf 3 2\n1 -2 0\n2 3 0\n%\n0\n\n", PARSE_OK, 3, 2, SIMPLE},
    {"comment_after_problem_line_at_boundary", "p cnf 3 3\n1 2 0\nc a comment\n3 0\n", PARSE_OK, 3, 3,
     {{1, 2}, {}, {}}},
    {"comment_after_problem_line_inside_clause", "p cnf 3 2\n1\nc a comment\n2 0\n", PARSE_OK, 3, 2, {{1}, {}}},
    {"ends_right_after_problem_line", "p cnf 3 2\n", PARSE_OK, 3, 2, {{}, {}}},
    {"ends_inside_problem_line", "p cnf 3 2", PARSE_OK, 3, 2, {{}, {}}},
    {"ends_at_clause_boundary", "p cnf 3 3\n1 2 0\n", PARSE_OK, 3, 3, {{1, 2}, {}, {}}},
    {"ends_inside_clause", "p cnf 3 3\n1 2 0\n3 -1", PARSE_OK, 3, 3, {{1, 2}, {3, -1}, {}}},
    {"ends_inside_clause_on_a_repeat", "p cnf 3 2\n3 3", PARSE_OK, 3, 2, {{3}, {}}},
    {"ends_inside_tautological_clause", "p cnf 3 2\n1 2 0\n3 -3", PARSE_OK, 3, 1, {{1, 2}}},
    {"variable_that_occurs_nowhere", "p cnf 5 2\n1 -2 0\n2 5 0\n", PARSE_OK, 5, 2, {{1, -2}, {2, 5}}},
    {"no_problem_line", "c only a comment\n1 2 0\n", PARSE_NO_PROBLEM_LINE, 0, 0, {}},
    {"empty_input", "", PARSE_NO_PROBLEM_LINE, 0, 0, {}},
    {"literal_beyond_num_vars", "p cnf 3 2\n1 2 0\n-4 1 0\n", PARSE_LITERAL_OUT_OF_RANGE, 0, 0, {}, {"-4", "3"}},
    {"literal_beyond_32_bits", "p cnf 3 1\n99999999999 0\n", PARSE_LITERAL_OUT_OF_RANGE, 0, 0, {}, {"99999999999"}},
    {"literal_beyond_num_vars_in_tautology", "p cnf 3 1\n1 -1 4 0\n", PARSE_LITERAL_OUT_OF_RANGE, 0, 0, {}, {"4"}},
    {"vars_one_above_capacity", "p cnf 10000010 1\n1 0\n", PARSE_TOO_MANY_VARS, 0, 0, {},
     {"the number of variables exceeds MAX_VARS, please enlarge MAX_VARS. (line 1)"}},
    {"capacity_names_the_problem_line", "c one\nc two\np cnf 3 41000050\n", PARSE_TOO_MANY_CLAUSES, 0, 0, {},
     {"(line 3)"}},
    {"vars_beyond_32_bits_clamped", "p cnf 99999999999 1\n", PARSE_TOO_MANY_VARS, 0, 0, {}, {"MAX_VARS"}},
    {"clauses_one_above_capacity", "p cnf 3 41000050\n1 0\n", PARSE_TOO_MANY_CLAUSES, 0, 0, {},
     {"the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES. (line 1)"}},
    {"clauses_beyond_32_bits_clamped", "p cnf 3 99999999999\n", PARSE_TOO_MANY_CLAUSES, 0, 0, {}, {"MAX_CLAUSES"}},
    {"both_above_capacity_names_variables", "p cnf 10000010 41000050\n", PARSE_TOO_MANY_VARS, 0, 0, {},
     {"MAX_VARS"}},
};

class Reader : public ::testing::TestWithParam<reader_case> {};

TEST_P(Reader, StoresOrRejects) {
    const reader_case& r = GetParam();
    std::string detail;
    parse_status status = parse(r.text, &detail);
    ASSERT_EQ(status, r.status) << detail;
    if (status != PARSE_OK) {
        for (const char* word : r.detail_has) EXPECT_NE(detail.find(word), std::string::npos) << detail;
        F.clear();
        return;
    }
    EXPECT_EQ(F.num_vars, r.vars);
    EXPECT_EQ(F.num_clauses, r.clauses);
    clause_list stored = stored_clauses();
    EXPECT_EQ(stored, r.stored);
    int empty = 0;
    for (const auto& c : r.stored) empty += c.empty() ? 1 : 0;
    EXPECT_EQ(F.num_empty_clauses, empty);
    expect_var_lit_matches(r.stored);
    F.clear();
}

// Trailing white space never changes what is read; with enough of it every
// number of a case is read far from the end of the text, where the reader
// takes its quick path, so each case is checked along both paths.
TEST_P(Reader, TrailingWhiteSpaceChangesNothing) {
    const reader_case& r = GetParam();
    std::string detail, padded_detail;
    parse_status status = parse(r.text, &detail);
    clause_list stored = status == PARSE_OK ? stored_clauses() : clause_list{};
    int vars = F.num_vars, clauses = F.num_clauses;
    F.clear();
    for (const char* tail : {" ", "\n", " \t\r\n\v\f"}) {
        std::string padded = r.text;
        while (padded.size() < std::string(r.text).size() + 64) padded += tail;
        ASSERT_EQ(parse(padded, &padded_detail), status) << padded_detail;
        EXPECT_EQ(padded_detail, detail);
        if (status == PARSE_OK) {
            EXPECT_EQ(F.num_vars, vars);
            EXPECT_EQ(F.num_clauses, clauses);
            EXPECT_EQ(stored_clauses(), stored);
            expect_var_lit_matches(stored);
        }
        F.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reader, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, VarLitOfTheWorkedExample) {
    ASSERT_EQ(parse(SIMPLE_BODY), PARSE_OK);
    ASSERT_EQ(F.var_lit_count[2], 2);
    EXPECT_EQ(F.var_lit[2][0].clause_index, 0);
    EXPECT_EQ(F.var_lit[2][0].is_positive, 0);
    EXPECT_EQ(F.var_lit[2][1].clause_index, 1);
    EXPECT_EQ(F.var_lit[2][1].is_positive, 1);
    // The flip reads each entry as one word, clause * 2 + sign.
    EXPECT_EQ(occurrence_code(F.var_lit[2][0]), 0u);
    EXPECT_EQ(occurrence_code(F.var_lit[2][1]), 3u);
    F.clear();
}

TEST(Reader, RereadingReplacesThePreviousFormula) {
    ASSERT_EQ(parse("p cnf 9 4\n1 2 3 4 5 6 7 8 9 0\n0\n0\n-9 0\n"), PARSE_OK);
    ASSERT_EQ(parse(SIMPLE_BODY), PARSE_OK);
    EXPECT_EQ(F.num_vars, 3);
    EXPECT_EQ(F.num_empty_clauses, 0);
    EXPECT_EQ(stored_clauses(), SIMPLE);
    expect_var_lit_matches(SIMPLE);
    F.clear();
}

// A long clause read in one pass, with repeats and a late complement: the
// verdicts must be those of comparing each literal with all earlier ones.
TEST(Reader, LongClausesKeepRepeatAndTautologyVerdicts) {
    const int n = 100000;
    std::string text = "p cnf " + std::to_string(n) + " 3\n";
    std::vector<int> expected;
    for (int v = 1; v <= n; ++v) {
        int lit = v % 3 == 0 ? -v : v;
        text += std::to_string(lit) + " " + std::to_string(lit) + " ";
        expected.push_back(lit);
    }
    text += "0\n";
    for (int v = 1; v <= n; ++v) text += std::to_string(v) + " ";
    text += std::to_string(-(n / 2)) + " 0\n";
    text += "5 -7 0\n";  // takes the slot of the dropped tautology
    ASSERT_EQ(parse(text), PARSE_OK);
    ASSERT_EQ(F.num_clauses, 2);
    clause_list stored = stored_clauses();
    EXPECT_EQ(stored[0], expected);
    EXPECT_EQ(stored[1], (std::vector<int>{5, -7}));
    F.clear();
}

// Large formulas whose variables mostly occur up to OCC_SLOT_SIZE times keep
// those lists in fixed slots, where a flip finds them from the variable
// alone; the other lists, and every list of a formula whose slots would take
// too much room, go back to back. Either way var_lit[v] must be v's
// occurrences in clause order.
struct slot_case {
    const char* name;
    int vars;
    int clauses;
    int extra_of_var_1;  // further clauses holding variable 1: a long list
    bool slotted;
};
void PrintTo(const slot_case& c, std::ostream* os) { *os << c.name; }

class OccurrenceSlots : public ::testing::TestWithParam<slot_case> {};

TEST_P(OccurrenceSlots, ListsAreTheOccurrencesInClauseOrder) {
    const slot_case& param = GetParam();
    // Three distinct variables per clause, from a fixed linear congruential
    // sequence; variable 1 then joins extra clauses with two others.
    uint64_t state = 12345;
    auto next_var = [&state, &param] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<uint64_t>(param.vars)) + 1;
    };
    clause_list clauses;
    for (int c = 0; c < param.clauses + param.extra_of_var_1; ++c) {
        int a = c < param.clauses ? next_var() : 1, b, d;
        do b = next_var(); while (b == a);
        do d = next_var(); while (d == a || d == b);
        clauses.push_back({a, c % 2 ? -b : b, c % 3 ? d : -d});
    }
    std::string text = "p cnf " + std::to_string(param.vars) + " " + std::to_string(clauses.size()) + "\n";
    for (const auto& clause : clauses) {
        for (int lit : clause) text += std::to_string(lit) + " ";
        text += "0\n";
    }
    ASSERT_EQ(parse(text), PARSE_OK);
    ASSERT_EQ(F.occ_slots != nullptr, param.slotted);

    std::vector<std::vector<std::vector<int>>> expected(static_cast<size_t>(param.vars) + 1);
    for (size_t c = 0; c < clauses.size(); ++c)
        for (int lit : clauses[c])
            expected[static_cast<size_t>(std::abs(lit))].push_back({static_cast<int>(c), std::abs(lit), lit > 0 ? 1 : 0});
    const var_occurrence* slots_end = F.occ_slots + (static_cast<ptrdiff_t>(F.num_vars) + 1) * OCC_SLOT_SIZE;
    int in_slots = 0;
    for (int v = 1; v <= F.num_vars; ++v) {
        std::vector<std::vector<int>> actual;
        for (int i = 0; i < F.var_lit_count[v]; ++i)
            actual.push_back({static_cast<int>(F.var_lit[v][i].clause_index), v,
                              static_cast<int>(F.var_lit[v][i].is_positive)});
        ASSERT_EQ(actual, expected[static_cast<size_t>(v)]) << "var_lit of variable " << v;
        if (F.occ_slots == nullptr) continue;
        if (F.var_lit_count[v] <= OCC_SLOT_SIZE) {
            ASSERT_EQ(F.var_lit[v], F.occ_slots + static_cast<ptrdiff_t>(v) * OCC_SLOT_SIZE) << "variable " << v;
            ++in_slots;
        } else {
            ASSERT_TRUE(F.var_lit[v] >= slots_end) << "variable " << v << " overwrites the slots";
        }
    }
    if (param.slotted) {
        EXPECT_GT(F.var_lit_count[1], OCC_SLOT_SIZE);
        EXPECT_GT(in_slots, param.vars / 2);
    }
    F.clear();
    EXPECT_EQ(F.occ_slots, nullptr);
}

const slot_case SLOT_CASES[] = {
    {"random_3sat_with_a_long_list", 40000, 168000, 300, true},
    {"too_many_variables_for_slots", 300000, 50000, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Large, OccurrenceSlots, ::testing::ValuesIn(SLOT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The boundaries themselves: the largest declared counts pass the capacity
// test (checked without building tables of that size), one more fails.
TEST(Reader, CapacityBoundaries) {
    EXPECT_EQ(capacity_error(10000009, 41000049), nullptr);
    EXPECT_EQ(capacity_error(0, 0), nullptr);
    EXPECT_EQ(capacity_error(INT_MIN, INT_MIN), nullptr);
    EXPECT_STREQ(capacity_error(10000010, 0), "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS.");
    EXPECT_STREQ(capacity_error(0, 41000050), "the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES.");
    EXPECT_STREQ(capacity_error(10000010, 41000050),
                 "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS.");
    EXPECT_STREQ(capacity_error(INT_MAX, 5), "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS.");
}

// ---------------------------------------------------------------------------
// The command line of the binary.

bool has_search_output(const std::string& output) {
    return output.find("\no ") != std::string::npos || output.rfind("o ", 0) == 0 ||
           output.find("s UNKNOWN") != std::string::npos || output.find("\nv") != std::string::npos;
}

// A line saying what is wrong, then the usage line, as it always was; the
// options' help follows on comment lines.
TEST(CommandLine, WrongArgumentCountPrintsUsage) {
    const std::string usage = std::string("c Usage: ") + MINFALSE_BINARY + " <instance>\n";
    struct {
        std::vector<std::string> args;
        const char* why;
    } const rows[] = {
        {{}, "c no instance given\n"},
        {{"a.cnf", "b.cnf"}, "c more than one instance: a.cnf b.cnf\n"},
    };
    for (const auto& row : rows) {
        run_result run = run_binary(row.args);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output.substr(0, std::strlen(row.why) + usage.size()), row.why + usage);
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("c ", 0), 0u) << line;
    }
}

// The command line as it is typed: options on either side of the instance,
// the instance count, and "-" for standard input (a pipe, a redirected
// file, compressed, either format, nothing at all, closed). Each row: the
// arguments, what standard input holds, the status, the first line (a final
// * makes it a prefix) and, for a run, the closing block's instance line.
struct typed_case {
    const char* name;
    std::vector<std::string> args;  // INSTANCE stands for the file of the row
    enum { NO_INPUT, PIPE, REDIRECT, CLOSED } input;
    const char* content;  // of the row's file; nullptr: the golden uf20-01.cnf
    bool gzip_it;         // the file is the content gzip-compressed
    int status;
    const char* first_line;
    const char* instance_line = nullptr;  // INSTANCE stands for the file's path
};

void PrintTo(const typed_case& c, std::ostream* os) { *os << c.name; }

const char* const CLASSIC_WCNF = "p wcnf 3 4 10\n10 1 2 0\n10 -1 3 0\n4 -2 0\n1 -3 0\n";
const char* const CURRENT_WCNF = "c no p line\nh 1 2 0\nh -1 3 0\n4 -2 0\n1 -3 0\n";

const typed_case TYPED[] = {
    {"options_after_instance", {"INSTANCE", "--time-limit=5", "--seed", "2"}, typed_case::NO_INPUT, nullptr, false, 0,
     "o *", "c instance = INSTANCE"},
    {"options_around_instance", {"-v", "INSTANCE", "-j1"}, typed_case::NO_INPUT, nullptr, false, 0, "o *",
     "c instance = INSTANCE"},
    {"wcnf_options_after_instance", {"INSTANCE", "--time-limit=5"}, typed_case::NO_INPUT, CLASSIC_WCNF, false, 0, "o 1",
     "c instance = INSTANCE"},
    // Short names: a long path is cut in that line, and the checkout's own
    // path may be of any length.
    {"two_instances", {"a.cnf", "b.cnf", "--seed=1"}, typed_case::NO_INPUT, nullptr, false, 255,
     "c more than one instance: a.cnf b.cnf"},
    {"only_options", {"--seed=1", "-v"}, typed_case::NO_INPUT, nullptr, false, 255, "c no instance given"},
    {"stdin_pipe_cnf", {"-"}, typed_case::PIPE, nullptr, false, 0, "o *", "c instance = -"},
    {"stdin_redirected_cnf", {"--seed=1", "-"}, typed_case::REDIRECT, nullptr, false, 0, "o *", "c instance = -"},
    {"stdin_after_dash_dash", {"--", "-"}, typed_case::PIPE, nullptr, false, 0, "o *", "c instance = -"},
    {"stdin_gzip_pipe", {"-"}, typed_case::PIPE, nullptr, true, 0, "o *", "c instance = -"},
    {"stdin_classic_wcnf", {"-", "--time-limit=5"}, typed_case::PIPE, CLASSIC_WCNF, false, 0, "o 1", "c instance = -"},
    {"stdin_current_wcnf", {"-"}, typed_case::REDIRECT, CURRENT_WCNF, false, 0, "o 1", "c instance = -"},
    {"stdin_gzip_wcnf", {"-"}, typed_case::PIPE, CURRENT_WCNF, true, 0, "o 1", "c instance = -"},
    {"stdin_empty", {"-"}, typed_case::PIPE, "", false, 255,
     "c Invalid instance -: no problem line (p cnf VARIABLES CLAUSES)"},
    {"stdin_closed", {"-"}, typed_case::CLOSED, nullptr, false, 255, "c Cannot read -: Bad file descriptor"},
    {"stdin_bad_gzip", {"-"}, typed_case::PIPE, "\x1f\x8b\x08", false, 255,
     "c Invalid instance -: truncated gzip data"},
};

class TypedCommandLine : public ::testing::TestWithParam<typed_case> {};

std::string single_quoted(const std::string& word) { return "'" + word + "'"; }

TEST_P(TypedCommandLine, RunsOrSaysWhy) {
    const typed_case& c = GetParam();
    std::string file = test_data("golden/uf20-01.cnf");
    const bool scratch = c.content != nullptr || c.gzip_it;
    if (scratch) {
        file = scratch_path(std::string(c.name) + (c.content == CLASSIC_WCNF ? ".wcnf" : ".txt"));
        std::string text = c.content != nullptr ? std::string(c.content) : read_file(test_data("golden/uf20-01.cnf"));
        write_file(file, c.gzip_it ? compress_as(COMPRESSION_GZIP, text) : text);
    }
    std::string command = "exec " + single_quoted(MINFALSE_BINARY);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        if (a == "INSTANCE") a = file;
        command += ' ';
        command += single_quoted(a);
    }
    switch (c.input) {
        case typed_case::NO_INPUT:
            command += " </dev/null";
            break;
        case typed_case::PIPE:
            command = "cat " + single_quoted(file) + " | (" + command + ")";
            break;
        case typed_case::REDIRECT:
            command += " <" + single_quoted(file);
            break;
        case typed_case::CLOSED:
            command += " <&-";
            break;
    }
    run_result run = run_command({"/bin/sh", "-c", command});
    EXPECT_EQ(run.status, c.status) << run.output.substr(0, 300);
    std::string first = run.output.substr(0, run.output.find('\n'));
    std::string want = replace_all(c.first_line, "INSTANCE", file);
    if (want.back() == '*') EXPECT_EQ(first.rfind(want.substr(0, want.size() - 1), 0), 0u) << first;
    else EXPECT_EQ(first, want);
    if (c.instance_line != nullptr) {
        std::string line = replace_all(c.instance_line, "INSTANCE", file);
        EXPECT_NE(run.output.find("\n" + line + "\n"), std::string::npos) << run.output.substr(0, 300);
        EXPECT_NE(run.output.find("\nc verifying successful!\n"), std::string::npos) << run.output.substr(0, 300);
    } else {
        EXPECT_EQ(c.status, 255);
    }
    // Only what the test wrote: the checkout itself may lie under TempDir().
    if (scratch) unlink(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Rows, TypedCommandLine, ::testing::ValuesIn(TYPED),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef MINFALSE_MPI_BINARY
// Every rank of minfalse-mpi reads the instance, and standard input reaches
// rank 0 alone: "-" is refused with one line, before any reading.
TEST(CommandLine, MpiRefusesStandardInput) {
    std::string command = std::string("exec ") + MINFALSE_MPIRUN +
                          " --allow-run-as-root --oversubscribe -np 2 " + MINFALSE_MPI_BINARY + " - <" +
                          test_data("golden/uf20-01.cnf") + " 2>/dev/null";
    run_result run = run_command({"/bin/sh", "-c", command});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.output,
              "c minfalse-mpi cannot read the instance from standard input (every rank reads it): give its path\n");
}
#endif

TEST(CommandLine, MissingFileIsAnInvalidFilename) {
    const std::string path = scratch_path("does_not_exist.cnf");
    run_result run = run_binary({path});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "c Invalid filename: " + path + "\n");
}

// Files that open but cannot serve as an instance: one comment line naming
// the path, status 255, and no search output.
TEST(CommandLine, UnusableFilesAreRejectedWithOneCommentLine) {
    const std::string dir = scratch_path("a_directory");
    mkdir(dir.c_str(), 0700);
    const std::string no_p = scratch_path("no_problem_line.cnf");
    write_file(no_p, "c nothing but comments\n1 2 0\n");
    const std::string empty = scratch_path("empty.cnf");
    write_file(empty, "");
    const std::string wide = scratch_path("literal_out_of_range.cnf");
    write_file(wide, "p cnf 3 1\n1 -4 0\n");
    for (const std::string& path : {dir, no_p, empty, wide}) {
        run_result run = run_binary({path});
        EXPECT_EQ(run.status, 255) << path;
        EXPECT_EQ(run.output.rfind("c ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(path), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(has_search_output(run.output)) << run.output;
    }
    run_result run = run_binary({wide});
    EXPECT_NE(run.output.find("-4"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find('3'), std::string::npos) << run.output;
    rmdir(dir.c_str());
    unlink(no_p.c_str());
    unlink(empty.c_str());
    unlink(wide.c_str());
}

// The capacity messages, verbatim, on a comment line naming the file and the
// line that declares (or, in the current WCNF format, holds) too much.
TEST(CommandLine, CapacityOverflowPrintsItsMessage) {
    const char* const VARS = "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS.";
    const char* const CLAUSES = "the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES.";
    struct {
        const char* file;
        const char* text;
        const char* message;
        int line;
    } const rows[] = {
        {"too_big.cnf", "p cnf 10000010 1\n1 0\n", VARS, 1},
        {"too_big.cnf", "c a comment\np cnf 1 41000050\n1 0\n", CLAUSES, 2},
        {"too_big.cnf", "p cnf 10000010 41000050\n1 0\n", VARS, 1},
        {"too_big.cnf", "p cnf 20000000 1\n1 0\n", VARS, 1},
        {"too_big.wcnf", "c\nc\np wcnf 10000010 1\n1 1 0\n", VARS, 3},
        {"too_big.wcnf", "p wcnf 1 41000050 5\n5 1 0\n", CLAUSES, 1},
        {"too_big.wcnf", "h 1 0\nh 2000000000 0\n", VARS, 2},
        {"too_big.wcnf", "h 1 0\n3 -2 0\nc\n1 10000010 0\n", VARS, 4},
    };
    for (const auto& row : rows) {
        const std::string path = scratch_path(row.file);
        write_file(path, row.text);
        run_result run = run_binary({path});
        EXPECT_EQ(run.status, 255) << row.text;
        EXPECT_EQ(run.output, "c Invalid instance " + path + ": " + row.message + " (line " + std::to_string(row.line) +
                                  ")\n");
        unlink(path.c_str());
    }
}

}  // namespace
