// Hostile and malformed input: every file either runs as the reader rules
// say (checked against a plain rewrite of what the file means) or is
// rejected with one comment line naming the path and the fault, status 255.
// Never a crash, a hang or a silently different formula.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/checker.h"
#include "support/run.h"
#include "support/spawn.h"


namespace {

const char* NO_PROBLEM_LINE = "c Invalid instance PATH: no problem line (p cnf VARIABLES CLAUSES)";
const char* NOTHING_IN_WCNF = "c Invalid instance PATH: no clause and no problem line";
// The capacity messages keep their words of old inside the line, which
// names the line that declares (or holds) too much.
const char* TOO_MANY_VARS =
    "c Invalid instance PATH: the number of variables exceeds MAX_VARS, please enlarge MAX_VARS. (line 1)";
const char* TOO_MANY_CLAUSES =
    "c Invalid instance PATH: the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES. (line 1)";

struct expectation {
    int status;
    // The whole first line, PATH standing for the path; a final * makes it a
    // prefix. A rejection must write this line and nothing else.
    std::string first_line;
    // For a run: the formula the file means under the reader rules, written
    // plainly; the output must be consistent with it. Empty: not checked.
    std::string meaning;
    // For a run: the fewest falsified clauses, which these tiny formulas
    // always reach; -1: not checked.
    long optimum = -1;
};

std::string replace_path(std::string line, const std::string& path) {
    size_t at = line.find("PATH");
    if (at != std::string::npos) line.replace(at, 4, path);
    return line;
}

void expect_outcome(const std::string& path, const expectation& want) {
    run_result run = run_binary({path});
    ASSERT_EQ(run.status, want.status) << run.output.substr(0, 300);
    std::string first = run.output.substr(0, run.output.find('\n'));
    std::string line = replace_path(want.first_line, path);
    if (!line.empty() && line.back() == '*') {
        line.pop_back();
        EXPECT_EQ(first.substr(0, line.size()), line);
    } else {
        EXPECT_EQ(first, line);
    }
    if (want.status != 0) {
        EXPECT_EQ(run.output, first + "\n") << "a rejected file must get one line only";
        return;
    }
    if (!want.meaning.empty()) {
        EXPECT_EQ(check_output(want.meaning, run.output), "");
    }
    if (want.optimum >= 0) {
        std::string count = "\nc optUnsatClausesCount = " + std::to_string(want.optimum) + "\n";
        EXPECT_NE(run.output.find(count), std::string::npos) << run.output.substr(0, 300);
    }
}

struct fixture_case {
    const char* file;  // under tests/malformed/, or an absolute path
    expectation want;
};

const fixture_case FIXTURES[] = {
    {"empty.cnf", {255, NO_PROBLEM_LINE, "", -1}},
    {"only_comments.cnf", {255, NO_PROBLEM_LINE, "", -1}},
    {"binary_garbage.cnf", {255, NO_PROBLEM_LINE, "", -1}},
    {"/dev/null", {255, NO_PROBLEM_LINE, "", -1}},
    {"/nonexistent/instance.cnf", {255, "c Invalid filename: PATH", "", -1}},
    // A NUL byte is not a number: it ends the clause and the stream.
    {"nul_in_clause.cnf", {0, "o 1", "p cnf 3 2\n1 2 0\n0\n", 1}},
    {"vars_above_capacity.cnf", {255, TOO_MANY_VARS, "", -1}},
    {"clauses_above_capacity.cnf", {255, TOO_MANY_CLAUSES, "", -1}},
    {"both_above_capacity.cnf", {255, TOO_MANY_VARS, "", -1}},
    {"vars_beyond_32bit.cnf", {255, TOO_MANY_VARS, "", -1}},
    {"clauses_beyond_32bit.cnf", {255, TOO_MANY_CLAUSES, "", -1}},
    // Negative counts are not tested: no variable, or no clause read.
    {"negative_vars.cnf", {0, "o 2", "p cnf 0 2\n0\n0\n", 2}},
    {"negative_vars_beyond_32bit.cnf", {0, "o 0", "p cnf 0 0\n", 0}},
    {"negative_vars_with_literal.cnf",
     {255, "c Invalid instance PATH: literal 1 is beyond the -5 declared variables", "", -1}},
    {"negative_clauses.cnf", {0, "o 0", "p cnf 3 0\n", 0}},
    // A missing count reads 0, and so does the one after it.
    {"missing_counts.cnf", {0, "o 0", "p cnf 0 0\n", 0}},
    {"missing_clause_count.cnf", {0, "o 0", "p cnf 3 0\n", 0}},
    {"literal_beyond_32bit.cnf",
     {255, "c Invalid instance PATH: literal 4294967296 is beyond the 3 declared variables", "", -1}},
    {"negative_literal_beyond_32bit.cnf",
     {255, "c Invalid instance PATH: literal -99999999999999999999 is beyond the 3 declared variables", "", -1}},
    {"literal_beyond_vars.cnf", {255, "c Invalid instance PATH: literal -4 is beyond the 3 declared variables", "", -1}},
    // A sign without digits is not a number.
    {"minus_alone.cnf", {0, "o *", "p cnf 3 2\n1 0\n0\n", 1}},
    {"ends_in_sign.cnf", {0, "o *", "p cnf 3 2\n-3 0\n1 0\n", 0}},
    // The end of the file ends the clause it is in.
    {"clause_never_ends.cnf", {0, "o *", "p cnf 3 2\n1 -2 0\n2 3 0\n", 0}},
    {"ends_in_number.cnf", {0, "o *", "p cnf 20 2\n1 -2 0\n3 1 0\n", 0}},
    {"header_then_nothing.cnf", {0, "o 2", "p cnf 3 2\n0\n0\n", 2}},
    // Two long tautologies are dropped but still count among the four
    // declared clauses, so the last clause of the file is never read.
    {"tautologies_with_repeats.cnf", {0, "o *", "p cnf 4 2\n2 0\n4 -2 0\n", 0}},
    // No clause present: all 41000049 are empty (the checker would need a
    // gigabyte to rebuild them; the count says it all).
    {"declared_clauses_missing.cnf", {0, "o 41000049", "", 41000049}},
    // WCNF. Nothing at all is refused like a CNF file without its p line (an
    // empty download is no formula); a formula of no clause that says so
    // runs, at cost 0.
    {"wcnf_empty.wcnf", {255, NOTHING_IN_WCNF, "", -1}},
    {"wcnf_only_comments.wcnf", {255, NOTHING_IN_WCNF, "", -1}},
    {"wcnf_header_without_clauses.wcnf", {0, "o 0", "", -1}},
    {"wcnf_every_clause_dropped.wcnf", {0, "o 0", "", -1}},
    {"wcnf_vars_above_capacity.wcnf",
     {255, "c Invalid instance PATH: the number of variables exceeds MAX_VARS, please enlarge MAX_VARS. (line 2)", "",
      -1}},
    {"wcnf_clauses_above_capacity.wcnf",
     {255,
      "c Invalid instance PATH: the number of clauses exceeds MAX_CLAUSES, please enlarge MAX_CLAUSES. (line 2)", "",
      -1}},
};

void PrintTo(const fixture_case& c, std::ostream* os) { *os << c.file; }

class MalformedFile : public ::testing::TestWithParam<fixture_case> {};

TEST_P(MalformedFile, RunsAsTheRulesSayOrIsRejectedWithAReason) {
    const fixture_case& c = GetParam();
    std::string path = c.file[0] == '/' ? c.file : test_data(std::string("malformed/") + c.file);
    expect_outcome(path, c.want);
}

std::string case_name(const std::string& file) {
    std::string name = file.substr(file.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MalformedFile, ::testing::ValuesIn(FIXTURES),
                         [](const auto& info) { return case_name(info.param.file); });

TEST(MalformedPath, DirectoryIsRejectedWithTheReason) {
    std::string dir = test_data("malformed");
    expect_outcome(dir, {255, "c Cannot read PATH: Is a directory", "", -1});
}

// A scratch directory removed with its files at the end of the test.
struct scratch_dir {
    std::string path;
    scratch_dir() {
        char name[] = "/tmp/minfalse-malformed-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
        path = name;
        chmod(path.c_str(), 0755);  // reachable by the unprivileged user too
    }
    ~scratch_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name, const std::string& content) const {
        std::string p = path + "/" + name;
        write_file(p, content);
        return p;
    }
};

TEST(MalformedPath, UnreadableFileIsAnInvalidFilename) {
    scratch_dir dir;
    std::string path = dir.file("locked.cnf", "p cnf 1 1\n1 0\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Root reads any file, so as root the solver runs as an unprivileged
    // user, from a copy that user can reach wherever the build tree is.
    std::string binary = dir.path + "/minfalse";
    std::filesystem::copy_file(MINFALSE_BINARY, binary);
    ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
    run_result run = run_command({binary, path}, {.as_nobody = true});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "c Invalid filename: " + path + "\n");
}

// Inputs too big to commit, written at test time. Content and meaning are
// made when the case runs: built with the table, megabytes of them would be
// made by every process of the suite.
struct generated_case {
    const char* name;
    std::function<std::string()> content;
    expectation want;
    std::function<std::string()> meaning = {};  // when set, replaces want.meaning
};

const size_t TEN_MB = 10u << 20;

std::string repeat(const std::string& piece, size_t total) {
    std::string out;
    out.reserve(total + piece.size());
    while (out.size() < total) out += piece;
    return out;
}

std::string numbered_clause(int first, int last) {
    std::string out;
    for (int v = first; v <= last; ++v) out += std::to_string(v % 2 ? v : -v) + " ";
    return out;
}

const generated_case GENERATED[] = {
    {"comment_of_10MB_without_newline", [] { return "c" + std::string(TEN_MB, 'x'); },
     {255, NO_PROBLEM_LINE, "", -1}},
    // One line of 10 MB, the same three literals over and over, no final 0.
    {"clause_line_of_10MB_without_newline", [] { return "p cnf 3 1\n" + repeat("1 2 -3 ", TEN_MB); },
     {0, "o 0", "p cnf 3 1\n1 2 -3 0\n", 0}},
    {"number_of_10MB", [] { return "p cnf 3 1\n1 " + std::string(TEN_MB, '9'); },
     {255, "c Invalid instance PATH: literal " + std::string(40, '9') + "... is beyond the 3 declared variables", "",
      -1}},
    {"header_line_of_10MB", [] { return "p cnf 3 2" + std::string(TEN_MB, ' ') + "\n-1 0\n"; },
     {0, "o *", "p cnf 3 2\n-1 0\n0\n", 1}},
    // A million literals over a thousand variables: the repeats go, the
    // clause of a thousand literals stays.
    {"million_literals_with_repeats",
     [] {
         std::string text = "p cnf 1000 2\n";
         for (int k = 0; k < 1000; ++k) text += numbered_clause(1, 1000);
         return text + "0\n-1 0\n";
     },
     {0, "o *", "", 0},
     [] { return "p cnf 1000 2\n" + numbered_clause(1, 1000) + "0\n-1 0\n"; }},
    // A tautology of a million literals is dropped like a short one, and
    // counts among the declared clauses: the last clause is never read.
    {"million_literal_tautology", [] { return "p cnf 2 2\n" + repeat("1 -1 ", 5000000) + "0\n2 0\n-2 0\n"; },
     {0, "o *", "p cnf 2 1\n2 0\n", 0}},
    // A million distinct literals, every variable the neighbour of all the
    // others (10^12 pairs): the search walks the clause itself and keeps no
    // lists, so this runs like any other formula.
    {"million_distinct_literals",
     [] { return "p cnf 1000000 1\n" + numbered_clause(1, 1000000) + "0\n"; },
     {0, "o *", "", 0},
     [] { return "p cnf 1000000 1\n" + numbered_clause(1, 1000000) + "0\n"; }},
};

void PrintTo(const generated_case& c, std::ostream* os) { *os << c.name; }

class GeneratedInput : public ::testing::TestWithParam<generated_case> {};

TEST_P(GeneratedInput, RunsAsTheRulesSayOrIsRejectedWithAReason) {
    scratch_dir dir;
    std::string path = dir.file("input.cnf", GetParam().content());
    expectation want = GetParam().want;
    if (GetParam().meaning) want.meaning = GetParam().meaning();
    expect_outcome(path, want);
}

INSTANTIATE_TEST_SUITE_P(Large, GeneratedInput, ::testing::ValuesIn(GENERATED),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
