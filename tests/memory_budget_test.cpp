// Memory running out, and the budget that keeps a run from it. Allocations
// are made to fail where they stand (util/memory.h's fault seam, which the
// test binary's operator new asks too): while the instance is read, inside
// the SAT solver's first turn or a late one, and outside it in the middle of
// the search. Every run must end in the protocol with its best, checked,
// or with s UNKNOWN where it had none; never with a bare exit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run/memory_budget.h"
#include "support/checker.h"
#include "support/generate.h"
#include "support/memory_meter.h"
#include "support/run.h"
#include "support/wcnf_checker.h"
#include "util/memory.h"

using namespace minfalse;

namespace {

constexpr uint64_t MB = uint64_t{1} << 20;

// The steps of the step clock at which the fault is armed (0: at the start).
uint64_t arm_at = 0;
bool arm_in_sat = false;

// Arms the fault at the first clock reading at or past arm_at flips: the
// next allocation of the kind fails.
void arm_on_the_clock(uint64_t at, bool in_sat) {
    arm_at = at;
    arm_in_sat = in_sat;
    use_step_clock(1000000);
    on_step_clock_reading([](uint64_t step) {
        if (arm_at != 0 && step >= arm_at) {
            arm_at = 0;
            fail_allocation(1, arm_in_sat);
        }
    });
}

void disarm() {
    fail_allocation(0, false);
    use_real_clock();
}

std::string write_scratch(const std::string& name, const std::string& text) {
    std::string path = scratch_path(name);
    write_file(path, text);
    return path;
}

// The figure after "turns = " in the c sat line.
int sat_turns(const std::string& output) {
    size_t at = output.find("c sat: ");
    if (at == std::string::npos) return -1;
    at = output.find("turns = ", at);
    return at == std::string::npos ? -1 : std::stoi(output.substr(at + 8));
}

bool has_line(const std::string& output, const std::string& prefix) {
    return output.rfind(prefix, 0) == 0 || output.find("\n" + prefix) != std::string::npos;
}

// Short slices, so that the SAT solver takes many turns on the pigeons. The
// step clock counts the flips of the try that runs: these runs stay within
// their first try (3 million flips), where the local search finds the
// pigeons' best at once and the SAT solver has nothing better to hand over.
const std::vector<std::string> MANY_TURNS = {"--time-limit=2", "--set", "sat-first-slice=20"};

TEST(MemoryRunsOut, InTheSatSolverTheSearchGoesOnAlone) {
    const std::string text = pigeons(10);
    const std::string path = write_scratch("sat_fault.wcnf", text);
    std::vector<std::string> args = MANY_TURNS;
    args.push_back(path);

    use_step_clock(1000000);
    const run_result whole = run_in_process(args);
    disarm();
    const int whole_turns = sat_turns(whole.output);
    ASSERT_GT(whole_turns, 4) << whole.output;

    struct fault_case {
        const char* name;
        uint64_t at;  // flips, 0: from the start
    };
    // The first turn comes after the head start of 400000 flips; by a
    // million the SAT solver has had several.
    const fault_case cases[] = {{"first turn", 0}, {"late turn", 1000000}};
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        arm_on_the_clock(c.at, true);
        if (c.at == 0) fail_allocation(1, true);
        const run_result r = run_in_process(args);
        disarm();
        EXPECT_EQ(r.status, 0);
        const weighted_check check = check_weighted_output(text, r.output);
        EXPECT_EQ(check.error, "") << r.output;
        EXPECT_EQ(check.status, "SATISFIABLE") << r.output;
        EXPECT_EQ(check.cost, 1);
        const int turns = sat_turns(r.output);
        EXPECT_LT(turns, whole_turns) << r.output;
        if (c.at == 0) {
            EXPECT_EQ(turns, 1) << r.output;
        } else {
            EXPECT_GT(turns, 1) << r.output;
        }
    }
}

// Outside the SAT solver (a try's tables, here) the reserve takes the
// failure; at the next checkpoint the SAT solver gives its memory back and
// the search goes on. With no reserve the run ends there, in the protocol,
// with its best.
TEST(MemoryRunsOut, OutsideTheSatSolver) {
    const std::string text = pigeons(8);
    const std::string path = write_scratch("walk_fault.wcnf", text);
    // A try every 100000 flips, each setting up its tables anew, 30 of them
    // (the step clock starts again with each); the SAT solver from the
    // first checkpoint on. The fault comes in the first try, after the SAT
    // solver's first turn; the second try's tables meet it.
    std::vector<std::string> args = {"--time-limit=0", "--set", "walk-restart-flips=100000", "--set", "sat-head-start=0",
                                     "--set", "sat-first-slice=20", path};
    run_limits limits;
    limits.max_tries = 30;

    arm_on_the_clock(60000, false);
    const run_result carried = run_in_process(args, limits);
    disarm();
    EXPECT_EQ(carried.status, 0);
    weighted_check check = check_weighted_output(text, carried.output);
    EXPECT_EQ(check.error, "") << carried.output;
    EXPECT_EQ(check.status, "SATISFIABLE") << carried.output;
    EXPECT_NE(carried.output.find(", SAT solver stopped for memory\n"), std::string::npos) << carried.output;
    EXPECT_EQ(carried.output.find("c out of memory"), std::string::npos) << carried.output;

    args.insert(args.begin(), {"--set", "memory-reserve=0"});
    const run_result ended = run_in_child(args, limits, [] { arm_on_the_clock(60000, false); });
    disarm();
    EXPECT_EQ(ended.status, 0) << ended.output;
    EXPECT_TRUE(has_line(ended.output, "c out of memory\ns SATISFIABLE\n")) << ended.output;
    check = check_weighted_output(text, ended.output);
    EXPECT_EQ(check.error, "") << ended.output;
    EXPECT_EQ(check.status, "SATISFIABLE");
    EXPECT_EQ(check.cost, 1);
}

// A weighted search with nothing feasible yet ends as a run without an
// answer does, its closing block written without an allocation.
TEST(MemoryRunsOut, BeforeAnythingFeasible) {
    const std::string text = pigeons(8, true);
    const std::string path = write_scratch("infeasible_fault.wcnf", text);
    run_limits limits;
    limits.max_tries = 30;
    // The SAT solver would prove the pigeons infeasible at once.
    const run_result r = run_in_child({"--time-limit=0", "--no-sat", "--set", "memory-reserve=0", "--set",
                                       "walk-restart-flips=100000", path},
                                      limits, [] { arm_on_the_clock(60000, false); });
    disarm();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_line(r.output, "c out of memory\ns UNKNOWN\n")) << r.output;
    const weighted_check check = check_weighted_output(text, r.output);
    EXPECT_EQ(check.error, "") << r.output;
    EXPECT_FALSE(check.has_answer);
}

// A CNF search that runs out after its first record ends with the v line
// of its best and the recount, as a stopped run does.
TEST(MemoryRunsOut, ACnfSearchEndsWithItsBest) {
    const std::string text = read_file(test_data("golden/uuf50-01.cnf"));
    const std::string path = test_data("golden/uuf50-01.cnf");
    run_limits limits;
    limits.step_cap = 50000;  // a try every 50000 flips, each with its tables set up anew
    limits.max_tries = 20;
    const run_result r =
        run_in_child({"--time-limit=0", "--set", "memory-reserve=0", path}, limits, [] { arm_on_the_clock(20000, false); });
    disarm();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_line(r.output, "c out of memory\n")) << r.output;
    EXPECT_EQ(check_output(text, r.output), "") << r.output;
    EXPECT_NE(r.output.find("\nv "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("c verifying successful!\n"), std::string::npos) << r.output;
}

// While the instance is read there is no answer: a weighted instance ends
// as a run without one (s UNKNOWN); a CNF one with the message alone, as
// before any search.
TEST(MemoryRunsOut, WhileReading) {
    struct reading_case {
        const char* name;
        std::string instance;
        int status;
        std::string output;
    };
    const reading_case cases[] = {
        {"wcnf", test_data("wcnf/johnson8_4_4.wcnf"), 0, "c out of memory\ns UNKNOWN\n"},
        {"cnf", test_data("golden/uf50-02.cnf"), 255, "c out of memory\n"},
    };
    for (const reading_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run_in_child({"--set", "memory-reserve=0", c.instance}, {}, [] {
            // The first table: the reader's.
            fail_allocation(1, false);
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.output);
    }
}

// The budget's meter here is what operator new holds beyond what it held at
// the start of the run, over a floor of 8 MB: the SAT solver and the engine
// are what grows.
uint64_t live_at_start = 0;
uint64_t scripted_meter() {
    const uint64_t live = operator_new_live_bytes();
    return 8 * MB + (live > live_at_start ? live - live_at_start : 0);
}

TEST(MemoryBudget, TheSatSolverStopsBeforeTheBudget) {
    const std::string text = pigeons(9);
    const std::string path = write_scratch("budget.wcnf", text);
    struct budget_case {
        const char* name;
        const char* limit;
        bool stopped;
    };
    // Over the 8 MB floor the SAT solver on the pigeons grows by several MB
    // within the run; a budget of 10 MB stops it at 9 MB (memory-stop 90).
    const budget_case cases[] = {{"tight", "--memory-limit=10", true}, {"roomy", "--memory-limit=4096", false}};
    for (const budget_case& c : cases) {
        SCOPED_TRACE(c.name);
        live_at_start = operator_new_live_bytes();
        set_memory_meter(scripted_meter);
        use_step_clock(1000000);
        const run_result r = run_in_process({"--time-limit=2", c.limit, path});
        const uint64_t peak = peak_address_space_bytes();
        set_memory_meter(nullptr);
        disarm();
        EXPECT_EQ(r.status, 0);
        const weighted_check check = check_weighted_output(text, r.output);
        EXPECT_EQ(check.error, "") << r.output;
        EXPECT_EQ(check.cost, 1);
        EXPECT_EQ(r.output.find(", SAT solver stopped for memory") != std::string::npos, c.stopped) << r.output;
        if (c.stopped) {
            EXPECT_LE(peak, 10 * MB) << r.output;
        } else {
            EXPECT_GT(peak, 10 * MB) << "the SAT solver should need more than the tight budget";
        }
    }
}

TEST(MemoryBudget, ComesFromTheOptionOrTheProcesssLimits) {
    bool address_space = true, shared = true;
    EXPECT_EQ(memory_budget_bytes(true, 300, &address_space, &shared), 300 * MB);
    EXPECT_FALSE(address_space);  // the option's is of resident memory
    EXPECT_FALSE(shared);         // and each search's
    EXPECT_EQ(memory_budget_bytes(true, 0, &address_space, &shared), 0u);  // none at all, whatever the limits

    // Without the option, ulimit -v's: read in a child, whose limit it is.
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 1ull << 44;  // far above what the sanitizers' shadow needs has been taken already
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        bool as = false, shared = true;
        _exit(memory_budget_bytes(false, 0, &as, &shared) == (1ull << 44) && as && !shared ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
