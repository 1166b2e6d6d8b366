// Hard limits of the environment: little address space, and a reader of
// standard output that goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <string>

#include "support/checker.h"
#include "support/run.h"
#include "support/spawn.h"
#include "support/wcnf_checker.h"


namespace {

// The sanitizers reserve terabytes of shadow address space, so no run under
// them survives `ulimit -v`.
#ifdef MINFALSE_SANITIZED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "ulimit -v cannot work under the sanitizers"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(AddressLimit, SmallInstanceRunsIn300MB) {
    SKIP_UNDER_SANITIZERS();
    std::string instance = test_data("golden/uf50-02.cnf");
    run_result limited = run_binary_with_address_limit(instance, 300000);
    ASSERT_EQ(limited.status, 0) << limited.output;
    EXPECT_EQ(check_output(read_file(instance), limited.output), "");
    EXPECT_EQ(mask_times(limited.output), mask_times(run_binary({instance}).output));
}

struct exhaustion_case {
    const char* name;
    std::string cnf;
    long kilobytes;
};

const exhaustion_case EXHAUSTION[] = {
    // The per-variable tables of ten million variables: a failed calloc.
    {"tables_of_declared_counts", "p cnf 10000000 2\n1 -2 0\n3 0\n", 100000},
    // The store of two million variables is read in under 90 MB; the
    // search tables of the first try cannot be had beside it.
    {"search_tables_after_the_store", "p cnf 2000000 1\n1 0\n", 120000},
};

class MemoryExhaustion : public ::testing::TestWithParam<exhaustion_case> {};

TEST_P(MemoryExhaustion, EndsWithOneLineAndStatus255) {
    SKIP_UNDER_SANITIZERS();
    char dir_name[] = "/tmp/minfalse-limits-XXXXXX";
    ASSERT_NE(mkdtemp(dir_name), nullptr);
    std::string path = std::string(dir_name) + "/input.cnf";
    write_file(path, GetParam().cnf);
    run_result run = run_binary_with_address_limit(path, GetParam().kilobytes);
    unlink(path.c_str());
    rmdir(dir_name);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "c out of memory\n");
}

void PrintTo(const exhaustion_case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Limits, MemoryExhaustion, ::testing::ValuesIn(EXHAUSTION),
                         [](const auto& info) { return std::string(info.param.name); });

// A weighted formula whose search fits in 40 MB of address space, where the
// SAT solver beside it, with its copy of the clauses and its encodings of
// the bound, does not: the run goes on with the local search alone and ends
// as every run does, its best recounted, instead of "c out of memory".
TEST(AddressLimit, SatSolverOutOfMemoryLeavesTheSearchRunning) {
    SKIP_UNDER_SANITIZERS();
    std::mt19937 rng(7);
    const int vars = 20000;
    std::string text;
    for (int c = 0; c < 2 * vars; ++c) {
        text += "h";
        for (int k = 0; k < 3; ++k) {
            int v = 1 + static_cast<int>(rng() % vars);
            text.append(" ").append(std::to_string(rng() % 2 ? v : -v));
        }
        text += " 0\n";
    }
    for (int v = 1; v <= vars; ++v) text.append("1 -").append(std::to_string(v)).append(" 0\n");
    std::string path = scratch_path("sat_out_of_memory.wcnf");
    write_file(path, text);
    run_result run = run_binary_with_address_limit({"--time-limit=3", path}, 40000);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find("out of memory"), std::string::npos) << run.output.substr(0, 200);
    weighted_check check = check_weighted_output(text, run.output);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.status, "SATISFIABLE");
}

// `minfalse hard.cnf | head -1`: an unsatisfiable instance keeps the search
// going for the whole budget, mostly without writing. Once the first line
// is read and the pipe closed, the process must end by itself, quietly,
// as a write into the closed pipe would end it. The bound on the wait is
// for correctness (no run of minutes), not a measure of speed.
class ClosedOutput : public ::testing::TestWithParam<bool> {};

TEST_P(ClosedOutput, EndsPromptlyWhenTheReaderIsGone) {
    spawn_options options;
    options.ignore_sigpipe = GetParam();
    int fd = -1;
    pid_t pid = start_command({MINFALSE_BINARY, test_data("golden/uuf50-01.cnf")}, options, &fd);
    std::string first;
    char ch;
    while (read(fd, &ch, 1) == 1 && ch != '\n') first += ch;
    close(fd);
    EXPECT_EQ(first.substr(0, 2), "o ");
    EXPECT_EQ(wait_with_bound(pid, 60.0), 128 + SIGPIPE);
}

INSTANTIATE_TEST_SUITE_P(Sigpipe, ClosedOutput, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Ignored" : "Default"); });

}  // namespace
