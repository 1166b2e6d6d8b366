// The solver on WCNF files, end to end: the known optimum of real
// instances reached on the step clock, the output conventions (o lines of
// feasible bests only, one s line, one 0/1 v line, the recount), the cases
// without an answer, the seed and time-limit options, and a stop signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/times.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run/clock.h"
#include "support/run.h"
#include "support/spawn.h"
#include "support/wcnf_checker.h"

using namespace minfalse;

namespace {

std::string fixture(const std::string& name) { return test_data("wcnf/" + name); }

std::string temp_file(const std::string& name, const std::string& content) {
    std::string path = scratch_path("wcnf_solver_" + name);
    write_file(path, content);
    return path;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string stat_line(const std::string& output, const std::string& name) {
    for (const std::string& line : lines_of(output))
        if (line.rfind("c " + name + " = ", 0) == 0) return line.substr(name.size() + 5);
    return "";
}

// A million flips make a CPU second: the runs below are the same on every
// machine, and end within the budget's flips.
run_result run_on_step_clock(const std::vector<std::string>& args, uint64_t flips_per_second = 1000000) {
    use_step_clock(flips_per_second);
    run_result r = run_in_process(args);
    use_real_clock();
    return r;
}

struct optimum_case {
    const char* file;
    int64_t optimum;
};

// Each case with the SAT partner (the default) and without (--no-sat).
struct optimum_run {
    optimum_case instance;
    bool sat;
};

void PrintTo(const optimum_run& r, std::ostream* os) { *os << r.instance.file << (r.sat ? "" : " --no-sat"); }

const optimum_case OPTIMA[] = {
    {"johnson8_4_4.wcnf", 56},
    {"warehouses_wt-warehouse0.wcsp.wcnf", 328},
    {"ram_k3_n9.wcnf", 1},
    {"kbtree9_7_3_5_10_2.wcsp.wcnf", 0},
    {"pre-processing_c_inference_50_54_fq15.wcnf", 0},
    {"MaxSATQueriesinInterpretableClassifiers_wt-transfusion_test_7_DNF_3_5.wcnf", 96},
    {"spot5_wt-54.wcsp.log.wcnf", 37},
    {"wqueens8_6.wcsp.dir.wcnf", 1},
};

class KnownOptimum : public ::testing::TestWithParam<optimum_run> {};

// Each instance reaches its optimum within two million flips; the output
// passes the independent check. A cost of 0 is claimed optimal (and ends
// the search at once); any other cost is claimed optimal only with the SAT
// partner, which proves it (the step clock stands still during its calls,
// so every call runs to its answer), and is only satisfiable without.
TEST_P(KnownOptimum, IsReachedAndReportedByTheConventions) {
    const optimum_case& c = GetParam().instance;
    std::string path = fixture(c.file);
    std::vector<std::string> args = {"--time-limit=2", path};
    if (!GetParam().sat) args.insert(args.begin(), "--no-sat");
    run_result r = run_on_step_clock(args);
    ASSERT_EQ(r.status, 0) << r.output;
    weighted_check check = check_weighted_output(read_file(path), r.output);
    EXPECT_EQ(check.error, "") << r.output.substr(0, 2000);
    EXPECT_EQ(check.cost, c.optimum);
    EXPECT_EQ(check.status, c.optimum == 0 || GetParam().sat ? "OPTIMUM FOUND" : "SATISFIABLE");
    EXPECT_EQ(stat_line(r.output, "optCost"), std::to_string(c.optimum));
    std::vector<std::string> lines = lines_of(r.output);
    // The s line, then the v line, then the comments of the closing block.
    size_t s = 0;
    while (s < lines.size() && lines[s].rfind("s ", 0) != 0) ++s;
    ASSERT_LT(s + 3, lines.size());
    EXPECT_EQ(lines[s + 1].rfind("v ", 0), 0u);
    EXPECT_EQ(lines[s + 2], "c instance = " + path);
    EXPECT_EQ(lines[s + 4], "c verifying successful!");
    if (c.optimum == 0) {
        EXPECT_LT(std::stoull(stat_line(r.output, "searchSteps")), 2000000u);
    }
}

std::vector<optimum_run> optimum_runs() {
    std::vector<optimum_run> runs;
    for (const optimum_case& c : OPTIMA)
        for (bool sat : {true, false}) runs.push_back({c, sat});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Sample, KnownOptimum, ::testing::ValuesIn(optimum_runs()), [](const auto& info) {
    std::string name = info.param.instance.file;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name + (info.param.sat ? "" : "_no_sat");
});

// Without a feasible assignment there is nothing to claim: an empty hard
// clause is unsatisfiable without any search; hard clauses that contradict
// each other are proved unsatisfiable by the SAT partner, and without it
// leave the status unknown; never an o or v line.
TEST(WeightedAnswers, NoFeasibleAssignment) {
    struct no_answer_case {
        const char* name;
        const char* text;
        bool sat;
        const char* status;
        bool searched;
    };
    const char* const CONTRADICTION = "h 1 2 0\nh -1 0\nh -2 3 0\nh -3 0\n5 2 0\n";
    const no_answer_case CASES[] = {
        {"empty_hard_clause", "p wcnf 2 3 10\n10 0\n1 1 2 0\n3 -1 0\n", true, "UNSATISFIABLE", false},
        {"empty_hard_clause_current", "h 0\n1 1 2 0\n", true, "UNSATISFIABLE", false},
        {"contradicting_hard_clauses", CONTRADICTION, true, "UNSATISFIABLE", true},
        {"contradicting_hard_clauses_no_sat", CONTRADICTION, false, "UNKNOWN", true},
    };
    for (const no_answer_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::string path = temp_file(std::string(c.name) + ".wcnf", c.text);
        std::vector<std::string> args = {"--time-limit=1", path};
        if (!c.sat) args.insert(args.begin(), "--no-sat");
        run_result r = run_on_step_clock(args, 1000000);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = lines_of(r.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], std::string("s ") + c.status);
        for (const std::string& line : lines) {
            EXPECT_NE(line.rfind("o ", 0), 0u) << line;
            EXPECT_NE(line.rfind("v", 0), 0u) << line;
        }
        EXPECT_EQ(stat_line(r.output, "searchSteps") != "0", c.searched);
        EXPECT_EQ(check_weighted_output(c.text, r.output).error, "");
    }
}

// The costs at the ends of the range are costs like any other: 2^63 - 1 is
// reported and proved (nothing stands for "none yet" among the costs), and
// a search that never satisfied the hard clauses shows no cost at all.
// searchSteps counts the flips of every try of a weighted run.
TEST(WeightedAnswers, TheEndsOfTheCostRange) {
    const std::string largest = read_file(test_data("modes/largest-cost.wcnf"));
    const std::string contradiction = "h 1 2 0\nh -1 0\nh -2 3 0\nh -3 0\n5 2 0\n";
    struct range_case {
        const char* name;
        const std::string& text;
        std::vector<std::string> options;
        const char* status;
        const char* first_search_line;  // "" for none expected
    };
    const range_case CASES[] = {
        {"largest_proved", largest, {}, "s OPTIMUM FOUND", ""},
        {"largest_unproved", largest, {"--no-sat"}, "s SATISFIABLE", ""},
        {"largest_in_a_group", largest, {"--no-sat", "-j", "2"}, "s SATISFIABLE",
         "c search 1: seed = 1, best = 9223372036854775807, "},
        {"none_in_a_group", contradiction, {"--no-sat", "-j", "2"}, "s UNKNOWN", "c search 1: seed = 1, best = none, "},
    };
    for (const range_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::string path = temp_file(std::string(c.name) + ".wcnf", c.text);
        std::vector<std::string> args = c.options;
        args.push_back("--time-limit=1");
        args.push_back(path);
        run_result r = run_on_step_clock(args, 1000000);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = lines_of(r.output);
        weighted_check check = check_weighted_output(c.text, r.output);
        EXPECT_EQ(check.error, "") << r.output;
        EXPECT_NE(r.output.find(std::string(c.status) + "\n"), std::string::npos) << r.output;
        if (&c.text == &largest) {
            EXPECT_EQ(check.cost, INT64_MAX);
            EXPECT_NE(r.output.find("o 9223372036854775807\n"), std::string::npos) << r.output;
        }
        if (*c.first_search_line != '\0') {
            EXPECT_NE(r.output.find(c.first_search_line), std::string::npos) << r.output;
        }
        EXPECT_EQ(r.output.find("= -1"), std::string::npos) << r.output;
    }
}

// Empty soft clauses are a cost every assignment pays: it is in every o
// line, and an assignment satisfying every other clause is optimal.
TEST(WeightedAnswers, EmptySoftClausesAreAFixedCost) {
    std::string text = "p wcnf 2 4 100\n7 0\n100 1 2 0\n3 -1 0\n4 0\n";
    std::string path = temp_file("fixed_cost.wcnf", text);
    run_result r = run_on_step_clock({path}, 100000);
    weighted_check check = check_weighted_output(text, r.output);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.cost, 11);
    EXPECT_EQ(check.status, "OPTIMUM FOUND");
}

// --seed=1 is the default; another seed is another run, as valid.
TEST(WeightedAnswers, SeedOption) {
    std::string path = fixture("spot5_wt-54.wcsp.log.wcnf");
    std::string text = read_file(path);
    run_result plain = run_on_step_clock({"--time-limit=1", path});
    run_result one = run_on_step_clock({"--seed=1", "--time-limit=1", path});
    run_result other = run_on_step_clock({"--seed=12345", "--time-limit=1", path});
    EXPECT_EQ(mask_times(plain.output), mask_times(one.output));
    EXPECT_EQ(stat_line(other.output, "seed"), "12345");
    EXPECT_NE(mask_times(plain.output), mask_times(other.output));
    EXPECT_EQ(check_weighted_output(text, other.output).error, "");
}

// -v writes a progress line about once per CPU second, with the count of
// falsified hard clauses for a weighted formula; the answer is unchanged.
TEST(WeightedAnswers, VerboseProgressLines) {
    std::string path = fixture("johnson8_4_4.wcnf");
    run_result quiet = run_on_step_clock({"--no-sat", "--time-limit=3", path}, 200000);
    run_result verbose = run_on_step_clock({"--no-sat", "-v", "--time-limit=3", path}, 200000);
    int progress = 0;
    std::string without;
    for (const std::string& line : lines_of(verbose.output)) {
        if (line.rfind("c progress: ", 0) == 0) {
            ++progress;
            EXPECT_NE(line.find("flips = "), std::string::npos) << line;
            EXPECT_NE(line.find("falsified hard = "), std::string::npos) << line;
            continue;
        }
        without += line + "\n";
    }
    EXPECT_GE(progress, 2);
    EXPECT_LE(progress, 3);
    EXPECT_EQ(mask_times(without), mask_times(quiet.output));
}

// A weighted try that has not improved the best for three million flips
// gives way to a new try from a new random assignment; the new tries report
// only what improves on the run's best, and the answer stays the best. (The
// SAT partner would prove the first best optimal at once.)
TEST(WeightedAnswers, StagnantTriesRestart) {
    std::string text = "p wcnf 50 100 1000\n";
    // Every assignment costs 50: the first is already the best there is,
    // though nothing proves it.
    for (int v = 1; v <= 50; ++v) text += "1 " + std::to_string(v) + " 0\n1 -" + std::to_string(v) + " 0\n";
    std::string path = temp_file("stagnant.wcnf", text);
    // The step clock reads the flips of the running try; a run of several
    // tries needs the flips of the earlier ones added.
    static uint64_t earlier = 0, last = 0;
    static bool started = false;
    earlier = last = 0;
    started = false;
    read_process_times = [](struct tms* into) {
        static const long ticks = sysconf(_SC_CLK_TCK);
        uint64_t step = running_flips != nullptr ? *running_flips : 0;
        if (step < last) earlier += last;
        last = step;
        *into = {};
        into->tms_utime = started ? static_cast<clock_t>((earlier + step) * ticks / 1000000) : 0;
        started = true;
    };
    run_result r = run_in_process({"--no-sat", "--time-limit=10", path});
    use_real_clock();
    weighted_check check = check_weighted_output(text, r.output);
    EXPECT_EQ(check.error, "") << r.output;
    EXPECT_EQ(check.cost, 50);
    // 10 million flips: three tries that each end at the first checkpoint
    // past three million flips, and a fourth that the budget ends;
    // searchSteps counts them all.
    EXPECT_EQ(stat_line(r.output, "tries"), "4");
    EXPECT_EQ(stat_line(r.output, "searchSteps"), "10000000");
    EXPECT_EQ(r.output.find("o 50\n"), r.output.rfind("o 50\n"));
}

// SIGTERM during a weighted search: the status, the best assignment and
// the closing block, exit 0. Soft clauses on both signs of every variable
// keep the local search from ever proving its best optimal (the SAT partner
// would).
TEST(WeightedAnswers, StopSignalWritesTheBestAnswer) {
    std::string text = "p wcnf 200 400 1000\n";
    for (int v = 1; v <= 200; ++v) text += "1 " + std::to_string(v) + " 0\n2 -" + std::to_string(v) + " 0\n";
    std::string path = temp_file("endless.wcnf", text);
    int out = -1;
    pid_t pid = start_command({MINFALSE_BINARY, "--no-sat", "--time-limit=100", path}, {}, &out);
    // The first o line shows the search has begun.
    std::string seen;
    char buf[4096];
    while (seen.find("\no ") == std::string::npos && seen.rfind("o ", 0) != 0) {
        ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
    }
    kill(pid, SIGTERM);
    seen += drain(out);
    close(out);
    EXPECT_EQ(wait_with_bound(pid, 10.0), 0);
    weighted_check check = check_weighted_output(text, seen);
    EXPECT_EQ(check.error, "") << seen;
    EXPECT_EQ(check.status, "SATISFIABLE");
    EXPECT_GE(check.cost, 200);
    EXPECT_NE(seen.find("c verifying successful!"), std::string::npos);
}

}  // namespace
