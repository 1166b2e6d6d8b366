// The project's pages as the tests read them: README.md and docs/*.md.
#pragma once

#include <string>
#include <vector>

#include "support/text.h"  // lines_of

struct page {
    std::string path;  // from the repository's root: "README.md", "docs/options.md"
    std::string text;
};

// The repository's root (the folder above tests/).
std::string repository_root();

// README.md, then docs/*.md in the order of their names.
std::vector<page> project_pages();
