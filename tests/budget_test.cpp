// The run's budget: the programs' whole seconds and a library's exact
// seconds against a scripted clock, flips, and the stops (a stop once asked
// stays asked, without asking the caller again).
#include <gtest/gtest.h>

#include <cstdint>

#include "run/budget.h"
#include "run/clock.h"
#include "run/settings.h"

using namespace minfalse;

namespace {

TEST(RunBudget, TimeAndFlipsAtACheckpoint) {
    cpu_clock clock;
    struct time_case {
        const char* name;
        void (*set)(run_budget&);
        int64_t last_running_tick;  // -1: spent from the first tick; INT64_MAX: never
    };
    const time_case CASES[] = {
        // --time-limit=3 ends at the first checkpoint of the fourth second
        // of ticks counted whole: 3 * tps ticks.
        {"3 whole seconds", [](run_budget& b) { b.set_whole_seconds(3); }, 3 * cpu_ticks_per_second() - 1},
        {"no whole seconds", [](run_budget& b) { b.set_whole_seconds(UNLIMITED_CPU_SECONDS); }, INT64_MAX},
        {"0 whole seconds", [](run_budget& b) { b.set_whole_seconds(0); }, -1},
        // A library's 0.015 s: rounded up to whole ticks.
        {"0.015 s", [](run_budget& b) { b.set_seconds(0.015); }, (15 * cpu_ticks_per_second() + 999) / 1000 - 1},
        {"no seconds", [](run_budget& b) { b.set_seconds(0); }, INT64_MAX},
    };
    for (const time_case& c : CASES) {
        SCOPED_TRACE(c.name);
        run_budget b(clock);
        c.set(b);
        if (c.last_running_tick == INT64_MAX) {
            EXPECT_EQ(b.at(int64_t{1} << 60, 0), run_budget::running);
            EXPECT_EQ(b.tick_limit(), INT64_MAX);
            continue;
        }
        if (c.last_running_tick >= 0) {
            EXPECT_EQ(b.at(c.last_running_tick, 0), run_budget::running);
        }
        EXPECT_EQ(b.at(c.last_running_tick + 1, 0), run_budget::spent);
        EXPECT_LE(b.tick_limit(), c.last_running_tick + 1);
    }
    run_budget flips(clock);
    flips.set_flips(1000);
    EXPECT_EQ(flips.at(0, 999), run_budget::running);
    EXPECT_EQ(flips.at(0, 1000), run_budget::spent);
}

TEST(RunBudget, AStopOnceAskedStaysWithoutAskingAgain) {
    cpu_clock clock;
    run_budget b(clock);
    int asked = 0;
    bool group = false;
    b.set_stop([&asked] { return ++asked >= 3; });
    b.set_group_stop([&group] { return group; });
    EXPECT_FALSE(b.stop_asked());
    EXPECT_EQ(b.at(0, 0), run_budget::running);
    EXPECT_EQ(b.at(0, 0), run_budget::stopped);  // the third question
    EXPECT_TRUE(b.stop_asked());
    EXPECT_EQ(asked, 3);

    // The time comes first: a spent budget is spent, stopped or not.
    b.set_whole_seconds(1);
    EXPECT_EQ(b.at(cpu_ticks_per_second(), 0), run_budget::spent);

    run_budget by_group(clock);
    by_group.set_group_stop([&group] { return group; });
    EXPECT_FALSE(by_group.stop_asked());
    group = true;
    EXPECT_TRUE(by_group.stop_asked());
    group = false;
    EXPECT_TRUE(by_group.stop_asked());
}

}  // namespace
