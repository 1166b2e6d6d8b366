/*
 * Builds a random formula as DIMACS text from one seeded generator, whose draws must keep their
 * order for a seed to give the same text.
 */
#include "support/generate.h"

#include <random>

std::string random_ksat(int vars, int clauses, int k, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string text = "p cnf " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
    text.reserve(text.size() + static_cast<size_t>(clauses) * static_cast<size_t>(k) * 7);
    int clause[64];
    for (int c = 0; c < clauses; ++c) {
        for (int j = 0; j < k; ++j) {
            int v;
            bool repeat;
            do {
                // A repeated variable is drawn again, so k must not exceed vars or this loop never
                // ends.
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
