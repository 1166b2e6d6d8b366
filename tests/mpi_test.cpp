// minfalse-mpi under mpirun: three ranks write one output stream with the
// protocol of a single run; a SIGTERM to mpirun still yields the group's
// best and the closing block; assignments above the transport's eager limit
// travel while the ranks search. Without an MPI build every test here is
// reported as skipped.
#include <gtest/gtest.h>

#ifndef MINFALSE_MPI_BINARY

TEST(Mpi, NeedsAnMpiBuild) { GTEST_SKIP() << "CMake found no MPI: minfalse-mpi was not built"; }

#else

#include <signal.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/checker.h"
#include "support/generate.h"
#include "support/small_wcnf.h"
#include "support/run.h"
#include "support/spawn.h"
#include "support/text.h"
#include "support/wcnf_checker.h"

namespace {

std::vector<std::string> mpirun_args(const std::string& instance, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {MINFALSE_MPIRUN, "--allow-run-as-root", "--oversubscribe", "-np", "3"};
#ifdef MINFALSE_SANITIZED
    // Open MPI's own allocations (of plugins it unloads at the end) read as
    // leaks; the solver's leaks are checked by the runs without MPI.
    args.insert(args.end(), {"-x", "ASAN_OPTIONS=detect_leaks=0"});
#endif
    args.push_back(MINFALSE_MPI_BINARY);
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(instance);
    return args;
}

std::vector<std::string> search_ends(const std::string& output) {
    std::vector<std::string> ends;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("c search ", 0) != 0) continue;
        size_t at = line.find("ended = ");
        if (at != std::string::npos) ends.push_back(line.substr(at + 8));
    }
    return ends;
}

void expect_group_output(const std::string& instance_path, const run_result& result, const char* every_end_one_of,
                         int status = 0) {
    EXPECT_EQ(result.status, status) << result.output;
    EXPECT_EQ(check_output(read_file(instance_path), result.output), "") << result.output;
    EXPECT_NE(result.output.find("s UNKNOWN\nc instance = " + instance_path + "\nc seed = 1\nc verifying successful!\n"),
              std::string::npos)
        << result.output;
    std::vector<std::string> ends = search_ends(result.output);
    ASSERT_EQ(ends.size(), 3u) << result.output;
    for (int i = 0; i < 3; ++i) {
        std::string prefix = "c search " + std::to_string(i + 1) + ": seed = " + std::to_string(i + 1) + ",";
        EXPECT_NE(result.output.find(prefix), std::string::npos) << prefix;
        EXPECT_NE(std::string(every_end_one_of).find(ends[static_cast<size_t>(i)]), std::string::npos)
            << ends[static_cast<size_t>(i)];
    }
}

}  // namespace

// Weighted formulas: rank 0 has the cores, rank 1 the questions below the
// best; whichever proves, or the bound of one meeting the best of another,
// the job ends with OPTIMUM FOUND at the brute force's optimum.
TEST(Mpi, WeightedProofsAreRight) {
    std::mt19937_64 rng(29);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        small_wcnf f = random_formula(rng, 10, 14, 14, 9);
        const int64_t optimum = brute_force_optimum(f);
        if (optimum < 0) continue;
        std::string path = scratch_path("mpi_weighted.wcnf");
        write_file(path, f.text());
        run_result result = run_command(mpirun_args(path, {"--time-limit=20"}));
        EXPECT_EQ(result.status, 0) << result.output;
        weighted_check check = check_weighted_output(f.text(), result.output);
        EXPECT_EQ(check.error, "") << result.output;
        EXPECT_EQ(check.status, "OPTIMUM FOUND") << result.output;
        EXPECT_EQ(check.cost, optimum) << result.output;
        EXPECT_EQ(closing_value(result.output, "lower bound"), std::to_string(optimum)) << result.output;
    }
}

// Instances solved by some rank: its final answer ends the job.
TEST(Mpi, MergedOutputOfThreeRanks) {
    for (const char* name : {"uf100-02", "logistics.a", "rand3000-4.2"}) {
        SCOPED_TRACE(name);
        std::string path = test_data(std::string("golden/") + name + ".cnf");
        run_result result = run_command(mpirun_args(path));
        expect_group_output(path, result, "solved|stopped");
        EXPECT_NE(result.output.find("\no 0\n"), std::string::npos);
    }
}

// mpirun passes a SIGTERM on (after SIGCONT and a second's wait) and kills
// the ranks a second later, and it stops reading their output at once:
// rank 0, which writes straight into mpirun's standard output, still gets
// the group's best and the closing block out within that second, also with
// a v line far larger than what mpirun would still have forwarded (100000
// variables: about 600 kB).
TEST(Mpi, StopSignalToMpirun) {
    std::string large = scratch_path("mpi_stop_large.cnf");
    write_file(large, random_ksat(100000, 460000, 3, 3));
    for (const std::string& path : {test_data("golden/uuf50-01.cnf"), large}) {
        SCOPED_TRACE(path);
        int fd = -1;
        pid_t pid = start_command(mpirun_args(path), {}, &fd);
        std::string output;
        char c;
        while (output.find("o ") == std::string::npos && read(fd, &c, 1) == 1) output.push_back(c);
        usleep(500000);
        kill(pid, SIGTERM);
        output += drain(fd);
        close(fd);
        // mpirun ends with status 1 after a signal (-1 here had it to be killed).
        run_result result{output, wait_with_bound(pid, 60)};
        expect_group_output(path, result, "stopped", 1);
        EXPECT_NE(output.find("\nv "), std::string::npos);
    }
    unlink(large.c_str());
}

// A budget of one CPU second: every rank ends on it, rank 0 writes the
// group's best.
TEST(Mpi, BudgetEndsEveryRank) {
    std::string path = test_data("golden/uuf50-01.cnf");
    run_result result = run_command(mpirun_args(path, {"--time-limit=1"}));
    expect_group_output(path, result, "budget");
}

// 100000 variables: every save is far above the eager limit, so it is
// taken in only at rank 0's checkpoints. With v lines due from the start
// (a budget of 2 s, its print point at 1 s), every group improvement asks
// for one; the ranks search on meanwhile, and the answer is whole.
TEST(Mpi, LargeAssignmentsTravelWhileTheRanksSearch) {
    std::string path = scratch_path("mpi_large.cnf");
    write_file(path, random_ksat(100000, 420000, 3, 7));
    run_result result = run_command(mpirun_args(path, {"--time-limit=3"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(check_output(read_file(path), result.output), "");
    std::vector<std::string> ends = search_ends(result.output);
    ASSERT_EQ(ends.size(), 3u) << result.output.substr(0, 2000);
    for (const std::string& end : ends) EXPECT_EQ(end, "budget");
    // Each rank made flips in the same order of magnitude as rank 0: none
    // sat waiting for a transfer.
    std::istringstream in(result.output);
    std::vector<double> flips;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("flips = ");
        if (line.rfind("c search ", 0) == 0 && at != std::string::npos) flips.push_back(std::stod(line.substr(at + 8)));
    }
    ASSERT_EQ(flips.size(), 3u);
    for (double f : flips) EXPECT_GT(f, flips[0] / 5) << result.output.substr(result.output.size() - 400);
    unlink(path.c_str());
}

// A job of one rank is the single run: the same lines as its golden output
// (the times masked), no line per search.
TEST(Mpi, OneRankIsTheSingleRun) {
    for (const char* name : {"uf50-02", "ais8"}) {
        SCOPED_TRACE(name);
        std::string path = test_data(std::string("golden/") + name + ".cnf");
        std::vector<std::string> args = mpirun_args(path);
        args[4] = "1";  // -np 1
        run_result result = run_command(args);
        EXPECT_EQ(result.status, 0);
        std::string output = replace_all(result.output, path, std::string(name) + ".cnf");
        EXPECT_EQ(mask_times(output), mask_times(read_file(test_data(std::string("golden/") + name + ".out"))));
    }
}

TEST(Mpi, JobsInsideRanksAreRefused) {
    run_result result = run_command(mpirun_args(test_data("golden/uf20-01.cnf"), {"-j", "2"}));
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, "c --jobs: minfalse-mpi runs one search per rank; start one rank per core instead\n");
}

TEST(Mpi, UnreadableInstance) {
    run_result result = run_command(mpirun_args("/nonexistent/x.cnf"));
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, "c Invalid filename: /nonexistent/x.cnf\n");
}

#endif  // MINFALSE_MPI_BINARY
