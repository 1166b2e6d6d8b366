/*
 * Settles the order of the page names first, then reads each file in that order.
 */
#include "support/pages.h"

#include <algorithm>
#include <filesystem>

#include "support/run.h"

std::string repository_root() { return std::string(MINFALSE_TEST_DATA) + "/.."; }

std::vector<page> project_pages() {
    const std::filesystem::path root = repository_root();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") names.push_back("docs/" + entry.path().filename().string());
    // Directory iteration has no specified order, hence the sort; README.md goes in afterwards so
    // that it stays first.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), "README.md");
    std::vector<page> pages;
    for (const std::string& name : names) pages.push_back({name, read_file((root / name).string())});
    return pages;
}
