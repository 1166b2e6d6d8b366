// A file that shrinks while the solver reads it (another process truncates
// or rewrites it): the read ends with a clear reason, never with SIGBUS.
// The file is cut at the worst moment, once it is mapped and before any of
// it is read, through the input layer's hook.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "formula/formula.h"
#include "formula/input.h"
#include "support/compress.h"
#include "support/generate.h"
#include "support/run.h"

using namespace minfalse;

namespace {

// The formula the tests read into.
formula F;

off_t cut_to = 0;

void cut_file(const char* path) { ASSERT_EQ(truncate(path, cut_to), 0); }

struct shrink_case {
    const char* name;
    compression format;
    double keep;  // the share of the file left after the cut
};

void PrintTo(const shrink_case& c, std::ostream* os) { *os << c.name; }

const shrink_case SHRINKS[] = {
    {"plain_to_empty", COMPRESSION_NONE, 0.0},
    {"plain_to_a_third", COMPRESSION_NONE, 0.33},
    {"plain_to_all_but_a_page", COMPRESSION_NONE, 0.99},
    {"gzip_to_half", COMPRESSION_GZIP, 0.5},
    {"xz_to_half", COMPRESSION_XZ, 0.5},
};

class ShrinkingFile : public ::testing::TestWithParam<shrink_case> {};

TEST_P(ShrinkingFile, IsRejectedWithTheReason) {
    const shrink_case& c = GetParam();
    // Many pages, also compressed.
    std::string text = random_ksat(5000, 30000, 3, 3);
    std::string content = compress_as(c.format, text);
    std::string path = scratch_path(std::string("shrinking_") + c.name);
    write_file(path, content);
    cut_to = static_cast<off_t>(static_cast<double>(content.size()) * c.keep);

    struct sigaction before;
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    instance_mapped_hook = cut_file;
    std::string message;
    load_status loaded = build_instance(path.c_str(), F, &message);
    instance_mapped_hook = nullptr;
    EXPECT_EQ(loaded, load_status::rejected);
    EXPECT_EQ(message, "c Cannot read " + path + ": the file changed while it was read");
    EXPECT_EQ(F.num_clauses, 0);

    // The watch ends with the read: the same file, whole again, reads
    // normally, and SIGBUS gets the handling it had before.
    write_file(path, content);
    loaded = build_instance(path.c_str(), F, &message);
    EXPECT_EQ(loaded, load_status::loaded) << message;
    EXPECT_EQ(F.num_clauses, 30000);
    F.clear();
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
    unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShrinkingFile, ::testing::ValuesIn(SHRINKS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
