// Lower bounds in runs: --sat on CNF formulas proves optima against brute
// force, in a single run and in a group; the SAT side's line in the closing
// block. (The writer ending a group when the bounds meet: writer_test.)
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run/report.h"
#include "run/settings.h"
#include "support/checker.h"
#include "support/run.h"
#include "support/small_wcnf.h"
#include "support/text.h"

using namespace minfalse;

namespace {

// The last o line's cost, or -1.
int64_t last_cost(const std::string& output) {
    int64_t cost = -1;
    for (const std::string& line : lines_of(output))
        if (line.rfind("o ", 0) == 0) cost = std::stoll(line.substr(2));
    return cost;
}

struct cnf_case {
    const char* name;
    int clauses;  // of 3 literals over 10 variables: from satisfiable to far from it
    bool group;
};

void PrintTo(const cnf_case& c, std::ostream* os) { *os << c.name; }

class SatOnCnf : public ::testing::TestWithParam<cnf_case> {};

// Every clause is a soft clause of weight 1: the run proves the least number
// of falsified clauses (brute force), with the CNF v line of an assignment
// that falsifies that many and the bound in the closing block.
TEST_P(SatOnCnf, ProvesTheLeastFalsifiedClauses) {
    const cnf_case& c = GetParam();
    std::mt19937_64 rng(static_cast<uint64_t>(c.clauses) * 7 + (c.group ? 1 : 0));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        small_wcnf f;
        f.vars = 10;
        std::string text = "p cnf 10 " + std::to_string(c.clauses) + "\n";
        for (int i = 0; i < c.clauses; ++i) {
            std::vector<int> clause;
            for (int k = 0; k < 3; ++k) {
                int v = static_cast<int>(rng() % 10) + 1;
                clause.push_back(rng() % 2 ? v : -v);
                text += std::to_string(clause.back()) + " ";
            }
            text += "0\n";
            f.soft.push_back(clause);
            f.weight.push_back(1);
        }
        const int64_t optimum = brute_force_optimum(f);
        std::string path = scratch_path("bounds_sat_on_cnf.cnf");
        write_file(path, text);
        std::vector<std::string> args = {"--sat", "--time-limit=20", path};
        if (c.group) args.insert(args.begin(), "-j2");
        run_result r = run_binary(args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(check_output(text, r.output), "") << text << r.output;
        EXPECT_NE(r.output.find("\ns OPTIMUM FOUND\n"), std::string::npos) << text << r.output;
        EXPECT_EQ(last_cost(r.output), optimum) << text << r.output;
        EXPECT_EQ(closing_value(r.output, "optUnsatClausesCount"), std::to_string(optimum)) << r.output;
        EXPECT_EQ(closing_value(r.output, "lower bound"), std::to_string(optimum)) << r.output;
    }
}

const cnf_case CNF_CASES[] = {
    {"satisfiable", 30, false},
    {"unsatisfiable", 80, false},
    {"far_from_satisfiable", 200, false},
    {"group", 80, true},
};

INSTANTIATE_TEST_SUITE_P(Random, SatOnCnf, ::testing::ValuesIn(CNF_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The SAT side's line in the closing block: per search that has one, with
// its role; the lower bound's rises keep the first four and the last four.
TEST(SatFigures, OneLinePerSatSolverWithTheBoundsHistory) {
    sat_figures f;
    f.role = 0;
    for (int i = 1; i <= 11; ++i) f.rise(i * 10, i);
    std::string line = capture_stdout([&] { print_sat_figures(-1, f, 20.0); });
    EXPECT_EQ(line, "c sat: role = cores, turns = 0, models = 0, cores = 0, polls = 0, cpu = 0.00 s of 20.00 s, lower bound: "
                    "10 at 1.00 s, 20 at 2.00 s, 30 at 3.00 s, 40 at 4.00 s, ..., 80 at 8.00 s, 90 at 9.00 s, "
                    "100 at 10.00 s, 110 at 11.00 s (11 rises)\n");
    EXPECT_EQ(f.lower_bound, 110);

    small_wcnf w;
    w.vars = 3;
    w.hard = {{1, 2}, {-1, -2}};
    w.soft = {{1}, {2}, {3}, {-3}};
    w.weight = {3, 2, 1, 1};
    std::string path = scratch_path("bounds_figures.wcnf");
    write_file(path, w.text());
    run_result single = run_binary({"--time-limit=20", path});
    EXPECT_NE(single.output.find("\nc sat: role = cores, turns = "), std::string::npos) << single.output;
    run_result group = run_binary({"-j3", "--time-limit=20", path});
    EXPECT_NE(group.output.find("\nc search 1 sat: role = cores, "), std::string::npos) << group.output;
    EXPECT_NE(group.output.find("\nc search 2 sat: role = below best, "), std::string::npos) << group.output;
    EXPECT_EQ(group.output.find("c search 3 sat:"), std::string::npos) << group.output;
    // Without the SAT solver, on a formula whose optimum (0) ends the run
    // at once: no line.
    write_file(path, "p wcnf 2 2 9\n9 1 2 0\n1 1 0\n");
    run_result alone = run_binary({"--no-sat", path});
    EXPECT_EQ(alone.output.find(" sat: "), std::string::npos) << alone.output;
}

}  // namespace
