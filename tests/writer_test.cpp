// The writer of a group on its own, fed notes and saves by hand as searches
// would send them: a save whose cost differs from the note it answers, the
// request for a save and the saved note that answers it, the holder of the
// group's best dying before it saved, and a lower bound meeting the best.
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

struct bound_step {
    int search;
    member_note note;
    int64_t cost;
};

// The writer of a group of two, CNF with --sat: search 1 finds the best,
// search 2 tells lower bounds, in either order; the run ends when they
// meet, the closing block says so, with the bound and the answer's v line.
TEST_F(Writer, TheRunEndsWhenTheBoundMeetsTheBest) {
    settings_.cnf_sat = true;
    settings_.cpu_limit = DEFAULT_CPU_LIMIT;  // no v line at the end but a proved one's
    struct sequence {
        const char* name;
        std::vector<bound_step> steps;
        bool ends;            // the writer wants the group stopped
        const char* status;   // of the closing block
        const char* bound;    // its lower bound line
    };
    const std::vector<sequence> sequences = {
        {"best then bound", {{0, member_note::improved_saved, 1}, {1, member_note::lower_bound, 1}}, true,
         "s OPTIMUM FOUND", "1"},
        {"bound then best",
         {{1, member_note::lower_bound, 1}, {0, member_note::improved_saved, 2}, {0, member_note::improved_saved, 1}},
         true, "s OPTIMUM FOUND", "1"},
        {"bound below the best", {{0, member_note::improved_saved, 1}, {1, member_note::lower_bound, 0}}, false,
         "s UNKNOWN", "0"},
        {"no bound", {{0, member_note::improved_saved, 1}}, false, "s UNKNOWN", "0"},
    };
    for (const sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        board shared(2, 3);
        group_writer writer(settings_, f_, shared, 2, [](int) {});
        bool ended_at_last = false;
        std::string out = capture_stdout([&] {
            for (size_t i = 0; i < s.steps.size(); ++i) {
                const bound_step& step = s.steps[i];
                if (step.note != member_note::lower_bound) {
                    // Variable 1 true, the others false for cost 2; 1 and 2
                    // true for cost 1.
                    std::vector<int> values = {0, 1, step.cost <= 1 ? 1 : 0, 0};
                    shared.save(step.search, values.data(), stats_of(step.cost));
                }
                EXPECT_FALSE(writer.stop_wanted()) << "before step " << i;
                writer.note({step.search, step.note, step.cost});
            }
            ended_at_last = writer.stop_wanted();
            writer.note({0, member_note::finished, 1});
            writer.note({1, member_note::finished, -1});
            writer.close({"solved", "stopped"}, false);
        });
        EXPECT_EQ(ended_at_last, s.ends) << out;
        std::string status_line = "\n";
        status_line.append(s.status).append("\n");
        EXPECT_NE(out.find(status_line), std::string::npos) << out;
        EXPECT_EQ(closing_value(out, "lower bound"), s.bound) << out;
        // The answer's v line: with the proof, and with the budget of the
        // user's choosing (the default budget here) only then.
        EXPECT_EQ(out.find("\nv 1 2 -3\n") != std::string::npos, s.ends) << out;
    }
}

}  // namespace
