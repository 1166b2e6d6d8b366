// The writer of a group on its own, fed notes and saves by hand as searches
// would send them: a save whose cost differs from the note it answers, the
// request for a save and the saved note that answers it, and the holder of
// the group's best dying before it saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula/input.h"
#include "portfolio/board.h"
#include "portfolio/writer.h"
#include "run/settings.h"
#include "support/run.h"
#include "support/text.h"

using namespace minfalse;

namespace {

// Three unit clauses 1, 2, 3: an assignment falsifies one per false variable.
class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = scratch_path("writer_units.cnf");
        write_file(path_, "p cnf 3 3\n1 0\n2 0\n3 0\n");
        std::string message;
        ASSERT_EQ(build_instance(path_.c_str(), f_, &message), load_status::loaded) << message;
        settings_.instance = path_.c_str();
        settings_.cpu_limit = 10;  // a budget of the user's choosing
    }
    void TearDown() override {
        f_.clear();
        unlink(path_.c_str());
    }

    // Values for variables 1..3 (entry 0 unused).
    static std::vector<int> values(int a, int b, int c) { return {0, a, b, c}; }
    static saved_stats stats_of(int64_t cost) {
        saved_stats s;
        s.cost = cost;
        s.tries = 1;
        s.steps = 7;
        return s;
    }

    std::string path_;
    formula f_;
    run_settings settings_;
    std::vector<int> requests_;
};

TEST_F(Writer, SaveOfAnotherCostWritesNoVLine) {
    board shared(2, 3);
    group_writer writer(settings_, f_, shared, 2, [&](int i) { requests_.push_back(i); });
    std::string out = capture_stdout([&] {
        writer.note({0, member_note::print_point, -1});
        // Search 1 told 2 with its save, but improved again before the note
        // was read: the slot holds the assignment of cost 1.
        shared.save(1, values(1, 1, 0).data(), stats_of(1));
        writer.note({1, member_note::improved_saved, 2});
        // The note of 1 follows and finds its save.
        writer.note({1, member_note::improved_saved, 1});
    });
    EXPECT_EQ(out, "o 2\no 1\nv 1 2 -3\n");
    EXPECT_TRUE(requests_.empty());
}

TEST_F(Writer, RequestedSaveBringsTheVLineOnce) {
    board shared(2, 3);
    group_writer writer(settings_, f_, shared, 2, [&](int i) { requests_.push_back(i); });
    std::string before = capture_stdout([&] {
        writer.note({1, member_note::improved, 2});  // before the print point: o only
        writer.note({0, member_note::print_point, 3});
    });
    EXPECT_EQ(before, "o 2\n");
    EXPECT_EQ(requests_, std::vector<int>{1});  // the holder is asked for its best
    std::string after = capture_stdout([&] {
        shared.save(1, values(1, 0, 0).data(), stats_of(2));
        writer.note({1, member_note::saved, 2});
        writer.note({1, member_note::saved, 2});
        writer.note({0, member_note::improved, 1});  // v lines due: search 0 is asked
    });
    EXPECT_EQ(after, "v 1 -2 -3\no 1\n");
    EXPECT_EQ(requests_, (std::vector<int>{1, 0}));
}

TEST_F(Writer, HolderDyingBeforeItsSaveLeavesTheBestSaved) {
    board shared(2, 3);
    group_writer writer(settings_, f_, shared, 2, [&](int i) { requests_.push_back(i); });
    std::string out = capture_stdout([&] {
        shared.save(1, values(1, 0, 0).data(), stats_of(2));
        writer.note({1, member_note::improved_saved, 2});
        writer.note({0, member_note::improved, 0});  // search 0 dies before saving it
        writer.note({1, member_note::finished, 2});
        writer.close({"lost (signal 9)", "budget"}, false);
    });
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "o 2");
    EXPECT_EQ(lines[1], "o 0");
    EXPECT_EQ(lines[2], "c search 1 died before saving its best; the answer is the best saved, from search 2");
    EXPECT_EQ(lines[3], "v 1 -2 -3");  // a budget of the user's choosing: the answer's v line
    EXPECT_EQ(lines[4], "s UNKNOWN");
    EXPECT_NE(out.find("c verifying successful!\n"), std::string::npos) << out;
    EXPECT_EQ(closing_value(out, "optUnsatClausesCount"), "2");
    EXPECT_NE(out.find("ended = lost (signal 9)\n"), std::string::npos) << out;
}

// A group of one (the single run) writes no line per search, and with the
// default budget no v line at the end: its print point came long before.
TEST_F(Writer, GroupOfOneWritesTheSingleRunsBlock) {
    settings_.cpu_limit = DEFAULT_CPU_LIMIT;
    board shared(1, 3);
    group_writer writer(settings_, f_, shared, 1, [&](int i) { requests_.push_back(i); });
    std::vector<int> best = values(1, 1, 0);
    std::string out = capture_stdout([&] {
        writer.keep_in_process(best.data(), stats_of(1));
        writer.note({0, member_note::improved, 1});
        writer.note({0, member_note::finished, 1});
        writer.close({"budget"}, false);
    });
    EXPECT_EQ(mask_times(out), "o 1\ns UNKNOWN\nc instance = " + path_ +
                                   "\nc seed = 1\nc verifying successful!\nc tries = 1\nc searchSteps = 7\n"
                                   "c optUnsatClausesCount = 1\nc optTime = *\nc totalTime = *\n");
}

}  // namespace
