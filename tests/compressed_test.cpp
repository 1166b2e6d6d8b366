// Compressed instances: gzip, xz and bzip2 files made by the standard tools
// (tests/compressed/, all of golden/uf100-02.cnf; the .multi files are the
// same text cut at byte 2000 and compressed as two members or streams; xz
// with a 4 KiB dictionary and bzip2 -1, so that each of the thousands of
// decodings of the truncation test asks for little memory) must
// give exactly the output of the plain file, and damaged copies must be
// rejected with a reason, never read as a shorter formula.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "formula/input.h"
#include "support/compress.h"
#include "support/generate.h"
#include "support/run.h"
#include "support/text.h"

using namespace minfalse;

namespace {

const std::string PLAIN = "golden/uf100-02.cnf";

struct format_case {
    const char* file;  // under tests/compressed/
    const char* kind;  // as the messages name the format
};

const format_case FORMATS[] = {
    {"uf100-02.cnf.gz", "gzip"},        {"uf100-02.cnf.xz", "xz"},
    {"uf100-02.cnf.bz2", "bzip2"},      {"uf100-02.multi.cnf.gz", "gzip"},
    {"uf100-02.multi.cnf.xz", "xz"},    {"uf100-02.multi.cnf.bz2", "bzip2"},
};

std::string case_name(const ::testing::TestParamInfo<format_case>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class Compressed : public ::testing::TestWithParam<format_case> {};

TEST_P(Compressed, ReadsLikeThePlainFile) {
    std::string plain_path = test_data(PLAIN);
    std::string path = test_data(std::string("compressed/") + GetParam().file);
    run_result plain = run_binary({plain_path});
    run_result packed = run_binary({path});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(packed.status, 0);
    // The instance line shows the path as given; everything else is the same.
    EXPECT_NE(packed.output.find("c instance = " + path + "\n"), std::string::npos);
    EXPECT_EQ(replace_all(mask_times(packed.output), path, plain_path), mask_times(plain.output));
}

// The same through a pipe (no mapping: the read path), here a FIFO.
TEST_P(Compressed, ReadsThroughAPipe) {
    std::string fifo = scratch_path(std::string("fifo_") + GetParam().file);
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes = read_file(test_data(std::string("compressed/") + GetParam().file));
    std::thread writer([&] { write_file(fifo, bytes); });
    run_result piped = run_binary({fifo});
    writer.join();
    unlink(fifo.c_str());
    run_result plain = run_binary({test_data(PLAIN)});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(replace_all(mask_times(piped.output), fifo, test_data(PLAIN)), mask_times(plain.output));
}

// Through the binary: a truncated copy and a copy with one byte changed in
// the middle of the compressed data get one comment line and status 255.
TEST_P(Compressed, DamagedCopiesAreRejected) {
    std::string bytes = read_file(test_data(std::string("compressed/") + GetParam().file));
    std::string kind = GetParam().kind;
    struct damage {
        const char* name;
        std::string content;
        std::string reason_start;
    };
    std::string flipped = bytes;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    const damage DAMAGES[] = {
        {"half", bytes.substr(0, bytes.size() / 2), "truncated " + kind + " data"},
        {"last_byte_missing", bytes.substr(0, bytes.size() - 1), "truncated " + kind + " data"},
        {"byte_changed", flipped, "corrupt " + kind + " data"},
    };
    for (const damage& d : DAMAGES) {
        std::string path = scratch_path(std::string(d.name) + "_" + GetParam().file);
        write_file(path, d.content);
        run_result run = run_binary({path});
        unlink(path.c_str());
        EXPECT_EQ(run.status, 255) << d.name;
        std::string prefix = "c Invalid instance " + path + ": " + d.reason_start;
        EXPECT_EQ(run.output.rfind(prefix, 0), 0u) << d.name << ": " << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << d.name << ": one line only";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Compressed, ::testing::ValuesIn(FORMATS), case_name);

// Every proper prefix of a one-member file is truncated; none may decode as a
// shorter text, whatever the cut (in the header, the data or the trailer).
// (A cut between the members of a .multi file is a valid file.)
TEST(Compression, EveryPrefixIsTruncated) {
    for (const format_case& f : FORMATS) {
        std::string file = f.file;
        if (file.find(".multi.") != std::string::npos) continue;
        std::string bytes = read_file(test_data("compressed/" + file));
        compression format = detect_compression(bytes.data(), bytes.size());
        ASSERT_NE(format, COMPRESSION_NONE) << file;
        std::string expected = std::string("truncated ") + f.kind + " data";
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            instance_bytes out;
            std::string reason;
            ASSERT_FALSE(decompress(format, bytes.data(), cut, out, &reason)) << file << " cut at " << cut;
            ASSERT_EQ(reason, expected) << file << " cut at " << cut;
        }
    }
}

TEST(Compression, TellsTheFormatByItsSignatureOnly) {
    struct signature_case {
        std::string head;
        compression expected;
    };
    const signature_case CASES[] = {
        {std::string("\x1f\x8b\x08", 3), COMPRESSION_GZIP},
        {std::string("\xfd" "7zXZ\0", 6), COMPRESSION_XZ},
        {"BZh9", COMPRESSION_BZIP2},
        {"BZh1", COMPRESSION_BZIP2},
        {"p cnf 3 2\n", COMPRESSION_NONE},
        {"c gzip\n", COMPRESSION_NONE},
        {"BZh\n", COMPRESSION_NONE},  // a text line, not a block size
        {"BZh0", COMPRESSION_NONE},
        {std::string("\x1f", 1), COMPRESSION_NONE},
        {std::string("\xfd" "7zXZ", 5), COMPRESSION_NONE},
        {"", COMPRESSION_NONE},
    };
    for (const signature_case& c : CASES) EXPECT_EQ(detect_compression(c.head.data(), c.head.size()), c.expected) << c.head;
}

// A text that decompresses to many times the room first set aside for it
// (four times the compressed size, at least 1 MB): the output buffer must
// grow twice or more, maybe move, and keep every byte. The formula repeats a
// block shorter than gzip's window, so every format packs it a hundredfold.
TEST(Compression, LargeOutputGrowsTheBuffer) {
    std::string block = random_ksat(100, 1500, 3, 5);
    block.erase(0, block.find('\n') + 1);  // the clauses without their header
    const int REPEATS = 150;
    std::string text = "p cnf 100 " + std::to_string(1500 * REPEATS) + "\n";
    for (int i = 0; i < REPEATS; ++i) text += block;
    ASSERT_GT(text.size(), size_t{2} << 20);  // 1 MB, grown twice at least
    for (compression format : {COMPRESSION_GZIP, COMPRESSION_XZ, COMPRESSION_BZIP2}) {
        std::string packed = compress_as(format, text);
        ASSERT_LT(packed.size() * 16, text.size()) << format;
        instance_bytes out;
        std::string reason;
        ASSERT_TRUE(decompress(format, packed.data(), packed.size(), out, &reason)) << format << ": " << reason;
        ASSERT_EQ(out.size, text.size()) << format;
        EXPECT_TRUE(std::string(out.data, out.size) == text) << format;

        // The same through a file, as the solver reads it.
        std::string path = scratch_path("large_" + std::to_string(format));
        write_file(path, packed);
        instance_bytes read;
        EXPECT_EQ(read_instance_bytes(path.c_str(), read, &reason), INPUT_OK) << format << ": " << reason;
        unlink(path.c_str());
        EXPECT_TRUE(std::string(read.data, read.size) == text) << format;
    }
}

// What may follow the last member: zero padding is ignored (as the gzip tool
// does); anything else is not a member and is rejected.
TEST(Compression, GzipTrailingBytes) {
    std::string bytes = read_file(test_data("compressed/uf100-02.cnf.gz"));
    std::string text = read_file(test_data(PLAIN));
    instance_bytes out;
    std::string reason;
    std::string padded = bytes + std::string(512, '\0');
    ASSERT_TRUE(decompress(COMPRESSION_GZIP, padded.data(), padded.size(), out, &reason)) << reason;
    EXPECT_EQ(std::string(out.data, out.size), text);
    std::string garbage = bytes + "p cnf 1 1\n";
    EXPECT_FALSE(decompress(COMPRESSION_GZIP, garbage.data(), garbage.size(), out, &reason));
    EXPECT_EQ(reason.rfind("corrupt gzip data", 0), 0u) << reason;
}

}  // namespace
