// The WCNF reader: what each format and each rule stores, each kind of bad
// input with its message, and which files build_instance reads as WCNF
// (by name, by text, compressed) while CNF files stay CNF.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "formula/formula.h"
#include "formula/input.h"
#include "formula/wcnf.h"
#include "support/run.h"

using namespace minfalse;

namespace {

// The formula the tests read into.
formula F;

// A stored hard clause carries HARD_CLAUSE in place of its file weight, so with top 10 the weights
// 10 and 12 both come back as H and the difference between them is lost.
constexpr int64_t H = HARD_CLAUSE;
using weighted_clauses = std::vector<std::pair<int64_t, std::vector<int>>>;

// A row with PARSE_OK is compared field by field and its detail is not read. A rejecting row is
// compared by status and detail alone; the zeros and empty lists between them only fill the
// positions. Such a row must give detail, because comparing a std::string with a null pointer is
// undefined.
struct wcnf_case {
    const char* name;
    const char* text;
    parse_status status;
    // For the classic format this is the declared count, even when fewer are used; for the current
    // format it is the largest variable seen, counting clauses that are then dropped.
    int vars = 0;
    weighted_clauses stored = {};  // weight (or H) and literals of each stored clause
    // The weights of empty soft clauses, which every assignment pays: the lines "3 0" and "4 0"
    // give 7 and store no clause.
    int64_t fixed_cost = 0;
    bool empty_hard = false;
    const char* detail = nullptr;  // the whole rejection text
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const wcnf_case& c, std::ostream* os) { *os << c.name; }

// Turns F back into signed DIMACS literals so that it can be compared with a row. Clauses and
// literals keep their stored order, so the comparison also fixes that order: "1 1 -2 1" has to
// come back as 1, -2.
weighted_clauses stored_weighted() {
    weighted_clauses out;
    for (int c = 0; c < F.num_clauses; ++c) {
        std::vector<int> lits;
        for (int j = 0; j < F.clause_lit_count[c]; ++j) {
            int v = static_cast<int>(F.clause_lit[c][j].var_index);
            lits.push_back(F.clause_lit[c][j].is_positive ? v : -v);
        }
        out.emplace_back(F.clause_soft_weight[c], lits);
    }
    return out;
}

// var_lit holds, per variable, each of its occurrences by ascending clause.
void expect_occurrences_match(const weighted_clauses& clauses) {
    // Variables count from 1. The loop runs to num_vars and not to the largest variable used, so a
    // declared variable without occurrences must have an empty list too.
    for (int v = 1; v <= F.num_vars; ++v) {
        std::vector<std::pair<int, int>> expected, actual;
        // Going through the clauses in order gives ascending clause indices, so comparing the
        // vectors checks the order as well as the content. For the clauses (1 -2), (2 3), (-3),
        // variable 2 gives the pairs (0, 0) and (1, 1).
        for (size_t c = 0; c < clauses.size(); ++c)
            for (int lit : clauses[c].second)
                if (std::abs(lit) == v) expected.emplace_back(static_cast<int>(c), lit > 0 ? 1 : 0);
        for (int i = 0; i < F.var_lit_count[v]; ++i)
            actual.emplace_back(static_cast<int>(F.var_lit[v][i].clause_index), static_cast<int>(F.var_lit[v][i].is_positive));
        EXPECT_EQ(actual, expected) << "occurrences of variable " << v;
    }
}

const wcnf_case CASES[] = {
    // The classic format.
    {"classic_top", "c x\np wcnf 3 3 10\n10 1 -2 0\n3 2 3 0\n12 -3 0\n", PARSE_OK, 3,
     {{H, {1, -2}}, {3, {2, 3}}, {H, {-3}}}},
    {"classic_without_top_all_soft", "p wcnf 2 2\n100 1 0\n7 -1 2 0\n", PARSE_OK, 2, {{100, {1}}, {7, {-1, 2}}}},
    {"classic_lines_before_p_skipped", "junk 1 2\nc c\np wcnf 2 1 5\n4 2 0\n", PARSE_OK, 2, {{4, {2}}}},
    {"classic_declared_vars_unused", "p wcnf 9 1 5\n1 2 0\n", PARSE_OK, 9, {{1, {2}}}},
    {"classic_comments_blank_lines_crlf", "p wcnf 2 2 9\r\nc mid\r\n\r\n  9 1 0\r\n\t2 -2 0  \r\n", PARSE_OK, 2,
     {{H, {1}}, {2, {-2}}}},
    {"classic_top_max", "p wcnf 1 2 9223372036854775807\n9223372036854775807 1 0\n9223372036854775806 -1 0\n",
     PARSE_OK, 1, {{H, {1}}, {9223372036854775806, {-1}}}},
    // The current format.
    {"current", "c header\nh 1 2 0\n5 -1 0\n3 -2 3 0\n", PARSE_OK, 3, {{H, {1, 2}}, {5, {-1}}, {3, {-2, 3}}}},
    {"current_vars_are_largest_seen", "h 2 0\n1 -7 0\n", PARSE_OK, 7, {{H, {2}}, {1, {-7}}}},
    {"current_largest_in_dropped_clause_counts", "h 1 0\n0 9 0\n", PARSE_OK, 9, {{H, {1}}}},
    {"current_largest_in_tautology_counts", "h 1 0\n1 5 -5 0\n", PARSE_OK, 5, {{H, {1}}}},
    {"current_largest_in_empty_tables_part", "h 1 0\n3 0\nh 2 0\n", PARSE_OK, 2, {{H, {1}}, {H, {2}}}, 3},
    // No p line and no clause line is no formula (an empty download);
    // clause lines that all drop, or a p line of no clause, are the empty one.
    {"current_no_clause", "c only comments\n", PARSE_NO_PROBLEM_LINE, 0, {}, 0, false, "no clause and no problem line"},
    {"empty_input", "", PARSE_NO_PROBLEM_LINE, 0, {}, 0, false, "no clause and no problem line"},
    {"blank_lines_only", "\n  \n\t\r\n", PARSE_NO_PROBLEM_LINE, 0, {}, 0, false, "no clause and no problem line"},
    {"current_every_clause_dropped", "h 1 -1 0\n0 2 0\n", PARSE_OK, 2, {}},
    {"classic_no_clause_declared", "c x\np wcnf 3 0\n", PARSE_OK, 3, {}},
    {"current_no_newline_at_end", "h 1 0\n2 -1 0", PARSE_OK, 1, {{H, {1}}, {2, {-1}}}},
    {"current_grows_past_first_tables", "h 1 5000 0\n1 -4000000 0\n", PARSE_OK, 4000000,
     {{H, {1, 5000}}, {1, {-4000000}}}},
    // The clause rules.
    {"repeats_merged", "h 1 1 -2 1 0\n4 3 3 0\n", PARSE_OK, 3, {{H, {1, -2}}, {4, {3}}}},
    {"tautologies_dropped", "h 1 -1 0\n4 2 -2 0\n1 3 0\n", PARSE_OK, 3, {{1, {3}}}},
    {"long_tautology_dropped", "h 1 2 3 4 5 6 7 8 9 10 -10 0\n1 3 0\n", PARSE_OK, 10, {{1, {3}}}},
    {"soft_weight_zero_dropped", "p wcnf 2 2 5\n0 1 0\n1 2 0\n", PARSE_OK, 2, {{1, {2}}}},
    {"empty_soft_clauses_cost_fixed", "3 0\nh 1 0\n4 0\n", PARSE_OK, 1, {{H, {1}}}, 7},
    {"empty_hard_clause", "p wcnf 1 2 5\n5 0\n1 1 0\n", PARSE_OK, 1, {{1, {1}}}, 0, true},
    {"soft_sum_just_below_2_63", "9223372036854775806 1 0\n1 -1 0\n", PARSE_OK, 1,
     {{9223372036854775806, {1}}, {1, {-1}}}},
    {"hard_weights_not_summed", "p wcnf 1 2 5\n9223372036854775807 1 0\n9223372036854775807 -1 0\n", PARSE_OK, 1,
     {{H, {1}}, {H, {-1}}}},

    // Bad input: each kind, where it is.
    {"missing_weight", "h 1 0\nx 1 0\n", PARSE_MALFORMED, 0, {}, 0, false, "not a weight: x (line 2)"},
    {"weight_not_a_number", "h 1 0\n5a 1 0\n", PARSE_MALFORMED, 0, {}, 0, false, "not a weight: 5a (line 2)"},
    {"weight_with_plus", "+5 1 0\n", PARSE_MALFORMED, 0, {}, 0, false, "not a weight: +5 (line 1)"},
    {"h_glued_to_literal", "h1 0\n", PARSE_MALFORMED, 0, {}, 0, false, "not a weight: h1 (line 1)"},
    {"negative_weight", "c\nh 1 0\n-3 1 0\n", PARSE_MALFORMED, 0, {}, 0, false, "negative weight -3 (line 3)"},
    {"weight_too_big", "9223372036854775808 1 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "weight 9223372036854775808 does not fit in 63 bits (line 1)"},
    {"soft_sum_reaches_2_63", "9223372036854775807 1 0\n1 -1 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "the soft weights add up to 2^63 or more (line 2)"},
    {"h_in_classic", "p wcnf 2 2 5\n5 1 0\nh 2 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "a hard clause marked h in a file with a p wcnf line (line 3)"},
    {"p_cnf_in_wcnf", "p cnf 2 1\n1 1 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "the problem line is not p wcnf VARIABLES CLAUSES [TOP] (line 1)"},
    {"p_line_lacks_clause_count", "p wcnf 3\n", PARSE_MALFORMED, 0, {}, 0, false,
     "the problem line lacks the clause count (line 1)"},
    {"p_line_negative_count", "p wcnf -3 1\n", PARSE_MALFORMED, 0, {}, 0, false, "negative variable count -3 (line 1)"},
    {"p_line_top_not_a_number", "p wcnf 3 1 x\n", PARSE_MALFORMED, 0, {}, 0, false, "top weight is not a number: x (line 1)"},
    {"p_line_top_zero", "p wcnf 3 1 0\n", PARSE_MALFORMED, 0, {}, 0, false, "top weight 0 (line 1)"},
    {"p_line_extra_word", "p wcnf 3 1 5 6\n", PARSE_MALFORMED, 0, {}, 0, false,
     "unexpected text on the problem line: 6 (line 1)"},
    {"second_p_line", "p wcnf 1 1 5\np wcnf 1 1 5\n", PARSE_MALFORMED, 0, {}, 0, false, "a second problem line (line 2)"},
    {"literal_beyond_declared", "p wcnf 3 2 10\n10 1 0\n5 -3 -4 0\n", PARSE_LITERAL_OUT_OF_RANGE, 0, {}, 0, false,
     "literal -4 is beyond the 3 declared variables (line 3)"},
    {"literal_beyond_declared_in_tautology", "p wcnf 3 1 10\n10 1 -1 4 0\n", PARSE_LITERAL_OUT_OF_RANGE, 0, {}, 0,
     false, "literal 4 is beyond the 3 declared variables (line 2)"},
    {"literal_beyond_32_bits_classic", "p wcnf 3 1\n1 99999999999 0\n", PARSE_LITERAL_OUT_OF_RANGE, 0, {}, 0, false,
     "literal 99999999999 is beyond the 3 declared variables (line 2)"},
    {"literal_beyond_capacity_current", "h 10000010 0\n", PARSE_TOO_MANY_VARS, 0, {}, 0, false,
     "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS. (line 1)"},
    {"literal_beyond_capacity_on_a_later_line", "c\nh 1 0\n\n2 -3 2000000000 0\n", PARSE_TOO_MANY_VARS, 0, {}, 0,
     false, "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS. (line 4)"},
    {"declared_beyond_capacity", "p wcnf 1 41000050\n", PARSE_TOO_MANY_CLAUSES, 0, {}, 0, false,
     "the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES. (line 1)"},
    {"declared_vars_beyond_capacity", "c\np wcnf 10000010 1\n", PARSE_TOO_MANY_VARS, 0, {}, 0, false,
     "the number of variables exceeds MAX_VARS, please enlarge MAX_VARS. (line 2)"},
    {"missing_zero", "h 1 2\n3 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "the clause does not end with 0 on its line (line 1)"},
    {"missing_zero_at_end_of_file", "h 1 0\n2 -1", PARSE_MALFORMED, 0, {}, 0, false,
     "the clause does not end with 0 on its line (line 2)"},
    {"weight_alone", "h 1 0\n7\n", PARSE_MALFORMED, 0, {}, 0, false, "the clause does not end with 0 on its line (line 2)"},
    {"not_a_literal", "h 1 x 0\n", PARSE_MALFORMED, 0, {}, 0, false, "not a literal: x (line 1)"},
    {"text_after_zero", "h 1 0 2 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "text after the 0 that ends the clause: 2 (line 1)"},
    {"more_clauses_than_declared", "p wcnf 2 1 5\n5 1 0\n1 2 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "more clauses than the 1 declared (line 3)"},
    {"fewer_clauses_than_declared", "p wcnf 2 3 5\n5 1 0\n", PARSE_MALFORMED, 0, {}, 0, false,
     "the file ends after 1 of the 3 declared clauses"},
};

class WcnfReader : public ::testing::TestWithParam<wcnf_case> {};

// The cases share the one global F, so a case that passes leaves it empty: a rejected read has to
// do that itself, and an accepted one is cleared at the end.
TEST_P(WcnfReader, StoresOrRejects) {
    const wcnf_case& c = GetParam();
    // The length is taken up to the literal's terminating null, so a row cannot hold a null byte
    // in its text.
    std::string text = c.text;
    std::string detail;
    parse_status status = parse_wcnf(F, text.data(), text.size(), &detail);
    // This has to stop the case on a mismatch: the status decides which half of the row is filled
    // in, and an unexpected rejection would go on to compare with a null detail.
    ASSERT_EQ(status, c.status) << detail;
    if (status != PARSE_OK) {
        EXPECT_EQ(detail, c.detail);
        // Nothing of the failed read is left behind.
        EXPECT_EQ(F.num_clauses, 0);
        EXPECT_FALSE(F.formula_weighted);
        EXPECT_FALSE(F.has_soft_weights());
        return;
    }
    // The flag tells which format was read, not whether weights were stored: it is expected even
    // when every clause was dropped and the formula is empty.
    EXPECT_TRUE(F.formula_weighted);
    EXPECT_EQ(F.num_vars, c.vars);
    weighted_clauses got = stored_weighted();
    EXPECT_EQ(got, c.stored);
    int hard = 0;
    int64_t soft = 0;
    // The expected totals come from the row itself: classic_top gives 2 hard clauses and a soft
    // sum of 3, as hard weights do not count. The sum stays within int64_t because no accepted row
    // goes beyond 2^63 - 1.
    for (const auto& [w, lits] : c.stored) (w == H ? hard += 1 : soft += w);
    EXPECT_EQ(F.num_hard_clauses, hard);
    EXPECT_EQ(F.total_soft_weight, soft);
    // Kept apart from total_soft_weight: in empty_soft_clauses_cost_fixed the soft total is 0 and
    // the fixed cost is 7.
    EXPECT_EQ(F.fixed_soft_cost, c.fixed_cost);
    // An empty hard clause shows only in this flag; it is counted neither in num_hard_clauses nor
    // among the stored clauses.
    EXPECT_EQ(F.empty_hard_clause, c.empty_hard);
    EXPECT_EQ(F.num_empty_clauses, 0);  // empty clauses are never stored
    expect_occurrences_match(c.stored);
    F.clear();
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WcnfReader, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Long clauses switch the collector to its per-variable marks; a second
// read must not take the marks of the first for its own.
TEST(WcnfReaderLong, RepeatsAndComplementsPastTheShortLimit) {
    // The first clause has 12 literals with 3 given twice, so 11 remain. The second has 10, and
    // its last, -15, is the complement of an earlier one, so the whole clause drops.
    std::string text = "h 1 2 3 4 5 6 7 8 9 10 3 11 0\n2 12 13 14 15 16 17 18 19 20 -15 0\n";
    ASSERT_EQ(parse_wcnf(F, text.data(), text.size(), nullptr), PARSE_OK);
    weighted_clauses expected = {{H, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    EXPECT_EQ(stored_weighted(), expected);
    // F is not cleared in between, so this also checks that a read replaces the earlier formula:
    // one clause is expected, not two. The same text is used so that the same variables are marked
    // again.
    ASSERT_EQ(parse_wcnf(F, text.data(), text.size(), nullptr), PARSE_OK);
    EXPECT_EQ(stored_weighted(), expected);
    F.clear();
}

// build_instance: which reader a file goes to, and the figures of real files.
class WcnfFiles : public ::testing::Test {
protected:
    // Stays empty when mkdtemp fails; GoogleTest then skips the test body but still runs TearDown.
    std::string dir;
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // six X characters, which must come last.
        char tmpl[] = "/tmp/minfalse-wcnf-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        F.clear();
        std::system(("rm -rf " + dir).c_str());
    }
    // A name can come twice within one test, as a.cnf does below, so the later text has to replace
    // the earlier one.
    std::string file(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        write_file(path, text);
        return path;
    }
};

TEST_F(WcnfFiles, RealInstancesOfBothFormats) {
    std::string message;
    struct expected_figures {
        const char* file;
        int vars, hard, soft;
        // Soft clauses of weight 0 are not stored, so a total of 70 over 70 soft clauses means
        // that each weighs 1.
        int64_t soft_total;
    };
    for (const expected_figures& e : {expected_figures{"johnson8_4_4.wcnf", 70, 560, 70, 70},
                                      expected_figures{"warehouses_wt-warehouse0.wcsp.wcnf", 120, 200, 55, 2813}}) {
        SCOPED_TRACE(e.file);
        ASSERT_EQ(build_instance(test_data(std::string("wcnf/") + e.file).c_str(), F, &message), load_status::loaded) << message;
        EXPECT_TRUE(F.formula_weighted);
        EXPECT_EQ(F.num_vars, e.vars);
        EXPECT_EQ(F.num_hard_clauses, e.hard);
        // The soft count is derived, as what is stored and not hard: 630 - 560 = 70 for the first
        // file.
        EXPECT_EQ(F.num_clauses - F.num_hard_clauses, e.soft);
        EXPECT_EQ(F.total_soft_weight, e.soft_total);
        F.clear();
    }
}

// A name ending in .wcnf settles it; under other names the text decides, by a p wcnf line or a
// clause marked h.
TEST_F(WcnfFiles, ReadAsWcnfByNameOrText) {
    std::string message;
    // Soft clauses only, no p line: WCNF by its name alone.
    const std::string soft_only = "1 1 2 0\n2 -1 0\n";
    struct detection_case {
        const char* name;
        std::string text;
        bool weighted;
    };
    for (const detection_case& d : {
             // Text of this shape needs the name: under a .cnf name, clause lines without a
             // problem line are refused, as the plain.cnf case further down shows.
             detection_case{"a.wcnf", soft_only, true},
             detection_case{"a.cnf", "p wcnf 2 1 3\n3 1 2 0\n", true},
             detection_case{"a", "c\nh 1 2 0\n", true},
             detection_case{"a.cnf", "p cnf 2 1\n1 1 2 0\n", false},  // the weight is a literal here
             detection_case{"a.wcnf.txt", "p cnf 2 1\n1 2 0\n", false},
         }) {
        // The parentheses make a std::string first; without them two character pointers would be
        // added, which does not compile.
        SCOPED_TRACE(d.name + (": " + d.text));
        ASSERT_EQ(build_instance(file(d.name, d.text).c_str(), F, &message), load_status::loaded) << message;
        EXPECT_EQ(F.formula_weighted, d.weighted);
        F.clear();
    }
    // One compression suffix may follow .wcnf, not two, and the bare word without its dot is no
    // extension.
    EXPECT_TRUE(wcnf_by_name("x.wcnf.gz"));
    EXPECT_TRUE(wcnf_by_name("x.wcnf.xz"));
    EXPECT_TRUE(wcnf_by_name("x.wcnf.bz2"));
    EXPECT_FALSE(wcnf_by_name("x.wcnf.gz.gz"));
    EXPECT_FALSE(wcnf_by_name("x.cnf.gz"));
    EXPECT_FALSE(wcnf_by_name("wcnf"));
}

TEST_F(WcnfFiles, CompressedByName) {
    std::string message;
    // Written here and not through file(), because the content has to be really compressed for the
    // .gz name.
    std::string path = dir + "/c.wcnf.gz";
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    const std::string text = "h 1 -2 0\n6 2 0\n";
    // gzwrite returns the count of uncompressed bytes, or 0 on an error, so it is compared with
    // the length of the text.
    ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    // Closing writes out what zlib still buffers, so it has to come before the file is read.
    ASSERT_EQ(gzclose(gz), Z_OK);
    ASSERT_EQ(build_instance(path.c_str(), F, &message), load_status::loaded) << message;
    // The parentheses around the expected value keep the macro from splitting it at the commas
    // inside the braces.
    EXPECT_EQ(stored_weighted(), (weighted_clauses{{H, {1, -2}}, {6, {2}}}));
}

// The binary's answer to bad WCNF: one line naming the file, the fault and
// its line, status 255; CNF files keep their own messages.
TEST_F(WcnfFiles, RejectionsThroughTheBinary) {
    struct rejection {
        const char* name;
        const char* text;
        std::string line;  // after "c Invalid instance PATH: "
    };
    // In named.wcnf the name wins over the p cnf line, so the WCNF reader gets the file and
    // refuses it. plain.cnf goes to the CNF reader, whose message here has no line number.
    for (const rejection& r : {
             rejection{"bad.wcnf", "h 1 0\n-3 1 0\n", "negative weight -3 (line 2)"},
             rejection{"named.wcnf", "p cnf 2 1\n1 2 0\n", "the problem line is not p wcnf VARIABLES CLAUSES [TOP] (line 1)"},
             rejection{"plain.cnf", "1 1 2 0\n", "no problem line (p cnf VARIABLES CLAUSES)"},
         }) {
        std::string path = file(r.name, r.text);
        run_result got = run_binary({path});
        // The whole output is compared, so a further line of any kind would fail the case. The
        // path is put in at run time because the directory name differs from run to run.
        EXPECT_EQ(got.output, "c Invalid instance " + path + ": " + r.line + "\n");
        EXPECT_EQ(got.status, 255);
    }
}

}  // namespace
