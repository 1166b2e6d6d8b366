// The pages stay true: the sessions they show run as shown, the options
// page and the manual page name exactly the options of --help (and every
// tunable of --help-tunables, with its default and range), the manual page
// renders without warnings, and every link between pages finds its file
// and heading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
// GCC 12 warns of std::function members "maybe uninitialized" inside the
// regex compiler's own code at -O2 with the sanitizers; a false positive
// of the standard library's headers, not of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pages.h"
#include "support/run.h"
#include "support/spawn.h"

namespace {

// ---- Sessions: a fenced block under "<!-- session -->" holds commands
// ("$ minfalse ARGS", run from the repository's root) each followed by what
// it writes. In the expected lines, a line "..." stands for any lines (none
// too) and a line ending in "..." for any line that starts with what comes
// before it. Times (figures with a decimal point in c lines) are not
// compared.

struct session_command {
    std::string page;
    std::vector<std::string> args;
    std::vector<std::string> expected;
};

std::vector<session_command> sessions() {
    std::vector<session_command> commands;
    for (const page& p : project_pages()) {
        const std::vector<std::string> lines = lines_of(p.text);
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] != "<!-- session -->") continue;
            EXPECT_EQ(lines[i + 1].substr(0, 3), "```") << p.path << ": no code block after a session marker";
            for (size_t j = i + 2; j < lines.size() && lines[j] != "```"; ++j) {
                if (lines[j].rfind("$ ", 0) == 0) {
                    std::istringstream words(lines[j].substr(2));
                    session_command c{p.path, {}, {}};
                    std::string word;
                    words >> word;
                    EXPECT_EQ(word, "minfalse") << p.path << ": a session runs minfalse: " << lines[j];
                    while (words >> word) c.args.push_back(word);
                    commands.push_back(c);
                } else {
                    EXPECT_FALSE(commands.empty()) << p.path << ": a session starts with its command";
                    if (!commands.empty()) commands.back().expected.push_back(lines[j]);
                }
            }
        }
    }
    return commands;
}

std::string mask_decimals(const std::string& line) {
    if (line.rfind("c ", 0) != 0) return line;
    static const std::regex decimal("[0-9]+\\.[0-9]+");
    return std::regex_replace(line, decimal, "T");
}

bool line_matches(const std::string& expected, const std::string& actual) {
    if (expected.size() >= 3 && expected.ends_with("..."))
        return actual.rfind(expected.substr(0, expected.size() - 3), 0) == 0;
    return mask_decimals(expected) == mask_decimals(actual);
}

bool lines_match(const std::vector<std::string>& expected, size_t e, const std::vector<std::string>& actual,
                 size_t a) {
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == "...") {
        for (size_t skip = a; skip <= actual.size(); ++skip)
            if (lines_match(expected, e + 1, actual, skip)) return true;
        return false;
    }
    return a < actual.size() && line_matches(expected[e], actual[a]) && lines_match(expected, e + 1, actual, a + 1);
}

TEST(Docs, TheMatcherOfSessions) {
    struct row {
        std::vector<std::string> expected, actual;
        bool match;
    };
    const std::vector<row> rows = {
        {{"o 1", "c totalTime = 0.100000"}, {"o 1", "c totalTime = 0.230000"}, true},
        {{"o 1"}, {"o 2"}, false},
        {{"o 1"}, {"o 1", "o 0"}, false},
        {{"..."}, {}, true},
        {{"o 1", "...", "s OPTIMUM FOUND"}, {"o 1", "v 1", "c x", "s OPTIMUM FOUND"}, true},
        {{"o 1", "...", "s OPTIMUM FOUND"}, {"o 1", "s SATISFIABLE"}, false},
        {{"c searchSteps = ..."}, {"c searchSteps = 4230000"}, true},
        {{"c tries = ..."}, {"c searchSteps = 1"}, false},
        {{"v 1 -2"}, {"v 1 -3"}, false},
    };
    for (const row& r : rows) EXPECT_EQ(lines_match(r.expected, 0, r.actual, 0), r.match) << r.expected.front();
}

// Runs the binary from the repository's root, as a session's paths assume.
run_result run_from_root(const std::vector<std::string>& args) {
    char here[4096];
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(chdir(repository_root().c_str()), 0);
    run_result result = run_binary(args);
    EXPECT_EQ(chdir(here), 0);
    return result;
}

TEST(Docs, SessionsRunAsShown) {
    const std::vector<session_command> commands = sessions();
    std::set<std::string> pages;
    for (const session_command& c : commands) {
        std::string shown = "minfalse";
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE(c.page + ": " + shown);
        pages.insert(c.page);
        run_result result = run_from_root(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(lines_match(c.expected, 0, lines_of(result.output), 0)) << "it wrote:\n" << result.output;
    }
    // The README's front-page examples and the protocol page's.
    EXPECT_TRUE(pages.count("README.md"));
    EXPECT_TRUE(pages.count("docs/output.md"));
}

// ---- Options and tunables.

// The options --help lists: every --long and -x name on its option lines.
std::set<std::string> help_options() {
    run_result help = run_binary({"--help"});
    EXPECT_EQ(help.status, 0);
    std::set<std::string> names;
    bool in_options = false;
    static const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
    for (const std::string& line : lines_of(help.output)) {
        if (line.rfind("c Options", 0) == 0) {
            in_options = true;
            continue;
        }
        if (!in_options) continue;
        // The option names come before the two spaces that start the help.
        const size_t start = line.find_first_not_of(' ', 1);
        if (start == std::string::npos) continue;
        const std::string head = line.substr(0, line.find("  ", start));
        for (std::sregex_iterator it(head.begin(), head.end(), option), end; it != end; ++it) {
            names.insert((*it)[2]);
        }
    }
    return names;
}

struct tunable_line {
    std::string name, default_value, min, max;
};

std::vector<tunable_line> help_tunables() {
    run_result help = run_binary({"--help-tunables"});
    EXPECT_EQ(help.status, 0);
    std::vector<tunable_line> tunables;
    static const std::regex row("^c   ([a-z-]+)=(-?[0-9]+) .*; (-?[0-9]+) to (-?[0-9]+)$");
    for (const std::string& line : lines_of(help.output)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) tunables.push_back({m[1], m[2], m[3], m[4]});
    }
    return tunables;
}

// Every --long name in text (not in a link's anchor: #--sat).
std::set<std::string> long_options_in(const std::string& text) {
    std::set<std::string> names;
    static const std::regex option("(^|[^-a-z0-9#])(--[a-z][a-z0-9-]*[a-z0-9])");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) names.insert((*it)[2]);
    return names;
}

// Whether name (a short option, a tunable) stands alone in text.
bool names_short_option(const std::string& text, const std::string& option) {
    const std::regex alone("(^|[^-a-z0-9])" + option + "([^a-z0-9-]|$)");
    return std::regex_search(text, alone);
}

// The options and tunables that text (a page, or the manual page as plain
// text) must name, and the options it may name.
void expect_names_the_options(const std::string& what, const std::string& text) {
    const std::set<std::string> options = help_options();
    ASSERT_TRUE(options.count("--seed") && options.count("-j")) << "the help's options were not found";
    for (const std::string& option : options) {
        if (option.rfind("--", 0) == 0)
            EXPECT_TRUE(long_options_in(text).count(option)) << what << " does not name " << option;
        else
            EXPECT_TRUE(names_short_option(text, option)) << what << " does not name " << option;
    }
    for (const std::string& named : long_options_in(text))
        EXPECT_TRUE(options.count(named)) << what << " names " << named << ", which --help does not list";
}

TEST(Docs, TheOptionsPageNamesEveryOptionOfTheHelpAndNoOther) {
    expect_names_the_options("docs/options.md", read_file(repository_root() + "/docs/options.md"));
}

TEST(Docs, TheOptionsPageListsEveryTunableWithItsDefaultAndRange) {
    const std::string text = read_file(repository_root() + "/docs/options.md");
    const std::vector<tunable_line> tunables = help_tunables();
    ASSERT_GE(tunables.size(), 2u) << "the help's tunables were not found";
    std::set<std::string> names;
    for (const tunable_line& t : tunables) {
        names.insert(t.name);
        const std::string row = "| `" + t.name + "` | " + t.default_value + " | " + t.min + " to " + t.max + " |";
        EXPECT_NE(text.find(row), std::string::npos) << "no row " << row;
    }
    // And no row of a tunable that is not there.
    static const std::regex row("^\\| `([a-z-]+)` \\| -?[0-9]+ \\|");
    for (const std::string& line : lines_of(text)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            EXPECT_TRUE(names.count(m[1])) << "no tunable " << m[1];
        }
    }
}

TEST(Docs, MinfalseMpiHasTheOptionsOfMinfalse) {
#ifdef MINFALSE_MPI_BINARY
    run_result mpi = run_command({MINFALSE_MPI_BINARY, "--help"});
    run_result plain = run_binary({"--help"});
    // The same text but the usage line, which names the program.
    auto after_usage = [](const std::string& s) { return s.substr(s.find('\n')); };
    EXPECT_EQ(after_usage(mpi.output), after_usage(plain.output));
#else
    GTEST_SKIP() << "no MPI build";
#endif
}

// ---- The manual page.

std::string manual_page() { return read_file(repository_root() + "/docs/minfalse.1"); }

// The page's text with roff's escapes of the characters a reader sees
// undone (\- is -, font changes vanish).
std::string manual_text() {
    std::string text = std::regex_replace(manual_page(), std::regex("\\\\-"), "-");
    return std::regex_replace(text, std::regex("\\\\f[BIRP]"), "");
}

TEST(Man, NamesEveryOptionOfTheHelpAndNoOther) { expect_names_the_options("docs/minfalse.1", manual_text()); }

TEST(Man, NamesEveryTunable) {
    const std::string text = manual_text();
    for (const tunable_line& t : help_tunables())
        EXPECT_TRUE(names_short_option(text, t.name))
            << "docs/minfalse.1 does not name the tunable " << t.name;
}

TEST(Man, HasTheSectionsOfAManualPage) {
    const std::vector<std::string> lines = lines_of(manual_page());
    for (const char* section : {".TH MINFALSE 1 ", ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                                ".SH EXIT STATUS", ".SH SEE ALSO"}) {
        bool found = false;
        for (const std::string& line : lines) found = found || line.rfind(section, 0) == 0;
        EXPECT_TRUE(found) << section;
    }
    const std::string page = manual_page();
    EXPECT_NE(page.find("minfalse\\-mpi"), std::string::npos) << "the page covers minfalse-mpi";
    // The version is the program's ("c minfalse 0.1.0").
    const std::string version = run_binary({"--version"}).output;
    ASSERT_EQ(version.rfind("c minfalse ", 0), 0u) << version;
    const std::string number = version.substr(11, version.find('\n') - 11);
    EXPECT_NE(lines.front().find("\"minfalse " + number + "\""), std::string::npos) << lines.front();
}

bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What command writes on standard output and standard error, and whether it
// exited with 0.
std::pair<std::string, bool> shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"popen failed", false};
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return {out, pclose(pipe) == 0};
}

TEST(Man, RendersWithoutWarnings) {
    const std::string path = repository_root() + "/docs/minfalse.1";
    bool checked = false;
    if (on_path("groff")) {
        auto [out, ok] = shell("groff -ww -z -man '" + path + "'");
        EXPECT_TRUE(ok && out.empty()) << "groff -ww -z -man:\n" << out;
        checked = true;
    }
    if (on_path("mandoc")) {
        auto [out, ok] = shell("mandoc -T lint -W warning '" + path + "'");
        EXPECT_TRUE(ok && out.empty()) << "mandoc -T lint:\n" << out;
        checked = true;
    }
    if (!checked) GTEST_SKIP() << "neither groff nor mandoc is installed";
}

// ---- Links between pages.

// GitHub's anchor of a heading: lower case, punctuation dropped but for
// '-' and '_', spaces made '-'.
std::string anchor_of(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

std::set<std::string> anchors(const std::string& text) {
    std::set<std::string> found;
    bool in_code = false;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("```", 0) == 0) in_code = !in_code;
        if (in_code || line.empty() || line[0] != '#') continue;
        found.insert(anchor_of(line.substr(line.find(' ') + 1)));
    }
    return found;
}

TEST(Docs, TheAnchorOfAHeading) {
    EXPECT_EQ(anchor_of("`--sat` and `--no-sat`"), "--sat-and---no-sat");
    EXPECT_EQ(anchor_of("Stopping the solver: SIGTERM and SIGINT"), "stopping-the-solver-sigterm-and-sigint");
    EXPECT_EQ(anchor_of("The `c sat:` line"), "the-c-sat-line");
}

TEST(Docs, EveryLinkFindsItsFileAndHeading) {
    const std::filesystem::path root = repository_root();
    static const std::regex link("\\]\\(([^)\\s]+)\\)");
    int links = 0;
    for (const page& p : project_pages()) {
        const std::filesystem::path folder = (root / p.path).parent_path();
        for (std::sregex_iterator it(p.text.begin(), p.text.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[1];
            if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) continue;
            SCOPED_TRACE(p.path + ": " + target);
            ++links;
            const size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const std::filesystem::path path = file.empty() ? root / p.path : folder / file;
            ASSERT_TRUE(std::filesystem::exists(path)) << "no such file";
            if (hash == std::string::npos) continue;
            EXPECT_TRUE(anchors(read_file(path.string())).count(target.substr(hash + 1))) << "no such heading";
        }
    }
    EXPECT_GE(links, 10);
}

}  // namespace
