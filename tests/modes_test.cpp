// The three ways to run (one search, forked searches with -j 2, two MPI
// ranks) on a table of small protocol cases: the outputs must agree line by
// line once what legitimately differs is masked (the o lines, the figures,
// the lines of the searches), with exactly one status line, the v format of
// the instance's kind (one v line for WCNF), and every answer recounted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/checker.h"
#include "support/run.h"
#include "support/spawn.h"
#include "support/text.h"
#include "support/wcnf_checker.h"

namespace {

enum class mode { single, forked, mpi };

const char* name_of(mode m) {
    switch (m) {
        case mode::single: return "single";
        case mode::forked: return "-j 2";
        case mode::mpi: return "mpirun -np 2";
    }
    return "";
}

bool has_mpi() {
#ifdef MINFALSE_MPI_BINARY
    return true;
#else
    return false;
#endif
}

run_result run_in_mode(mode m, const std::vector<std::string>& options, const std::string& instance) {
    std::vector<std::string> args = options;
    args.push_back(instance);
    if (m == mode::single) return run_binary(args);
    if (m == mode::forked) {
        args.insert(args.begin(), {"-j", "2"});
        return run_binary(args);
    }
#ifdef MINFALSE_MPI_BINARY
    std::vector<std::string> argv = {MINFALSE_MPIRUN, "--allow-run-as-root", "--oversubscribe", "-np", "2"};
#ifdef MINFALSE_SANITIZED
    argv.insert(argv.end(), {"-x", "ASAN_OPTIONS=detect_leaks=0"});
#endif
    argv.push_back(MINFALSE_MPI_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
#else
    return {};
#endif
}

bool is_cnf_v_line(const std::string& line) {
    // "v", then " 1", " -2", ...: every variable in order, signed.
    return line == "v" || line.rfind("v ", 0) == 0;
}

bool is_bits_v_line(const std::string& line) {
    if (line.size() < 2 || line.rfind("v ", 0) != 0) return false;
    return line.find_first_not_of("01", 2) == std::string::npos;
}

// The output with what may differ between the modes masked: o lines and the
// lines of the searches dropped, the v lines reduced to one mark of their
// format, the figures of the closing block hidden.
std::string comparable(const std::string& output, bool weighted) {
    std::string out;
    for (const std::string& line : lines_of(output)) {
        // The lines of each search (a group's) and of the SAT solver and the
        // memory (the single run's "c sat:", a group's "c search N sat:")
        // differ by mode.
        if (line.rfind("o ", 0) == 0 || line.rfind("c search ", 0) == 0 || line.rfind("c sat: ", 0) == 0 ||
            line.rfind("c memory: ", 0) == 0)
            continue;
        if (line[0] == 'v') {
            bool ok = weighted ? is_bits_v_line(line) : is_cnf_v_line(line);
            out += ok ? (weighted ? "v (bits)\n" : "v (literals)\n") : "v (wrong format): " + line + "\n";
            continue;
        }
        size_t eq = line.find(" = ");
        bool keep_value = line.rfind("c instance = ", 0) == 0 || line.rfind("c seed = ", 0) == 0;
        out += (eq != std::string::npos && !keep_value ? line.substr(0, eq) + " = *" : line) + "\n";
    }
    // Several v lines of a CNF run (the print point) count as one: what
    // matters is the last.
    std::string folded;
    std::string previous;
    for (const std::string& line : lines_of(out)) {
        if (line == previous && line[0] == 'v') continue;
        folded += line + "\n";
        previous = line;
    }
    return folded;
}

int count_prefix(const std::string& output, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines_of(output)) n += line.rfind(prefix, 0) == 0;
    return n;
}

struct mode_case {
    const char* name;
    const char* instance;  // under tests/
    std::vector<std::string> options;
    const char* status;    // the one status line
};

void PrintTo(const mode_case& c, std::ostream* os) { *os << c.name; }

const mode_case MODE_CASES[] = {
    {"cnf_solved", "golden/uf50-02.cnf", {}, "s UNKNOWN"},
    {"cnf_budget", "golden/uuf50-01.cnf", {"--time-limit=1"}, "s UNKNOWN"},
    {"cnf_empty_clause", "modes/empty-clause.cnf", {"--time-limit=1"}, "s UNKNOWN"},
    {"wcnf_optimum_zero", "modes/optimum-zero.wcnf", {}, "s OPTIMUM FOUND"},
    {"wcnf_empty_soft_clause", "modes/empty-soft.wcnf", {}, "s OPTIMUM FOUND"},
    {"wcnf_empty_hard_clause", "modes/empty-hard.wcnf", {}, "s UNSATISFIABLE"},
    {"wcnf_largest_cost", "modes/largest-cost.wcnf", {}, "s OPTIMUM FOUND"},
    {"wcnf_budget", "wcnf/johnson8_4_4.wcnf", {"--time-limit=1"}, nullptr},
};

class Modes : public ::testing::TestWithParam<mode_case> {};

TEST_P(Modes, AgreeLineByLine) {
    const mode_case& c = GetParam();
    std::string path = test_data(c.instance);
    std::string text = read_file(path);
    bool weighted = std::string(c.instance).find(".wcnf") != std::string::npos;
    std::string reference;
    for (mode m : {mode::single, mode::forked, mode::mpi}) {
        SCOPED_TRACE(name_of(m));
        if (m == mode::mpi && !has_mpi()) continue;
        run_result r = run_in_mode(m, c.options, path);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(count_prefix(r.output, "s "), 1) << r.output;
        if (c.status != nullptr) {
            EXPECT_EQ(count_prefix(r.output, c.status), 1) << r.output;
        }
        if (weighted) {
            weighted_check check = check_weighted_output(text, r.output);
            EXPECT_EQ(check.error, "") << r.output;
            EXPECT_LE(count_prefix(r.output, "v"), 1) << r.output;
            EXPECT_EQ(count_prefix(r.output, "v") == 1, check.has_answer) << r.output;
            if (check.has_answer) {
                EXPECT_NE(r.output.find("c optCost = " + std::to_string(check.cost) + "\n"), std::string::npos)
                    << r.output;
            }
        } else {
            EXPECT_EQ(check_output(text, r.output), "") << r.output;
            EXPECT_NE(r.output.find("c verifying successful!\n"), std::string::npos) << r.output;
        }
        std::string seen = comparable(r.output, weighted);
        if (m == mode::single) {
            reference = seen;
        } else {
            EXPECT_EQ(seen, reference) << r.output;
        }
    }
    if (!has_mpi()) GTEST_SKIP() << "no MPI build: the table ran in two modes of three";
}

INSTANTIATE_TEST_SUITE_P(Table, Modes, ::testing::ValuesIn(MODE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
