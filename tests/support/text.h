// Reading solver outputs in tests: lines, replacements, closing figures.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> lines_of(const std::string& text);

std::string replace_all(std::string text, const std::string& from, const std::string& to);

// The value of the closing block's "c NAME = value" line, or "(no NAME line)".
std::string closing_value(const std::string& output, const std::string& name);
