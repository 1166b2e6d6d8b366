/*
 * Recounts from the instance text how many clauses the printed assignment falsifies and holds that
 * against what the output claims. The instance is parsed first, because its variable count fixes
 * the length of a v line. One pass over the output then keeps the latest o value, assignment and
 * reported count, and the totals are compared after it. The first mismatch found is returned as
 * text.
 */
#include "support/checker.h"

#include <sstream>
#include <vector>


namespace {

// A plain reading of a well-formed DIMACS file, on purpose unlike the
// solver's reader: no repeat or tautology handling (neither changes which
// clauses an assignment falsifies).
bool read_cnf(const std::string& text, int& vars, std::vector<std::vector<int>>& clauses) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == 'p') break;
    std::istringstream header(line);
    std::string p, cnf;
    long declared = 0;
    if (!(header >> p >> cnf >> vars >> declared)) return false;
    std::vector<int> clause;
    long lit;
    // Literals are read across line breaks, so a 0 and not a newline ends a clause. Reading stops
    // at the declared count and ignores what follows.
    while (static_cast<long>(clauses.size()) < declared && in >> lit) {
        if (lit == 0) {
            clauses.push_back(clause);
            clause.clear();
        } else {
            clause.push_back(static_cast<int>(lit));
        }
    }
    while (static_cast<long>(clauses.size()) < declared) clauses.emplace_back();
    return true;
}

}  // namespace

std::string check_output(const std::string& cnf_text, const std::string& output) {
    int vars = 0;
    std::vector<std::vector<int>> clauses;
    if (!read_cnf(cnf_text, vars, clauses)) return "instance has no readable problem line";

    std::istringstream in(output);
    std::string line;
    long last_o = -1;
    std::vector<int> values;
    bool have_v = false;
    long reported = -1;
    while (std::getline(in, line)) {
        if (line.rfind("o ", 0) == 0) {
            long o = std::stol(line.substr(2));
            // The -1 start means no o line yet, so a first value of 0 is accepted; 5, 3, 3 fails
            // at the second 3.
            if (last_o >= 0 && o >= last_o) return "o lines do not strictly decrease: " + line;
            last_o = o;
        } else if (line == "v" || line.rfind("v ", 0) == 0) {
            std::istringstream v(line.substr(1));
            values.assign(static_cast<size_t>(vars) + 1, -1);
            long lit, expect = 1;
            while (v >> lit) {
                long var = lit < 0 ? -lit : lit;
                // This also rejects a closing 0, since expect is never 0.
                if (var != expect) return "v line out of order at " + std::to_string(lit);
                values[static_cast<size_t>(var)] = lit > 0 ? 1 : 0;
                ++expect;
            }
            if (expect != vars + 1) return "v line has " + std::to_string(expect - 1) + " variables";
            have_v = true;
        } else if (line.rfind("c optUnsatClausesCount = ", 0) == 0) {
            reported = std::stol(line.substr(25));
        }
    }
    if (last_o < 0) return "no o line";
    if (reported >= 0 && reported != last_o) return "final count differs from the last o line";
    // Without an assignment there is nothing to recount, so the o lines alone decide.
    if (!have_v) return "";
    long falsified = 0;
    for (const std::vector<int>& clause : clauses) {
        bool sat = false;
        // A literal holds when the stored value matches its sign. An empty clause leaves sat false
        // and counts as falsified.
        for (int lit : clause) sat = sat || values[static_cast<size_t>(lit < 0 ? -lit : lit)] == (lit > 0 ? 1 : 0);
        if (!sat) ++falsified;
    }
    if (falsified != last_o)
        return "last v line falsifies " + std::to_string(falsified) + " clauses, last o line says " +
               std::to_string(last_o);
    return "";
}
