// The examples the pages show are the files the tests build and run: every
// code block under a "<!-- file: PATH -->" marker, in README.md and in
// docs/*.md, must be PATH as it stands, and every "<!-- output: PATH -->"
// block must follow a page that shows PATH.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/pages.h"
#include "support/run.h"

namespace {

struct marked_block {
    std::string kind;  // "file" or "output"
    std::string path;
    std::string text;
};

// The blocks under "<!-- KIND: PATH -->" markers of one page; a marker
// without a fenced block right after it fails the test.
std::vector<marked_block> marked_blocks(const page& p) {
    std::vector<marked_block> blocks;
    const std::vector<std::string> lines = lines_of(p.text);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const std::string kind : {"file", "output"}) {
            const std::string marker = "<!-- " + kind + ": ";
            if (lines[i].rfind(marker, 0) != 0) continue;
            const size_t end = lines[i].find(" -->");
            marked_block block{kind, lines[i].substr(marker.size(), end - marker.size()), ""};
            SCOPED_TRACE(p.path + ": " + lines[i]);
            EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].rfind("```", 0) == 0) << "no code block after the marker";
            size_t j = i + 2;
            for (; j < lines.size() && lines[j] != "```"; ++j) block.text += lines[j] + "\n";
            EXPECT_LT(j, lines.size()) << "the code block does not end";
            blocks.push_back(block);
        }
    }
    return blocks;
}

TEST(Readme, ExamplesAreTheTestedFiles) {
    int readme_files = 0;
    std::set<std::string> shown;
    for (const page& p : project_pages()) {
        for (const marked_block& block : marked_blocks(p)) {
            SCOPED_TRACE(p.path + ": " + block.kind + " " + block.path);
            if (block.kind == "file") {
                EXPECT_EQ(block.text, read_file(repository_root() + "/" + block.path));
                shown.insert(p.path + " " + block.path);
                if (p.path == "README.md") ++readme_files;
            } else {
                EXPECT_TRUE(shown.count(p.path + " " + block.path)) << "the output of a file the page does not show";
                EXPECT_FALSE(block.text.empty());
            }
        }
    }
    EXPECT_GE(readme_files, 1) << "the README shows no example file";
    // The examples that the install and Python tests build and run.
    for (const std::string example : {"examples/ipamir_example.c", "examples/python_example.py",
                                      "examples/ipamir_first.c", "examples/python_first.py"}) {
        bool found = false;
        for (const std::string& s : shown) found = found || s.ends_with(" " + example);
        EXPECT_TRUE(found) << example << " is shown by no page";
    }
}

}  // namespace
