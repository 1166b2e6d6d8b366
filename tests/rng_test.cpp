// The project's generator must give the very draws of the C library's rand()
// (this machine runs the GNU C library), since the draws fix every flip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "search/rng.h"

using namespace minfalse;

namespace {

struct rng_case {
    unsigned seed;
    int draws;
};

// Test names say which case failed; gtest need not dump its bytes.
void PrintTo(const rng_case& c, std::ostream* os) { *os << "seed " << c.seed; }

class Rng : public ::testing::TestWithParam<rng_case> {};

TEST_P(Rng, MatchesTheCLibraryRand) {
    const rng_case& r = GetParam();
    std::srand(r.seed);
    rng generator;
    generator.seed(r.seed);
    for (int i = 0; i < r.draws; ++i) {
        int expected = std::rand();
        int actual = generator.next();
        ASSERT_EQ(actual, expected) << "draw " << i << " after seed " << r.seed;
    }
}

// Seed 1 is the run's; 0 is taken as 1 by the library; the others exercise
// the seeding arithmetic with large and negative 32-bit words.
INSTANTIATE_TEST_SUITE_P(Seeds, Rng,
                         ::testing::Values(rng_case{1, 1000000}, rng_case{0, 10000}, rng_case{2, 10000},
                                           rng_case{12345, 10000}, rng_case{2147483647u, 10000},
                                           rng_case{2147483648u, 10000}, rng_case{4294967295u, 10000}),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

// Reseeding starts the sequence over, whatever was drawn before.
TEST(Rng, ReseedingRestartsTheSequence) {
    rng generator;
    generator.seed(1);
    int first = generator.next();
    for (int i = 0; i < 1000; ++i) generator.next();
    generator.seed(1);
    EXPECT_EQ(generator.next(), first);
}

}  // namespace
