/*
 * Builds DIMACS text in memory: random_ksat is given its clause count and writes the header first,
 * while pigeons counts clauses as it writes them and puts the header in front at the end.
 */
#include "support/generate.h"

#include <random>

std::string random_ksat(int vars, int clauses, int k, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string text = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
    text.reserve(text.size() + static_cast<size_t>(clauses) * static_cast<size_t>(k) * 7);
    // k may be at most 64, and vars at least k: with fewer, the redraw below would never find an
    // unused variable.
    int clause[64];
    for (int c = 0; c < clauses; ++c) {
        for (int j = 0; j < k; ++j) {
            int v;
            bool repeat;
            do {
                v = static_cast<int>(gen() % static_cast<uint32_t>(vars)) + 1;
                repeat = false;
                for (int i = 0; i < j; ++i) repeat = repeat || clause[i] == v;
            } while (repeat);
            clause[j] = v;
            text += std::to_string(gen() & 1 ? v : -v);
            text += ' ';
        }
        text += "0\n";
    }
    return text;
}

std::string pigeons(int holes, bool hard_pigeons) {
    int birds = holes + 1;
    // Pigeon p in hole h, both from 0: with 3 holes, x(1, 2) = 1 * 3 + 2 + 1 = 6.
    auto x = [&](int p, int h) { return p * holes + h + 1; };
    std::string body;
    int clauses = 0;
    for (int p = 0; p < birds; ++p) {
        body += hard_pigeons ? "100" : "1";
        for (int h = 0; h < holes; ++h) body.append(" ").append(std::to_string(x(p, h)));
        body += " 0\n";
        ++clauses;
    }
    for (int h = 0; h < holes; ++h)
        for (int p = 0; p < birds; ++p)
            for (int q = p + 1; q < birds; ++q, ++clauses)
                body.append("100 -").append(std::to_string(x(p, h))).append(" -").append(std::to_string(x(q, h))).append(" 0\n");
    if (hard_pigeons) {
        // The only soft clause in this case; weight 100, the header's top, marks the others hard.
        body += "1 1 0\n";
        ++clauses;
    }
    std::string text = "p wcnf ";
    text.append(std::to_string(birds * holes)).append(" ").append(std::to_string(clauses)).append(" 100\n");
    return text + body;
}
