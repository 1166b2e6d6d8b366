// Golden outputs of real instances. Every change, above all every speed-up,
// must leave these byte-identical: same flips, same o and v lines, same
// searchSteps. MINFALSE_UPDATE_GOLDEN=1 rewrites them (only for a deliberate
// change of behaviour, which must then be explained).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/checker.h"
#include "support/compress.h"
#include "support/generate.h"
#include "support/run.h"
#include "support/text.h"

using namespace minfalse;

namespace {

struct golden_case {
    const char* name;
    // 0: the shipped binary with the real clock (solved long before any time
    // phase; the two time figures are masked). Otherwise an in-process run on
    // a clock of this many flips per CPU second, which drives both time
    // phases at fixed steps and makes every figure exact.
    uint64_t flips_per_second;
    // The published optimum (0 for satisfiable instances); -1 when none is
    // recorded. The last o line must reach it, so a golden can never
    // silently enshrine a worse answer.
    int known_minimum;
};

const golden_case GOLDEN[] = {
    {"uf20-01", 0, 0},           {"uf50-02", 0, 0},
    {"uf100-02", 0, 0},          {"ais8", 0, 0},
    {"flat100-1", 0, 0},         {"logistics.a", 0, 0},
    {"bw_large.a", 0, 0},        {"medium", 0, 0},
    {"anomaly", 0, 0},           {"rand3000-4.2", 0, 0},
    {"uuf50-01", 1000, 1},       {"uuf50-02", 3000, 1},
    {"s2v120c1200-1", 2000, 161}, {"s3v70c800-1", 2000, 31},
    {"t3pm3-5555.spn", 1000, 17}, {"c-fat200-1.clq", 1000, 4},
    {"maxcut-140-630-0.7-1", 5000, -1}, {"rand4sat400-9.9", 10000, -1},
};

// Shown by the test runner instead of the raw bytes of the case.
void PrintTo(const golden_case& g, std::ostream* os) { *os << g.name; }

class Golden : public ::testing::TestWithParam<golden_case> {};

TEST_P(Golden, OutputIsUnchangedAndConsistent) {
    const golden_case& g = GetParam();
    std::string instance = test_data(std::string("golden/") + g.name + ".cnf");
    run_result run;
    if (g.flips_per_second == 0) {
        run = run_binary({instance});
        run.output = mask_times(run.output);
    } else {
        use_step_clock(g.flips_per_second);
        run = run_in_process({instance});
        use_real_clock();
    }
    ASSERT_EQ(run.status, 0);
    std::string output = replace_all(run.output, instance, std::string(g.name) + ".cnf");
    EXPECT_EQ(check_output(read_file(instance), output), "");
    if (g.known_minimum >= 0) {
        std::string lines = "\n" + output;
        size_t last_o = lines.rfind("\no ");
        ASSERT_NE(last_o, std::string::npos);
        EXPECT_EQ(std::atoi(lines.c_str() + last_o + 3), g.known_minimum) << g.name;
    }

    std::string golden = test_data(std::string("golden/") + g.name + ".out");
    if (std::getenv("MINFALSE_UPDATE_GOLDEN")) write_file(golden, output);
    EXPECT_EQ(output, read_file(golden)) << "output of " << g.name << " changed";
}

// A formula of 40000 clauses, past LARGE_FORMULA_CLAUSES, so the search runs
// the large-formula flip and smoothing: random 3-SAT on 2000 variables made
// at test time from its seed (too large to commit). At 1150 flips per second
// the second phase starts at step 276000, after the descent; the weights
// first reach the smoothing threshold at step 298156, and the run smooths
// hundreds of times before its budget ends at step 340400.
TEST(GoldenGenerated, LargeFormulaOutputIsUnchanged) {
    const std::string name = "gen3sat-2000-40000-1";
    std::string instance = scratch_path(name + ".cnf");
    std::string text = random_ksat(2000, 40000, 3, 1);
    write_file(instance, text);
    use_step_clock(1150);
    run_result run = run_in_process({instance});
    use_real_clock();
    std::remove(instance.c_str());
    ASSERT_EQ(run.status, 0);
    std::string output = replace_all(run.output, instance, name + ".cnf");
    EXPECT_EQ(check_output(text, output), "");

    // Kept xz-compressed: its v lines (one per improvement in the second
    // phase) come to 2.5 MB and differ little from each other.
    std::string golden = test_data("golden/" + name + ".out.xz");
    if (std::getenv("MINFALSE_UPDATE_GOLDEN")) write_file(golden, compress_as(COMPRESSION_XZ, output));
    EXPECT_TRUE(output == decompressed_file(golden)) << "output of " << name << " changed";
}

INSTANTIATE_TEST_SUITE_P(Instances, Golden, ::testing::ValuesIn(GOLDEN),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
