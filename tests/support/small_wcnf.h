// Small weighted formulas for checks against brute force: the clauses as
// lists of DIMACS literals, the answer of every assignment, and the text of
// the formula as a WCNF file (classic format).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct small_wcnf {
    int vars = 0;
    std::vector<std::vector<int>> hard;
    std::vector<std::vector<int>> soft;
    std::vector<int64_t> weight;  // of soft[i]

    // "p wcnf" with top the soft weights' sum + 1; the hard clauses first.
    std::string text() const;
};

// values: entry v for variable v, 0 or 1.
bool satisfies(const std::vector<int>& clause, const std::vector<int>& values);
bool feasible(const small_wcnf& f, const std::vector<int>& values);
int64_t cost(const small_wcnf& f, const std::vector<int>& values);

// The least cost over every assignment satisfying the hard clauses, or -1
// when none does (vars up to about 20).
int64_t brute_force_optimum(const small_wcnf& f);

// A random formula over vars variables: hard clauses of 1 to 3 literals,
// soft ones of 1 to 2 with weights 1 to most (literals may repeat).
small_wcnf random_formula(std::mt19937_64& rng, int vars, int hard, int soft, int64_t most);
