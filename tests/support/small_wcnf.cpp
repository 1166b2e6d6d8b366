/*
 * Gives small weighted formulas a reference answer by trying every assignment, and writes them as
 * text for a solver to read. The optimum search filters assignments through the hard clauses, then
 * sums the weights of the falsified soft ones; both steps rest on the same clause test.
 */
#include "support/small_wcnf.h"

#include <cstdlib>
#include <sstream>

std::string small_wcnf::text() const {
    // One more than all soft weights together, so no set of falsified soft clauses can reach it:
    // weights 2 and 3 give 6.
    int64_t top = 1;
    for (int64_t w : weight) top += w;
    std::ostringstream t;
    t << "p wcnf " << vars << " " << hard.size() + soft.size() << " " << top << "\n";
    auto line = [&t](int64_t w, const std::vector<int>& clause) {
        t << w;
        for (int lit : clause) t << " " << lit;
        t << " 0\n";
    };
    for (const auto& c : hard) line(top, c);
    for (size_t i = 0; i < soft.size(); ++i) line(weight[i], soft[i]);
    return t.str();
}

bool satisfies(const std::vector<int>& clause, const std::vector<int>& values) {
    for (int lit : clause)
        if ((values[static_cast<size_t>(std::abs(lit))] != 0) == (lit > 0)) return true;
    return false;
}

bool feasible(const small_wcnf& f, const std::vector<int>& values) {
    for (const auto& c : f.hard)
        if (!satisfies(c, values)) return false;
    return true;
}

int64_t cost(const small_wcnf& f, const std::vector<int>& values) {
    int64_t sum = 0;
    for (size_t i = 0; i < f.soft.size(); ++i)
        if (!satisfies(f.soft[i], values)) sum += f.weight[i];
    return sum;
}

int64_t brute_force_optimum(const small_wcnf& f) {
    int64_t best = -1;
    std::vector<int> values(static_cast<size_t>(f.vars) + 1, 0);
    // Bit v - 1 holds variable v, so with 3 variables bits = 5 makes 1 and 3 true and 2 false. The
    // work doubles with each variable.
    for (uint32_t bits = 0; bits < (1u << f.vars); ++bits) {
        for (int v = 1; v <= f.vars; ++v) values[static_cast<size_t>(v)] = (bits >> (v - 1)) & 1;
        if (!feasible(f, values)) continue;
        int64_t c = cost(f, values);
        // A negative best means nothing feasible yet, which cannot clash with a real cost while
        // weights are not negative.
        if (best < 0 || c < best) best = c;
    }
    return best;
}

small_wcnf random_formula(std::mt19937_64& rng, int vars, int hard, int soft, int64_t most) {
    small_wcnf f;
    f.vars = vars;
    auto clause = [&](int max_len) {
        std::vector<int> c;
        int len = 1 + static_cast<int>(rng() % static_cast<uint64_t>(max_len));
        for (int k = 0; k < len; ++k) {
            int v = 1 + static_cast<int>(rng() % static_cast<uint64_t>(vars));
            c.push_back(rng() % 2 ? v : -v);
        }
        return c;
    };
    for (int i = 0; i < hard; ++i) f.hard.push_back(clause(3));
    for (int i = 0; i < soft; ++i) {
        f.soft.push_back(clause(2));
        // The added 1 keeps the weight in 1 to most, never zero; most must be at least 1 for the
        // remainder to be defined.
        f.weight.push_back(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(most)));
    }
    return f;
}
