// The README's examples are the files the tests build and run: every code
// block under a "<!-- file: PATH -->" marker must be PATH as it stands.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/run.h"

namespace {

TEST(Readme, ExamplesAreTheTestedFiles) {
    const std::string root = std::string(MINFALSE_TEST_DATA) + "/..";
    std::istringstream readme(read_file(root + "/README.md"));
    const std::string marker = "<!-- file: ";
    int blocks = 0;
    std::string line;
    while (std::getline(readme, line)) {
        if (line.rfind(marker, 0) != 0) continue;
        std::string path = line.substr(marker.size(), line.find(" -->") - marker.size());
        SCOPED_TRACE(path);
        ASSERT_TRUE(std::getline(readme, line) && line.rfind("```", 0) == 0) << "no code block after the marker";
        std::string block;
        while (std::getline(readme, line) && line != "```") block += line + "\n";
        EXPECT_EQ(block, read_file(root + "/" + path));
        ++blocks;
    }
    EXPECT_GE(blocks, 1) << "the README shows no example file";
}

}  // namespace
