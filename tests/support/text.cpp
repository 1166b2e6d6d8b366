/*
 * Splits, rewrites and searches output text held in strings; closing_value scans through lines_of.
 */
#include "support/text.h"

#include <sstream>

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes past the inserted text, so matches inside it are not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string closing_value(const std::string& output, const std::string& name) {
    // The 5 is "c " plus " = "; the first matching line wins.
    for (const std::string& line : lines_of(output))
        if (line.rfind("c " + name + " = ", 0) == 0) return line.substr(name.size() + 5);
    return "(no " + name + " line)";
}
