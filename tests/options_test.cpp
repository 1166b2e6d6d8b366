// The command line: every option in both spellings, each class of error with
// its message, the instance count and "--", from argv arrays given to the
// parser directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"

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
    {"time_limit_zero", {"--time-limit=0", "f.cnf"}, command_line::RUN,
     with([](run_settings& s) { s.cpu_limit = 0, s.print_start = 0; })},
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
    {"help_long", {"--help"}, command_line::HELP},
    {"help_short", {"-h", "f.cnf"}, command_line::HELP},
    {"help_before_bad_option", {"--help", "--bogus"}, command_line::HELP},
    {"version", {"--version"}, command_line::VERSION},

    {"no_instance", {}, command_line::ERROR, {}, nullptr, USAGE},
    {"only_options", {"--seed=3"}, command_line::ERROR, {}, nullptr, USAGE},
    {"two_instances", {"a.cnf", "b.cnf"}, command_line::ERROR, {}, nullptr, USAGE},
    {"option_after_instance", {"f.cnf", "--seed=3"}, command_line::ERROR, {}, nullptr, USAGE},
    {"dash_dash_nothing", {"--"}, command_line::ERROR, {}, nullptr, USAGE},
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
            // One line saying what is wrong (none for a wrong instance count),
            // then the usage, whose first line is the one of old.
            std::string first = message.substr(0, message.find('\n'));
            EXPECT_EQ(first, c.first_line);
            std::string usage = usage_text("prog");
            ASSERT_GE(message.size(), usage.size());
            EXPECT_EQ(message.substr(message.size() - usage.size()), usage);
            if (first != USAGE) {
                EXPECT_EQ(message.size(), first.size() + 1 + usage.size());
            }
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
    for (const char* word : {"--seed=N", "0 to 4294967295", "--time-limit=S", "-j, --jobs=N", "0 to 1024",
                             "--no-sat", "-v, --verbose", "-h, --help", "--version"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    std::string version = version_line();
    EXPECT_EQ(version.rfind("c minfalse ", 0), 0u);
    EXPECT_EQ(version.back(), '\n');
}

}  // namespace
