// The command line: every option in both spellings, each class of error with
// its message, the instance count, options after the instance and "--",
// from argv arrays given to the parser directly; then what --time-limit=0
// does to a run (single and -j), in this process on the scripted clock.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "driver/options.h"
#include "run/settings.h"
#include "support/checker.h"
#include "support/run.h"
#include "support/text.h"
#include "support/wcnf_checker.h"

using namespace minfalse;

namespace {

struct options_case {
    const char* name;
    std::vector<const char*> args;  // after argv[0]
    command_line outcome;
    // On RUN: the settings expected (the rest stay at their defaults).
    run_settings expected = {};
    const char* instance = "f.cnf";
    // On ERROR: the first line of the message (the usage follows it).
    const char* first_line = nullptr;
};

void PrintTo(const options_case& c, std::ostream* os) { *os << c.name; }

run_settings with(void (*change)(run_settings&)) {
    run_settings s;
    change(s);
    return s;
}

const char* const USAGE = "c Usage: prog <instance>";

const options_case CASES[] = {
    {"defaults", {"f.cnf"}, command_line::RUN},
    {"seed_eq", {"--seed=7", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.seed = 7; })},
    {"seed_separate", {"--seed", "7", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.seed = 7; })},
    {"seed_zero", {"--seed=0", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.seed = 0; })},
    {"seed_max", {"--seed=4294967295", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.seed = 4294967295u; })},
    {"seed_leading_zeros", {"--seed=0009", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.seed = 9; })},
    {"time_limit_eq", {"--time-limit=60", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 60, s.print_start = print_start_for(60); })},
    {"time_limit_separate", {"--time-limit", "3600", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 3600, s.print_start = 2918; })},
    // 0 is no limit: neither an end by time nor a print point ever comes.
    {"time_limit_zero", {"--time-limit=0", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = UNLIMITED_CPU_SECONDS, s.print_start = UNLIMITED_CPU_SECONDS; })},
    {"time_limit_one", {"--time-limit=1", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 1, s.print_start = 0; })},
    {"time_limit_largest", {"--time-limit=2147483647", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 2147483647, s.print_start = print_start_for(2147483647); })},
    {"jobs_short", {"-j", "4", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.jobs = 4; })},
    {"jobs_short_attached", {"-j4", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.jobs = 4; })},
    {"jobs_long_eq", {"--jobs=0", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.jobs = 0; })},
    {"jobs_long_separate", {"--jobs", "1024", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.jobs = 1024; })},
    {"verbose_short", {"-v", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.verbose = true; })},
    {"verbose_long", {"--verbose", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.verbose = true; })},
    {"no_sat", {"--no-sat", "f.wcnf"}, command_line::RUN, with([](run_settings& s) { s.sat = false; }), "f.wcnf"},
    {"bundled_short", {"-vj2", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.verbose = true, s.jobs = 2; })},
    {"all_together", {"--seed", "3", "--time-limit=10", "-j", "2", "-v", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.seed = 3, s.cpu_limit = 10, s.print_start = 8, s.jobs = 2, s.verbose = true; })},
    {"later_wins", {"--seed=3", "--seed=5", "f.cnf"}, command_line::RUN, with([](run_settings& s) { s.seed = 5; })},
    {"dash_dash_path", {"--", "-odd.cnf"}, command_line::RUN, {}, "-odd.cnf"},
    {"dash_dash_after_options", {"-v", "--", "--seed=3"}, command_line::RUN,
     with([](run_settings& s) { s.verbose = true; }), "--seed=3"},
    {"lone_dash_is_a_path", {"-"}, command_line::RUN, {}, "-"},
    {"lone_dash_with_options", {"-v", "-", "--seed=2"}, command_line::RUN,
     with([](run_settings& s) { s.verbose = true, s.seed = 2; }), "-"},
    // Options after the instance, as GNU tools take them.
    {"option_after_instance", {"f.cnf", "--seed=3"}, command_line::RUN, with([](run_settings& s) { s.seed = 3; })},
    {"time_limit_after_instance", {"a.wcnf", "--time-limit=5"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 5, s.print_start = 4; }), "a.wcnf"},
    {"value_after_instance_separate", {"f.cnf", "--time-limit", "5"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 5, s.print_start = 4; })},
    {"short_after_instance", {"f.cnf", "-j", "2", "-v"}, command_line::RUN,
     with([](run_settings& s) { s.jobs = 2, s.verbose = true; })},
    {"options_on_both_sides", {"--seed", "3", "f.cnf", "-vj2"}, command_line::RUN,
     with([](run_settings& s) { s.seed = 3, s.verbose = true, s.jobs = 2; })},
    {"dash_dash_twice", {"--", "--"}, command_line::RUN, {}, "--"},
    {"help_after_instance", {"f.cnf", "--help"}, command_line::HELP},
    {"help_after_two_instances", {"a.cnf", "b.cnf", "--help"}, command_line::HELP},
    {"version_after_instance", {"f.cnf", "--version"}, command_line::VERSION},
    {"help_long", {"--help"}, command_line::HELP},
    {"help_short", {"-h", "f.cnf"}, command_line::HELP},
    {"help_before_bad_option", {"--help", "--bogus"}, command_line::HELP},
    {"version", {"--version"}, command_line::VERSION},

    {"no_instance", {}, command_line::ERROR, {}, nullptr, "c no instance given"},
    {"only_options", {"--seed=3"}, command_line::ERROR, {}, nullptr, "c no instance given"},
    {"two_instances", {"a.cnf", "b.cnf"}, command_line::ERROR, {}, nullptr, "c more than one instance: a.cnf b.cnf"},
    {"two_instances_around_options", {"a.cnf", "-v", "b.cnf"}, command_line::ERROR, {}, nullptr,
     "c more than one instance: a.cnf b.cnf"},
    {"two_standard_inputs", {"-", "-"}, command_line::ERROR, {}, nullptr, "c more than one instance: - -"},
    {"many_instances_named_in_part", {"a", "b", "c", "d", "e"}, command_line::ERROR, {}, nullptr,
     "c more than one instance: a b c ... (5 in all)"},
    {"long_instance_names_cut",
     {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "c"},
     command_line::ERROR, {}, nullptr, "c more than one instance: bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb... c"},
    // After --, an argument that looks like an option is a path.
    {"option_after_dash_dash_is_a_path", {"--", "-odd.cnf", "-v"}, command_line::ERROR, {}, nullptr,
     "c more than one instance: -odd.cnf -v"},
    {"dash_dash_nothing", {"--"}, command_line::ERROR, {}, nullptr, "c no instance given"},
    // An option error is told before the instance count.
    {"bad_option_among_two_instances", {"a.cnf", "b.cnf", "--bogus"}, command_line::ERROR, {}, nullptr,
     "c --bogus: unknown option"},
    {"missing_value_after_instance", {"f.cnf", "--time-limit"}, command_line::ERROR, {}, nullptr,
     "c --time-limit: missing value"},
    {"unknown_long", {"--bogus", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --bogus: unknown option"},
    {"unknown_long_with_value", {"--bogus=1", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --bogus: unknown option"},
    {"unknown_short", {"-x", "f.cnf"}, command_line::ERROR, {}, nullptr, "c -x: unknown option"},
    {"unknown_in_bundle", {"-vx", "f.cnf"}, command_line::ERROR, {}, nullptr, "c -x: unknown option"},
    {"missing_value_end", {"--seed"}, command_line::ERROR, {}, nullptr, "c --seed: missing value"},
    {"missing_value_empty", {"--seed=", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --seed: missing value"},
    {"missing_value_short", {"-j"}, command_line::ERROR, {}, nullptr, "c -j: missing value"},
    {"not_a_number", {"--seed=abc", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --seed: not a number: abc"},
    {"not_a_number_suffix", {"--time-limit=10s", "f.cnf"}, command_line::ERROR, {}, nullptr,
     "c --time-limit: not a number: 10s"},
    {"not_a_number_fraction", {"--time-limit", "1.5", "f.cnf"}, command_line::ERROR, {}, nullptr,
     "c --time-limit: not a number: 1.5"},
    {"not_a_number_plus", {"-j", "+2", "f.cnf"}, command_line::ERROR, {}, nullptr, "c -j: not a number: +2"},
    {"not_a_number_lone_minus", {"--seed=-", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --seed: not a number: -"},
    {"negative", {"--seed", "-3", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --seed: negative: -3"},
    {"negative_jobs", {"-j-1", "f.cnf"}, command_line::ERROR, {}, nullptr, "c -j: negative: -1"},
    {"seed_too_big", {"--seed=4294967296", "f.cnf"}, command_line::ERROR, {}, nullptr,
     "c --seed: out of range (0 to 4294967295): 4294967296"},
    {"seed_beyond_64_bits", {"--seed=99999999999999999999999", "f.cnf"}, command_line::ERROR, {}, nullptr,
     "c --seed: out of range (0 to 4294967295): 99999999999999999999999"},
    {"jobs_too_many", {"--jobs=1025", "f.cnf"}, command_line::ERROR, {}, nullptr,
     "c --jobs: out of range (0 to 1024): 1025"},
    {"time_limit_too_big", {"--time-limit=2147483648", "f.cnf"}, command_line::ERROR, {}, nullptr,
     "c --time-limit: out of range (0 to 2147483647): 2147483648"},
    {"flag_with_value", {"--verbose=1", "f.cnf"}, command_line::ERROR, {}, nullptr, "c --verbose: takes no value"},
    {"no_sat_with_value", {"--no-sat=1", "f.wcnf"}, command_line::ERROR, {}, nullptr, "c --no-sat: takes no value"},
    {"error_before_help", {"--seed=x", "--help"}, command_line::ERROR, {}, nullptr, "c --seed: not a number: x"},
    {"long_value_cut", {"--seed=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "f.cnf"}, command_line::ERROR, {},
     nullptr, "c --seed: not a number: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
};

class OptionsTest : public ::testing::TestWithParam<options_case> {};

TEST_P(OptionsTest, ParsesAsExpected) {
    const options_case& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    run_settings got;
    std::string message = "stale";
    command_line outcome = parse_command_line(static_cast<int>(argv.size()), argv.data(), got, message);
    ASSERT_EQ(outcome, c.outcome) << message;
    switch (outcome) {
        case command_line::RUN:
            EXPECT_EQ(message, "");
            EXPECT_STREQ(got.instance, c.instance);
            EXPECT_EQ(got.seed, c.expected.seed);
            EXPECT_EQ(got.cpu_limit, c.expected.cpu_limit);
            EXPECT_EQ(got.print_start, c.expected.print_start);
            EXPECT_EQ(got.verbose, c.expected.verbose);
            EXPECT_EQ(got.jobs, c.expected.jobs);
            EXPECT_EQ(got.sat, c.expected.sat);
            EXPECT_EQ(got.step_cap, c.expected.step_cap);
            break;
        case command_line::HELP:
            EXPECT_EQ(message, usage_text("prog"));
            break;
        case command_line::VERSION:
            EXPECT_EQ(message, version_line());
            break;
        case command_line::ERROR: {
            // One line saying what is wrong, then the usage, whose first
            // line is the one of old.
            std::string first = message.substr(0, message.find('\n'));
            EXPECT_EQ(first, c.first_line);
            std::string usage = usage_text("prog");
            EXPECT_EQ(message, first + "\n" + usage);
            EXPECT_EQ(usage.rfind(std::string(USAGE) + "\n", 0), 0u);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionsTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Every line the parser writes is a comment line, and the help names every
// option, with the value ranges the parser enforces.
TEST(OptionsText, HelpLinesAreCommentsNamingEveryOption) {
    std::string help = usage_text("prog");
    EXPECT_EQ(help.rfind("c Usage: prog <instance>\n", 0), 0u);
    size_t start = 0;
    while (start < help.size()) {
        size_t nl = help.find('\n', start);
        ASSERT_NE(nl, std::string::npos);
        EXPECT_EQ(help.compare(start, 2, "c "), 0) << help.substr(start, nl - start);
        start = nl + 1;
    }
    for (const char* word : {"--seed=N", "0 to 4294967295", "--time-limit=S", "0 for no limit", "-j, --jobs=N",
                             "0 to 1024", "--no-sat", "-v, --verbose", "-h, --help", "--version",
                             "- reads standard input", "before or after the instance"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    std::string version = version_line();
    EXPECT_EQ(version.rfind("c minfalse ", 0), 0u);
    EXPECT_EQ(version.back(), '\n');
}

// --- --time-limit=0 in a run. On the step clock a thousand flips make a CPU
// second, so a run that went on past 400000 flips went on past the default
// budget (296 s) and past every print point a budget could have; nothing
// waits for real time.

// The first search to reach flip `at` sends SIGTERM to the solver (this
// process, or the parent of a forked search), as a harness stopping it
// would; once only, also across forked searches (the flag is shared).
std::atomic<int>* stop_sent = nullptr;
void stop_solver_at(uint64_t at, pid_t solver) {
    if (stop_sent == nullptr) {
        void* shared =
            mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        stop_sent = new (shared) std::atomic<int>(0);
    }
    stop_sent->store(0);
    on_step_clock_reading([at, solver](uint64_t flips) {
        if (flips >= at && stop_sent->exchange(1) == 0) kill(solver, SIGTERM);
    });
}

uint64_t flips_of_search(const std::string& output, int search) {
    std::string key = "c search " + std::to_string(search) + ": ";
    size_t at = output.find(key);
    if (at == std::string::npos) return 0;
    at = output.find("flips = ", at);
    return std::stoull(output.substr(at + 8));
}

// No budget and no print point: an instance that cannot be satisfied runs
// until the stop signal, writes no v line on the way (there is no print
// point to start them), and at the stop writes the best one's v line, as
// the end of a chosen budget does.
TEST(NoTimeLimit, RunsUntilStoppedAndWritesTheBestAtTheEnd) {
    struct run_case {
        const char* name;
        std::vector<std::string> options;
        int searches;
    };
    const run_case CASES[] = {
        {"single", {"--time-limit=0"}, 1},
        {"group", {"--time-limit=0", "-j", "2"}, 2},
    };
    const std::string path = test_data("golden/uuf50-01.cnf");
    for (const run_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.push_back(path);
        use_step_clock(1000);
        stop_solver_at(400000, getpid());
        run_result r = run_in_process(args);
        use_real_clock();
        EXPECT_EQ(stop_sent->load(), 1) << "the stop was never sent";
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(check_output(read_file(path), r.output), "");
        std::vector<std::string> lines = lines_of(r.output);
        size_t s = 0;
        while (s < lines.size() && lines[s] != "s UNKNOWN") ++s;
        ASSERT_LT(s, lines.size()) << r.output;
        ASSERT_GE(s, 2u);
        EXPECT_EQ(lines[s - 1][0], 'v') << "the last result line is the best assignment";
        for (size_t i = 0; i + 1 < s; ++i) EXPECT_EQ(lines[i][0], 'o') << "a v line before the end: line " << i;
        if (c.searches == 1) {
            EXPECT_GE(std::stoull(closing_value(r.output, "searchSteps")), 400000u);
        } else {
            EXPECT_GE(flips_of_search(r.output, 1) + flips_of_search(r.output, 2), 400000u) << r.output;
            for (int k = 1; k <= c.searches; ++k)
                EXPECT_NE(r.output.find("c search " + std::to_string(k) + ": "), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("ended = budget"), std::string::npos) << r.output;
        }
    }
}

// A weighted run without a limit ends when it can do no better: the SAT
// solver beside the search (whose deadline is the budget in clock ticks)
// proves the optimum. A stop far beyond keeps a fault from hanging the test.
TEST(NoTimeLimit, WeightedRunEndsWithItsProof) {
    const std::string path = test_data("wcnf/johnson8_4_4.wcnf");
    use_step_clock(1000000);
    stop_solver_at(50000000, getpid());
    run_result r = run_in_process({path, "--time-limit=0"});
    use_real_clock();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(stop_sent->load(), 0) << "stopped before it could prove its answer";
    weighted_check check = check_weighted_output(read_file(path), r.output);
    EXPECT_EQ(check.error, "") << r.output.substr(0, 2000);
    EXPECT_EQ(check.status, "OPTIMUM FOUND");
    EXPECT_EQ(check.cost, 56);
}

}  // namespace
