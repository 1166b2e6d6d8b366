// The tunables: the table (names, defaults, ranges), its defaults as the
// engines' own and each tunable carried to the one option it names, the
// setters' refusals in their words, the command line (--set and
// --help-tunables, one c line and status 255 for every mistake), and what a
// setting changes in a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/options.h"
#include "engine/sat_partner.h"
#include "library/solve.h"
#include "run/settings.h"
#include "run/tunables.h"
#include "solve/member.h"
#include "support/run.h"
#include "support/text.h"
#include "support/wcnf_checker.h"

using namespace minfalse;

namespace {

// --- The table.

TEST(TunableTable, NamesAreUniqueAndEveryDefaultIsWithinItsRange) {
    const tunables defaults;
    const auto table = tunable_table();
    // Every field of the value is in the table, once.
    EXPECT_EQ(table.size() * sizeof(int64_t), sizeof(tunables));
    for (size_t i = 0; i < table.size(); ++i) {
        const tunable_entry& e = table[i];
        SCOPED_TRACE(e.name);
        EXPECT_LE(e.min, e.default_value);
        EXPECT_LE(e.default_value, e.max);
        EXPECT_EQ(defaults.*(e.field), e.default_value);
        EXPECT_NE(std::string(e.help), "");
        // What --set NAME=VALUE can name: no '=', no space, lower case.
        const std::string name = e.name;
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
        EXPECT_EQ(find_tunable(name), &e);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(name, table[j].name);
            EXPECT_NE(e.field, table[j].field) << "shares its field with " << table[j].name;
        }
    }
    EXPECT_EQ(find_tunable("no-such-tunable"), nullptr);
    EXPECT_EQ(check_tunables(defaults), "");
}

// With no tunable set, every engine gets exactly its own defaults: the
// table cannot drift from the behaviour that the goldens pin.
TEST(TunableTable, DefaultsAreTheEnginesOwn) {
    const tunables defaults;
    EXPECT_TRUE(walk_weighting_of(defaults) == walk_weighting{});
    EXPECT_TRUE(core_options_of(defaults) == core_options{});
    EXPECT_TRUE(layer_options_of(defaults) == layer_options{});
    EXPECT_EQ(run_settings{}.role(), sat_role::cores);
    // A library's solve differs in the head start alone.
    tunables library = solve_tunables();
    EXPECT_EQ(library.sat_head_start, 0);
    library.sat_head_start = defaults.sat_head_start;
    EXPECT_TRUE(library == defaults);
}

// Each tunable reaches the one option it names and no other: set alone to a
// value of its own, it shows there, and every other option keeps its
// default.
TEST(TunableTable, EachReachesItsOwnOption) {
    struct wire {
        const char* name;
        int64_t value;
        int64_t (*read)(const tunables&);
    };
    const wire WIRES[] = {
        {"walk-smooth-threshold", 17,
         [](const tunables& t) -> int64_t { return walk_weighting_of(t).smooth_threshold; }},
        {"walk-smooth-keep", 123,
         [](const tunables& t) -> int64_t { return walk_weighting_of(t).smooth_keep_thousandths; }},
        {"walk-soft-limit", 77, [](const tunables& t) -> int64_t { return walk_weighting_of(t).soft_limit_scale; }},
        {"walk-restart-flips", 4242,
         [](const tunables& t) -> int64_t { return static_cast<int64_t>(walk_weighting_of(t).restart_flips); }},
        {"core-trim-rounds", 5, [](const tunables& t) -> int64_t { return core_options_of(t).trim_rounds; }},
        {"core-trim-conflicts", 555, [](const tunables& t) -> int64_t { return core_options_of(t).trim_conflicts; }},
        {"core-minimise", 0, [](const tunables& t) -> int64_t { return core_options_of(t).minimise ? 1 : 0; }},
        {"core-minimise-size", 9, [](const tunables& t) -> int64_t { return core_options_of(t).minimise_max_size; }},
        {"core-minimise-conflicts", 66,
         [](const tunables& t) -> int64_t { return core_options_of(t).minimise_conflicts; }},
        {"core-minimise-decisions", 0,
         [](const tunables& t) -> int64_t { return core_options_of(t).minimise_decisions; }},
        {"core-hardening", 0, [](const tunables& t) -> int64_t { return core_options_of(t).hardening ? 1 : 0; }},
        {"core-guided-conflicts", 321,
         [](const tunables& t) -> int64_t { return core_options_of(t).guided_conflicts; }},
        {"core-stratify", 3, [](const tunables& t) -> int64_t { return core_options_of(t).stratification; }},
        {"below-coarse-sum", 64, [](const tunables& t) -> int64_t { return layer_options_of(t).coarse_sum; }},
        {"below-refine-bits", 5, [](const tunables& t) -> int64_t { return layer_options_of(t).refine_bits; }},
        {"below-guided-conflicts", 99,
         [](const tunables& t) -> int64_t { return layer_options_of(t).guided_conflicts; }},
        {"sat-role", 1, [](const tunables& t) -> int64_t {
             run_settings s;
             s.tune = t;
             return s.role() == sat_role::below_best ? 1 : 0;
         }},
    };
    for (const wire& w : WIRES) {
        SCOPED_TRACE(w.name);
        tunables t;
        ASSERT_EQ(set_tunable(t, w.name, w.value), "");
        ASSERT_NE(w.value, find_tunable(w.name)->default_value) << "the row must change something";
        EXPECT_EQ(w.read(t), w.value);
        for (const wire& other : WIRES) {
            if (&other != &w) {
                EXPECT_EQ(other.read(t), find_tunable(other.name)->default_value) << other.name;
            }
        }
    }
}

// --- The setters: what each refuses, in its words; a refusal changes
// nothing.

TEST(TunableSetters, RefuseUnknownNamesAndValuesOutOfRange) {
    struct set_case {
        std::string name;
        int64_t value;
        const char* problem;  // "" when set
    };
    const set_case CASES[] = {
        {"sat-role", 1, ""},
        {"sat-role", 0, ""},
        {"sat-role", 2, "sat-role: out of range (0 to 1): 2"},
        {"sat-role", -1, "sat-role: out of range (0 to 1): -1"},
        {"core-stratify", 1, "core-stratify: out of range (2 to 1000000000): 1"},
        {"walk-restart-flips", 1000000000000, ""},
        {"walk-restart-flips", 1000000000001, "walk-restart-flips: out of range (1 to 1000000000000): 1000000000001"},
        {"sat-head-start", INT64_MIN, "sat-head-start: out of range (0 to 100000000): -9223372036854775808"},
        {"bogus", 1, "unknown tunable: bogus"},
        {"", 1, "unknown tunable: "},
        {"Sat-Role", 1, "unknown tunable: Sat-Role"},
        {"sat-role ", 1, "unknown tunable: sat-role "},
        {std::string(50, 'x'), 1, "unknown tunable: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
    };
    for (const set_case& c : CASES) {
        SCOPED_TRACE(c.name + " = " + std::to_string(c.value));
        tunables t;
        EXPECT_EQ(set_tunable(t, c.name, c.value), c.problem);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(t.*(find_tunable(c.name)->field), c.value);
        } else {
            EXPECT_TRUE(t == tunables{});
        }
    }
}

TEST(TunableSetters, ReadValuesAsWholeNumbers) {
    struct text_case {
        const char* name;
        const char* value;
        const char* problem;  // "" when set
        int64_t set = 0;
    };
    const text_case CASES[] = {
        {"sat-role", "1", "", 1},
        {"core-stratify", "0007", "", 7},
        {"sat-head-start", "-0", "", 0},
        {"sat-role", "", "sat-role: missing value"},
        {"sat-role", "1.0", "sat-role: not a number: 1.0"},
        {"sat-role", "+1", "sat-role: not a number: +1"},
        {"sat-role", " 1", "sat-role: not a number:  1"},
        {"sat-role", "-", "sat-role: not a number: -"},
        {"sat-role", "1e3", "sat-role: not a number: 1e3"},
        {"sat-role", "-1", "sat-role: out of range (0 to 1): -1"},
        {"walk-restart-flips", "99999999999999999999",
         "walk-restart-flips: out of range (1 to 1000000000000): 99999999999999999999"},
        {"sat-head-start", "-9223372036854775809",
         "sat-head-start: out of range (0 to 100000000): -9223372036854775809"},
        {"sat-head-start", "9223372036854775807", "sat-head-start: out of range (0 to 100000000): 9223372036854775807"},
        {"bogus", "1", "unknown tunable: bogus"},
    };
    for (const text_case& c : CASES) {
        SCOPED_TRACE(std::string(c.name) + " = '" + c.value + "'");
        tunables t;
        EXPECT_EQ(set_tunable_text(t, c.name, c.value), c.problem);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(t.*(find_tunable(c.name)->field), c.set);
        } else {
            EXPECT_TRUE(t == tunables{});
        }
    }
}

// Values set around the setters (a C++ caller's solve_limits) are checked
// before a solve, in the setters' words.
TEST(TunableSetters, SolvesRefuseValuesOutOfRange) {
    solve_limits limits;
    EXPECT_EQ(check_limits(limits), "");
    limits.tune.core_stratify = 1;
    EXPECT_EQ(check_tunables(limits.tune), "core-stratify: out of range (2 to 1000000000): 1");
    EXPECT_EQ(check_limits(limits), "core-stratify: out of range (2 to 1000000000): 1");
    formula f;
    EXPECT_EQ(solve_formula(f, limits, nullptr, {}).status, SOLVE_ERROR);
}

// --- The command line.

struct line_case {
    const char* name;
    std::vector<const char*> args;  // after argv[0]
    // RUN: these tunables set (every other at its default); ERROR: the one
    // line of the message.
    std::vector<std::pair<const char*, int64_t>> set;
    const char* error = nullptr;
};

void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

const line_case LINE_CASES[] = {
    {"separate", {"--set", "sat-role=1", "f.cnf"}, {{"sat-role", 1}}},
    {"joined", {"--set=core-stratify=3", "f.cnf"}, {{"core-stratify", 3}}},
    {"after_the_instance", {"f.cnf", "--set", "walk-smooth-threshold=50"}, {{"walk-smooth-threshold", 50}}},
    {"several", {"--set", "sat-head-start=0", "f.cnf", "--set=below-refine-bits=16"},
     {{"sat-head-start", 0}, {"below-refine-bits", 16}}},
    {"the_last_of_a_name_wins", {"--set", "sat-role=1", "--set", "sat-role=0", "f.cnf"}, {}},
    {"the_default_again", {"--set", "walk-smooth-keep=300", "f.cnf"}, {}},
    // --sat asks for a proof: no head start, unless one is set (before or
    // after it).
    {"sat_starts_the_sat_solver_at_once", {"--sat", "f.cnf"}, {{"sat-head-start", 0}}},
    {"sat_with_a_head_start_set_after", {"--sat", "--set", "sat-head-start=7", "f.cnf"}, {{"sat-head-start", 7}}},
    {"sat_with_a_head_start_set_before", {"--set=sat-head-start=3", "--sat", "f.cnf"}, {{"sat-head-start", 3}}},
    {"unknown_name", {"--set", "bogus=1", "f.cnf"}, {}, "c --set: unknown tunable: bogus (--help-tunables lists them)"},
    {"out_of_range", {"--set", "sat-role=2", "f.cnf"}, {}, "c --set: sat-role: out of range (0 to 1): 2"},
    {"below_range", {"--set=core-stratify=1", "f.cnf"}, {},
     "c --set: core-stratify: out of range (2 to 1000000000): 1"},
    {"not_a_number", {"--set", "sat-role=one", "f.cnf"}, {}, "c --set: sat-role: not a number: one"},
    {"no_equals_sign", {"--set", "sat-role", "f.cnf"}, {}, "c --set: not NAME=VALUE: sat-role"},
    {"no_name", {"--set", "=1", "f.cnf"}, {}, "c --set: not NAME=VALUE: =1"},
    {"no_value", {"--set=sat-role=", "f.cnf"}, {}, "c --set: sat-role: missing value"},
    {"nothing_after_it", {"f.cnf", "--set"}, {}, "c --set: missing NAME=VALUE"},
    {"empty_joined", {"--set=", "f.cnf"}, {}, "c --set: missing NAME=VALUE"},
    // The instance taken for its value is not NAME=VALUE either.
    {"instance_taken_as_its_value", {"--set", "f.cnf"}, {}, "c --set: not NAME=VALUE: f.cnf"},
    {"wrong_before_help", {"--set", "bogus=1", "--help"}, {},
     "c --set: unknown tunable: bogus (--help-tunables lists them)"},
};

class TunableCommandLine : public ::testing::TestWithParam<line_case> {};

TEST_P(TunableCommandLine, SetsOrSaysWhatIsWrongInOneLine) {
    const line_case& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    run_settings got;
    std::string message;
    const command_line outcome = parse_command_line(static_cast<int>(argv.size()), argv.data(), got, message);
    if (c.error != nullptr) {
        ASSERT_EQ(outcome, command_line::ERROR);
        EXPECT_EQ(message, std::string(c.error) + "\n");
        EXPECT_TRUE(got.tune == tunables{}) << "a refused --set changed a value";
        return;
    }
    ASSERT_EQ(outcome, command_line::RUN) << message;
    tunables expected;
    for (const auto& [name, value] : c.set) ASSERT_EQ(set_tunable(expected, name, value), "");
    EXPECT_TRUE(got.tune == expected);
    EXPECT_STREQ(got.instance, "f.cnf");
}

INSTANTIATE_TEST_SUITE_P(Cases, TunableCommandLine, ::testing::ValuesIn(LINE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --help-tunables answers at once with one comment line per tunable: its
// name, default, range and help; --help names both options.
TEST(TunableHelp, ListsEveryTunableAndHelpNamesTheOptions) {
    std::vector<char*> argv{const_cast<char*>("prog"), const_cast<char*>("--help-tunables"),
                            const_cast<char*>("--bogus")};
    run_settings got;
    std::string message;
    ASSERT_EQ(parse_command_line(3, argv.data(), got, message), command_line::HELP);
    EXPECT_EQ(message, tunables_help());
    std::vector<std::string> lines = lines_of(message);
    ASSERT_EQ(lines.size(), tunable_table().size() + 1);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("c ", 0), 0u) << line;
    for (size_t i = 0; i < tunable_table().size(); ++i) {
        const tunable_entry& e = tunable_table()[i];
        const std::string& line = lines[i + 1];
        const std::string left = "c   " + std::string(e.name) + "=" + std::to_string(e.default_value) + " ";
        EXPECT_EQ(line.rfind(left, 0), 0u) << line;
        EXPECT_NE(line.find(e.help), std::string::npos) << line;
        const std::string range = "; " + std::to_string(e.min) + " to " + std::to_string(e.max);
        EXPECT_EQ(line.substr(line.size() - range.size()), range) << line;
    }
    const std::string usage = usage_text("prog");
    EXPECT_NE(usage.find("--set=NAME=VALUE"), std::string::npos);
    EXPECT_NE(usage.find("--help-tunables"), std::string::npos);
}

// The program itself: status 0 with the list, status 255 with one line for
// a mistake, before the instance is even looked at.
TEST(TunableHelp, TheProgramAnswersWithItsStatus) {
    run_result help = run_binary({"--help-tunables"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, tunables_help());
    const std::string path = test_data("golden/uf20-01.cnf");
    struct wrong_case {
        std::vector<std::string> args;
        const char* line;
    };
    const wrong_case WRONG[] = {
        {{"--set", "bogus=1", path}, "c --set: unknown tunable: bogus (--help-tunables lists them)"},
        {{"--set=walk-smooth-keep=901", path}, "c --set: walk-smooth-keep: out of range (0 to 900): 901"},
        {{path, "--set", "walk-smooth-keep"}, "c --set: not NAME=VALUE: walk-smooth-keep"},
    };
    for (const wrong_case& w : WRONG) {
        SCOPED_TRACE(w.line);
        run_result r = run_binary(w.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.output, std::string(w.line) + "\n");
    }
}

// --- What a setting changes in a run. On the step clock every figure of a
// run is exact, so two runs either agree to the byte or do not.

std::string run_on_step_clock(std::vector<std::string> args, uint64_t flips_per_second) {
    use_step_clock(flips_per_second);
    run_result r = run_in_process(args);
    use_real_clock();
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// A tunable set to its default changes nothing; set elsewhere, the walk's
// weighting changes the run (uuf50-01 is unsatisfiable, so each run goes
// on to its budget; the progress lines show the current cost once a
// second, so the runs' paths are compared, not only their bests).
// Smoothing comes within the budget only with a low threshold, so the share
// kept is tried with one.
TEST(TunableRuns, TheWalksWeightingReachesTheSearch) {
    const std::string path = test_data("golden/uuf50-01.cnf");
    struct walk_case {
        const char* name;
        std::vector<std::string> a, b;
        bool same;
    };
    const walk_case CASES[] = {
        {"threshold_at_its_default", {}, {"--set", "walk-smooth-threshold=300"}, true},
        {"keep_at_its_default", {"--set", "walk-smooth-threshold=20"},
         {"--set", "walk-smooth-threshold=20", "--set", "walk-smooth-keep=300"}, true},
        {"a_lower_threshold", {}, {"--set", "walk-smooth-threshold=20"}, false},
        {"another_share_kept", {"--set", "walk-smooth-threshold=20"},
         {"--set", "walk-smooth-threshold=20", "--set", "walk-smooth-keep=0"}, false},
    };
    for (const walk_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> a = c.a, b = c.b;
        for (auto* args : {&a, &b}) {
            args->push_back("-v");
            args->push_back("--time-limit=20");
            args->push_back(path);
        }
        const std::string out_a = run_on_step_clock(a, 1000);
        const std::string out_b = run_on_step_clock(b, 1000);
        EXPECT_EQ(out_a == out_b, c.same) << out_a << "\n---\n" << out_b;
    }
}

// The SAT solver's first turn comes after the head start: with none, on a
// formula it proves at once, the run ends at the first checkpoint (10000
// flips); with the default tenth of a second the local search flips far
// longer first.
TEST(TunableRuns, TheHeadStartDelaysTheSatSolver) {
    const std::string text = "p wcnf 3 4 10\n10 1 2 0\n10 -1 3 0\n4 -2 0\n1 -3 0\n";
    const std::string path = scratch_path("tunables_head_start.wcnf");
    write_file(path, text);
    struct head_case {
        std::vector<std::string> args;
        bool at_once;
    };
    const head_case CASES[] = {
        {{"--time-limit=10", path}, false},
        {{"--time-limit=10", "--set", "sat-head-start=0", path}, true},
    };
    for (const head_case& c : CASES) {
        run_result r = run_binary(c.args);
        ASSERT_EQ(r.status, 0) << r.output;
        weighted_check check = check_weighted_output(text, r.output);
        EXPECT_EQ(check.error, "") << r.output;
        EXPECT_EQ(check.status, "OPTIMUM FOUND") << r.output;
        const long long steps = std::stoll(closing_value(r.output, "searchSteps"));
        if (c.at_once) {
            EXPECT_EQ(steps, 10000) << r.output;
        } else {
            EXPECT_GT(steps, 20000) << r.output;
        }
    }
}

}  // namespace
