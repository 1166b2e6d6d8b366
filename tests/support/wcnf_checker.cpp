/*
 * Recomputes what a solver's answer costs and compares it with what the solver printed. read_wcnf
 * turns the instance into clauses and a variable count; check_weighted_output collects the o, s
 * and v lines in one pass and judges them afterwards. A failed check leaves cost at -1, except the
 * final comparison, which comes after cost is set.
 */
#include "support/wcnf_checker.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

struct clause {
    bool hard = false;
    int64_t weight = 0;
    std::vector<long> lits;
};

// Reads either format with streams, as plainly as possible: a p wcnf line
// gives top; "h" marks a hard clause; otherwise the first number is the
// weight, hard when at least top.
std::vector<clause> read_wcnf(const std::string& text, long* vars) {
    std::vector<clause> clauses;
    std::istringstream in(text);
    std::string line;
    int64_t top = INT64_MAX;
    *vars = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == 'c') continue;
        if (first == "p") {
            std::string format;
            long declared = 0, count = 0;
            words >> format >> declared >> count;
            *vars = declared;
            // A failed read stores 0 in top, which would make clauses of any weight from 0 up
            // hard, so it is reset.
            if (!(words >> top)) top = INT64_MAX;
            continue;
        }
        clause c;
        if (first == "h") {
            c.hard = true;
        } else {
            c.weight = std::strtoll(first.c_str(), nullptr, 10);
            // With top 10, weight 10 is hard and weight 4 is soft.
            c.hard = c.weight >= top;
        }
        // Literals run to the 0 or the line's end; vars grows past the declared count if one needs
        // it.
        for (long lit; words >> lit && lit != 0;) {
            c.lits.push_back(lit);
            *vars = std::max(*vars, std::labs(lit));
        }
        clauses.push_back(c);
    }
    return clauses;
}

}  // namespace

weighted_check check_weighted_output(const std::string& wcnf_text, const std::string& output) {
    weighted_check result;
    long vars = 0;
    std::vector<clause> clauses = read_wcnf(wcnf_text, &vars);
    std::istringstream in(output);
    std::string line, values;
    int64_t last_o = -1;
    int s_lines = 0;
    while (std::getline(in, line)) {
        if (line.rfind("o ", 0) == 0) {
            int64_t cost = std::strtoll(line.c_str() + 2, nullptr, 10);
            // -1 means no o line yet, so the first cost has nothing to beat.
            if (last_o >= 0 && cost >= last_o) result.error = "o lines do not strictly decrease: " + line;
            last_o = cost;
        } else if (line.rfind("s ", 0) == 0) {
            ++s_lines;
            result.status = line.substr(2);
        } else if (line.rfind("v ", 0) == 0) {
            if (result.has_answer) result.error = "more than one v line";
            result.has_answer = true;
            values = line.substr(2);
        }
    }
    if (!result.error.empty()) return result;
    if (s_lines != 1) return result.error = "expected one s line", result;
    // Without an assignment there may be no claimed cost either.
    if (!result.has_answer) {
        if (last_o >= 0) result.error = "o lines but no v line";
        return result;
    }
    // The exact length keeps the indexing below in range.
    if (static_cast<long>(values.size()) != vars)
        return result.error = "v line holds " + std::to_string(values.size()) + " values for " + std::to_string(vars), result;
    int64_t cost = 0;
    for (const clause& c : clauses) {
        bool satisfied = false;
        // Literal -3 holds when values[2] is not '1'; a clause without literals stays falsified.
        for (long lit : c.lits) satisfied = satisfied || (values[static_cast<size_t>(std::labs(lit) - 1)] == '1') == (lit > 0);
        if (satisfied) continue;
        if (c.hard) return result.error = "a hard clause is falsified", result;
        cost += c.weight;
    }
    result.cost = cost;
    // With no o line, last_o is still -1 and the answer is refused here.
    if (cost != last_o) result.error = "the v line costs " + std::to_string(cost) + ", the last o line says " + std::to_string(last_o);
    return result;
}
