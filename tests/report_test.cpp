// The result lines and the closing self-check, on hand-made assignments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run/report.h"
#include "formula/dimacs.h"
#include "formula/formula.h"
#include "support/run.h"

using namespace minfalse;

namespace {

// The formula the tests read into.
formula F;

struct v_line_case {
    const char* name;
    std::vector<int> values;  // of variables 1..n
    const char* line;
};

// Test names say which case failed; gtest need not dump its bytes.
void PrintTo(const v_line_case& c, std::ostream* os) { *os << c.name; }

const v_line_case V_LINE_CASES[] = {
    {"true_false_true", {1, 0, 1}, "v 1 -2 3\n"},
    {"ten_false", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "v -1 -2 -3 -4 -5 -6 -7 -8 -9 -10\n"},
    {"no_variables", {}, "v\n"},
    {"one_true", {1}, "v 1\n"},
    {"one_false", {0}, "v -1\n"},
    {"two_digit_numbers", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0}, "v 1 2 3 4 5 6 7 8 9 -10 11 -12\n"},
};

class VLine : public ::testing::TestWithParam<v_line_case> {};

TEST_P(VLine, Format) {
    const v_line_case& c = GetParam();
    std::vector<int> values = {7};  // entry 0 carries no variable
    values.insert(values.end(), c.values.begin(), c.values.end());
    int vars = static_cast<int>(c.values.size());
    std::string out(v_line_capacity(vars), '\0');
    size_t length = format_v_line(values.data(), vars, out.data());
    EXPECT_EQ(out.substr(0, length), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, VLine, ::testing::ValuesIn(V_LINE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Long lines: every number written in full, no splitting, no terminating 0,
// and the buffer bound holds (checked exactly up to the largest instance by
// arithmetic, and by writing a line of a hundred thousand variables).
TEST(VLine, LongLinesFitTheirBuffer) {
    const int vars = 100000;
    std::vector<int> values(vars + 1, 0);
    for (int v = 1; v <= vars; v += 2) values[static_cast<size_t>(v)] = 1;
    std::string out(v_line_capacity(vars), '\0');
    size_t length = format_v_line(values.data(), vars, out.data());
    ASSERT_LE(length, out.size());
    std::string line = out.substr(0, length);
    std::string expected = "v";
    for (int v = 1; v <= vars; ++v) expected += (values[static_cast<size_t>(v)] ? " " : " -") + std::to_string(v);
    EXPECT_EQ(line, expected + "\n");

    // All variables false is the longest line for a given count.
    const int most = MAX_VARS - 1;
    size_t longest = 2;  // "v" and the newline
    for (int64_t low = 1, digits = 1; low <= most; low *= 10, ++digits)
        longest += static_cast<size_t>((std::min<int64_t>(most, low * 10 - 1) - low + 1) * (2 + digits));
    EXPECT_GE(v_line_capacity(most), longest);
}

// verify_sol recounts the clauses falsified by an assignment (an empty
// clause always counts) against the recorded best.
struct verify_case {
    const char* name;
    const char* text;
    std::vector<int> best;  // of variables 1..n
    int recorded;
    int verified;
};

void PrintTo(const verify_case& c, std::ostream* os) { *os << c.name; }

const verify_case VERIFY_CASES[] = {
    {"all_satisfied", "p cnf 3 2\n1 -2 0\n2 3 0\n", {1, 0, 1}, 0, 1},
    {"one_falsified", "p cnf 3 2\n1 -2 0\n2 3 0\n", {0, 1, 0}, 1, 1},
    {"miscount", "p cnf 3 2\n1 -2 0\n2 3 0\n", {0, 1, 0}, 0, 0},
    {"empty_clauses_count", "p cnf 2 3\n0\n1 2 0\n0\n", {1, 1}, 2, 1},
    {"empty_clauses_miscounted", "p cnf 2 3\n0\n1 2 0\n0\n", {1, 1}, 0, 0},
    {"no_clauses_zero", "p cnf 2 0\n", {0, 0}, 0, 1},
    {"no_clauses_nonzero", "p cnf 2 0\n", {0, 0}, 1, 0},
    {"true_literal_late_in_clause", "p cnf 4 1\n1 2 3 -4 0\n", {0, 0, 0, 0}, 0, 1},
};

class Verify : public ::testing::TestWithParam<verify_case> {};

TEST_P(Verify, RecountsUnderTheAssignment) {
    const verify_case& c = GetParam();
    std::string text = c.text;
    ASSERT_EQ(parse_dimacs(F, text.data(), text.size(), nullptr), PARSE_OK);
    std::vector<int> best = {0};  // entry 0 carries no variable
    best.insert(best.end(), c.best.begin(), c.best.end());
    EXPECT_EQ(verify_sol(F, best.data(), c.recorded), c.verified != 0);
    F.clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, Verify, ::testing::ValuesIn(VERIFY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });



// A failed recount prints the status, instance and seed lines and then only
// "c failure": no statistics.
TEST(FinalReport, FailureLeavesOutTheStatistics) {
    std::string out = capture_stdout([] { print_final_report("x.cnf", 1, false, run_stats{3, 10, 2, 1.0, 2.0}); });
    EXPECT_EQ(out, "s UNKNOWN\nc instance = x.cnf\nc seed = 1\nc failure\n");
}

TEST(FinalReport, CostLine) {
    EXPECT_EQ(capture_stdout([] { print_cost_line(0); }), "o 0\n");
    EXPECT_EQ(capture_stdout([] { print_cost_line(123456); }), "o 123456\n");
}

}  // namespace
