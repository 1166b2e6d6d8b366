// Several searches as one solver: the merged output, the ends of the group
// (a final answer, a stop signal, the budget), a search killed from outside,
// and no search left behind by a solver killed outright.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula/input.h"
#include "portfolio/portfolio.h"
#include "run/clock.h"
#include "run/settings.h"
#include "run/stop.h"
#include "solve/member.h"
#include "support/checker.h"
#include "support/run.h"
#include "support/spawn.h"

using namespace minfalse;

namespace {

struct group_options {
    int jobs = 2;
    int64_t cpu_limit = 20;
    int64_t print_start = 16;
};

// The solver's process for a group, forked from the test: it loads the
// instance and runs the group with standard output on a pipe, as
// solver_main would with -j.
pid_t start_group(const std::string& instance, const group_options& options, int* read_end) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        use_real_clock();
        cpu_clock clock;
        clock.record_start();
        install_stop_handlers();
        static std::string path;
        path = instance;
        static formula instance;
        std::string message;
        if (build_instance(path.c_str(), instance, &message) != load_status::loaded) _exit(255);
        run_settings settings;
        settings.instance = path.c_str();
        settings.jobs = options.jobs;
        settings.cpu_limit = options.cpu_limit;
        settings.print_start = options.print_start;
        int status = run_portfolio(settings, instance, clock);
        std::fflush(stdout);
        _exit(status == 0 ? 0 : 255);
    }
    close(fds[1]);
    *read_end = fds[0];
    return pid;
}

run_result run_group(const std::string& instance, const group_options& options) {
    int fd = -1;
    pid_t pid = start_group(instance, options, &fd);
    run_result result;
    result.output = drain(fd);
    close(fd);
    result.status = wait_with_bound(pid, 120);
    return result;
}

// Reads from fd until a line starting with prefix has come; false at the end.
bool read_until_line(int fd, const std::string& prefix, std::string* so_far) {
    char c;
    std::string line;
    while (read(fd, &c, 1) == 1) {
        so_far->push_back(c);
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        if (line.rfind(prefix, 0) == 0) return true;
        line.clear();
    }
    return false;
}

// The pids whose parent is pid.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        pid_t candidate = std::atoi(entry->d_name);
        if (candidate <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close_paren = text.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(text.substr(close_paren + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        if (parent == pid) found.push_back(candidate);
    }
    closedir(proc);
    return found;
}

// Alive: present and not a zombie.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close_paren = text.rfind(')');
    return close_paren != std::string::npos && text[close_paren + 2] != 'Z';
}

std::vector<pid_t> wait_for_children(pid_t pid, size_t count) {
    for (int i = 0; i < 200; ++i) {
        std::vector<pid_t> kids = children_of(pid);
        if (kids.size() >= count) return kids;
        usleep(20000);
    }
    return {};
}

struct search_line {
    int number;
    unsigned seed;
    long long best;
    unsigned long long flips;
    std::string ended;
};

std::vector<search_line> search_lines(const std::string& output) {
    std::vector<search_line> lines;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        search_line l;
        long long best = 0;
        unsigned long long flips = 0;
        double cpu = 0;
        int ended_at = 0;
        if (std::sscanf(text.c_str(), "c search %d: seed = %u, best = %lld, flips = %llu, cpu = %lf, ended = %n",
                        &l.number, &l.seed, &best, &flips, &cpu, &ended_at) != 5 || ended_at == 0)
            continue;
        l.best = best;
        l.flips = flips;
        l.ended = text.substr(static_cast<size_t>(ended_at));
        lines.push_back(l);
    }
    return lines;
}

std::string last_o_line(const std::string& output) {
    std::string last;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("o ", 0) == 0) last = line;
    return last;
}

// The closing block must be whole, in order, and name every search once.
void expect_closing_block(const std::string& output, int searches) {
    size_t s = output.find("s UNKNOWN\n");
    ASSERT_NE(s, std::string::npos) << output;
    EXPECT_NE(output.find("c seed = 1\n", s), std::string::npos);
    EXPECT_NE(output.find("c verifying successful!\n", s), std::string::npos) << output;
    EXPECT_NE(output.find("c searchSteps = ", s), std::string::npos);
    std::vector<search_line> lines = search_lines(output.substr(s));
    ASSERT_EQ(lines.size(), static_cast<size_t>(searches)) << output;
    for (int i = 0; i < searches; ++i) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].number, i + 1);
        EXPECT_EQ(lines[static_cast<size_t>(i)].seed, static_cast<unsigned>(1 + i));
    }
}

// A channel that sees no group: every new best is told, nothing stops it.
// local: the writer in the same process (every new best told at once), else
// in another one (the last new best of each block, at the checkpoint).
class lone_channel final : public group_channel {
public:
    explicit lone_channel(bool local = true) : local_(local) {}
    int64_t group_best() override { return -1; }
    bool second_phase() override { return false; }
    bool stop() override { return false; }
    bool take_save_request() override { return false; }
    bool writer_is_local() const override { return local_; }
    void tell(member_note note, int64_t cost) override {
        if (note == member_note::improved || note == member_note::final_answer) told.push_back(cost);
    }
    void save(const int*, const saved_stats& stats) override { last_save = stats; }
    void progress(int64_t, uint64_t f, int64_t) override { flips = f; }
    void finish(search_end) override {}

    std::vector<int64_t> told;
    saved_stats last_save;
    uint64_t flips = 0;

private:
    bool local_;
};

}  // namespace

// The search of a group with the first seed is the single run: the same
// new bests, the same flips.
TEST(PortfolioMember, FirstSeedFollowsTheSingleRun) {
    for (const char* name : {"uf50-02", "flat100-1", "ais8"}) {
        SCOPED_TRACE(name);
        std::string golden = read_file(test_data(std::string("golden/") + name + ".out"));
        std::string path = test_data(std::string("golden/") + name + ".cnf");
        use_step_clock(1000000);
        cpu_clock clock;
        clock.record_start();
        formula instance;
        std::string message;
        ASSERT_EQ(build_instance(path.c_str(), instance, &message), load_status::loaded) << message;
        run_settings settings;
        lone_channel channel;
        EXPECT_EQ(run_member(settings, instance, settings.seed, channel, clock, true), search_end::solved);
        use_real_clock();
        std::string expected_o;
        std::istringstream in(golden);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("o ", 0) == 0) expected_o += line + "\n";
        std::string told;
        for (int64_t cost : channel.told) told += "o " + std::to_string(cost) + "\n";
        EXPECT_EQ(told, expected_o);
        EXPECT_NE(golden.find("c searchSteps = " + std::to_string(channel.last_save.steps) + "\n"),
                  std::string::npos);
        EXPECT_EQ(channel.flips, channel.last_save.steps);
    }
}

// A search whose writer is another process tells one new best per block of
// flips; the budget ending the search at a checkpoint must not swallow the
// last of them. On a clock of 1000 flips per second and a budget of 2 s, the
// first checkpoint (10000 flips) ends the search in the middle of its
// descent.
TEST(PortfolioMember, TellsItsLastBestBeforeTheBudgetEndsIt) {
    std::string path = test_data("golden/uuf50-01.cnf");
    use_step_clock(1000);
    cpu_clock clock;
    clock.record_start();
    formula instance;
    std::string message;
    ASSERT_EQ(build_instance(path.c_str(), instance, &message), load_status::loaded) << message;
    run_settings settings;
    settings.cpu_limit = 2;
    settings.print_start = 1;
    lone_channel channel(false);
    EXPECT_EQ(run_member(settings, instance, settings.seed, channel, clock, true), search_end::budget);
    use_real_clock();
    ASSERT_FALSE(channel.told.empty());
    EXPECT_LE(channel.told.size(), 2u);  // the first record, then one per checkpoint
    EXPECT_EQ(channel.told.back(), channel.last_save.cost);
    EXPECT_EQ(channel.last_save.steps, 10000u);
}

TEST(Portfolio, SearchesForJobs) {
    EXPECT_EQ(searches_for_jobs(3), 3);
    EXPECT_EQ(searches_for_jobs(0), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

// The merged stream on instances that end by a final answer and on ones
// that run to the budget with v lines from the print point on.
TEST(Portfolio, MergedOutput) {
    struct row {
        const char* instance;
        group_options options;
    };
    const row rows[] = {
        {"uf20-01", {2, 20, 16}},
        {"uf100-02", {3, 20, 16}},
        {"anomaly", {2, 20, 16}},
        {"logistics.a", {2, 20, 16}},
        {"uuf50-01", {3, 1, 0}},    // never final: budget, v lines from the start
        {"uuf50-02", {2, 1, 1}},    // the print point at the budget
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.instance);
        std::string path = test_data(std::string("golden/") + r.instance + ".cnf");
        run_result result = run_group(path, r.options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(check_output(read_file(path), result.output), "") << result.output;
        expect_closing_block(result.output, r.options.jobs);
        EXPECT_NE(result.output.find("c optUnsatClausesCount = " + last_o_line(result.output).substr(2) + "\n"),
                  std::string::npos);
        bool satisfiable = r.options.cpu_limit > 1;
        for (const search_line& s : search_lines(result.output)) {
            if (satisfiable) {
                EXPECT_TRUE(s.ended == "solved" || s.ended == "stopped") << s.ended;
            } else {
                EXPECT_EQ(s.ended, "budget");
                EXPECT_GE(s.best, 1);
            }
        }
    }
}

// The first final answer ends the others long before their budget.
TEST(Portfolio, FirstFinalAnswerStopsTheGroup) {
    std::string path = test_data("golden/rand3000-4.2.cnf");
    run_result result = run_group(path, {3, 250, 200});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(check_output(read_file(path), result.output), "");
    EXPECT_EQ(last_o_line(result.output), "o 0");
    int solved = 0;
    for (const search_line& s : search_lines(result.output)) {
        EXPECT_TRUE(s.ended == "solved" || s.ended == "stopped") << s.ended;
        solved += s.ended == "solved";
    }
    EXPECT_GE(solved, 1);
}

// SIGTERM to the solver: the group's best v line, the closing block, 0.
TEST(Portfolio, StopSignalEndsTheGroup) {
    int fd = -1;
    std::string path = test_data("golden/uuf50-01.cnf");
    pid_t pid = start_group(path, {2, 200, 150}, &fd);
    std::string output;
    ASSERT_TRUE(read_until_line(fd, "o ", &output));
    usleep(300000);
    kill(pid, SIGTERM);
    output += drain(fd);
    close(fd);
    EXPECT_EQ(wait_with_bound(pid, 30), 0);
    EXPECT_EQ(check_output(read_file(path), output), "") << output;
    expect_closing_block(output, 2);
    for (const search_line& s : search_lines(output)) EXPECT_EQ(s.ended, "stopped");
}

// A search killed from outside: the others go on to their budget, and the
// block names the lost one.
TEST(Portfolio, LostSearchIsNamed) {
    int fd = -1;
    std::string path = test_data("golden/uuf50-01.cnf");
    pid_t pid = start_group(path, {3, 2, 1}, &fd);
    std::string output;
    ASSERT_TRUE(read_until_line(fd, "o ", &output));
    std::vector<pid_t> kids = wait_for_children(pid, 3);
    ASSERT_EQ(kids.size(), 3u);
    usleep(200000);
    kill(kids[1], SIGKILL);
    output += drain(fd);
    close(fd);
    EXPECT_EQ(wait_with_bound(pid, 60), 0);
    EXPECT_EQ(check_output(read_file(path), output), "") << output;
    expect_closing_block(output, 3);
    int lost = 0, budget = 0;
    for (const search_line& s : search_lines(output)) {
        lost += s.ended == "lost (signal 9)";
        budget += s.ended == "budget";
    }
    EXPECT_EQ(lost, 1) << output;
    EXPECT_EQ(budget, 2) << output;
}

// SIGKILL to the solver takes every search with it.
TEST(Portfolio, NoSearchOutlivesTheSolver) {
    int fd = -1;
    pid_t pid = start_group(test_data("golden/uuf50-01.cnf"), {2, 200, 150}, &fd);
    std::vector<pid_t> kids = wait_for_children(pid, 2);
    ASSERT_EQ(kids.size(), 2u);
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_with_bound(pid, 30), 128 + SIGKILL);
    close(fd);
    for (pid_t kid : kids) {
        bool gone = false;
        for (int i = 0; i < 250 && !gone; ++i) {
            gone = !alive(kid);
            if (!gone) usleep(20000);
        }
        EXPECT_TRUE(gone) << "search " << kid << " outlived the solver";
    }
}

// Through the command line: -j N and -j 0, a CPU budget, a weighted formula
// (o lines for the group's feasible bests, its one v line at the end).
TEST(Portfolio, CommandLine) {
    struct row {
        std::vector<std::string> options;
        const char* instance;
        int searches;
        const char* status_line;
    };
    const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const row rows[] = {
        {{"-j", "2", "--time-limit=1"}, "golden/uuf50-01.cnf", 2, "s UNKNOWN\n"},
        {{"--jobs=0"}, "golden/uf50-02.cnf", cores, "s UNKNOWN\n"},
        {{"-j3", "--seed=1", "--time-limit=1"}, "wcnf/johnson8_4_4.wcnf", 3, "s "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.instance);
        std::vector<std::string> args = r.options;
        std::string path = test_data(r.instance);
        args.push_back(path);
        run_result result = run_binary(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.output.find(r.status_line), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("c verifying successful!\n"), std::string::npos) << result.output;
        EXPECT_EQ(search_lines(result.output).size(), static_cast<size_t>(r.searches)) << result.output;
        if (std::string(r.instance).find(".cnf") != std::string::npos) {
            EXPECT_EQ(check_output(read_file(path), result.output), "") << result.output;
        } else {
            // One v line, in the closing block, after every o line.
            size_t v = result.output.find("\nv ");
            EXPECT_NE(v, std::string::npos);
            EXPECT_EQ(result.output.find("\no ", v), std::string::npos);
            EXPECT_EQ(result.output.find("\nv ", v + 1), std::string::npos);
        }
    }
}
