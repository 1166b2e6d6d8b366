// A formula made from clauses in memory is the store the WCNF reader makes
// from the text of the same clauses, field by field: the rules for repeats,
// tautologies, empty clauses and weight 0, the clause order, the
// occurrences, the neighbour lists and the weight limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formula/build.h"
#include "formula/collector.h"
#include "formula/formula.h"
#include "formula/store.h"
#include "formula/wcnf.h"
#include "util/memory.h"

using namespace minfalse;

namespace {

struct clause_case {
    std::vector<int32_t> lits;
    int64_t weight;  // HARD_CLAUSE or 0..
};

void expect_same(const formula& a, const formula& b) {
    ASSERT_EQ(a.num_vars, b.num_vars);
    ASSERT_EQ(a.num_clauses, b.num_clauses);
    EXPECT_EQ(a.num_empty_clauses, b.num_empty_clauses);
    EXPECT_EQ(a.formula_weighted, b.formula_weighted);
    EXPECT_EQ(a.num_hard_clauses, b.num_hard_clauses);
    EXPECT_EQ(a.total_soft_weight, b.total_soft_weight);
    EXPECT_EQ(a.fixed_soft_cost, b.fixed_soft_cost);
    EXPECT_EQ(a.empty_hard_clause, b.empty_hard_clause);
    EXPECT_EQ(a.max_var_reach(), b.max_var_reach());
    EXPECT_EQ(a.has_neighbor_lists(), b.has_neighbor_lists());
    for (int c = 0; c < a.num_clauses; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(a.clause_lit_count[c], b.clause_lit_count[c]);
        EXPECT_EQ(a.clause_soft_weight[c], b.clause_soft_weight[c]);
        EXPECT_EQ(a.clause_weight_limit[c], b.clause_weight_limit[c]);
        for (int k = 0; k < a.clause_lit_count[c]; ++k) {
            EXPECT_EQ(a.clause_lit[c][k].var_index, b.clause_lit[c][k].var_index);
            EXPECT_EQ(a.clause_lit[c][k].is_positive, b.clause_lit[c][k].is_positive);
        }
    }
    for (int v = 1; v <= a.num_vars; ++v) {
        SCOPED_TRACE(v);
        ASSERT_EQ(a.var_lit_count[v], b.var_lit_count[v]);
        for (int k = 0; k < a.var_lit_count[v]; ++k)
            EXPECT_EQ(occurrence_code(a.var_lit[v][k]), occurrence_code(b.var_lit[v][k]));
        if (a.has_neighbor_lists()) {
            ASSERT_EQ(a.var_neighbor_count[v], b.var_neighbor_count[v]);
            for (int k = 0; k < a.var_neighbor_count[v]; ++k) EXPECT_EQ(a.var_neighbor[v][k], b.var_neighbor[v][k]);
        }
    }
}

// The clauses as a classic WCNF file, hard ones at a top above every soft
// weight.
std::string text_of(int vars, const std::vector<clause_case>& clauses) {
    constexpr int64_t TOP = int64_t{1} << 62;
    std::string text = "p wcnf " + std::to_string(vars) + " " + std::to_string(clauses.size()) + " " + std::to_string(TOP) + "\n";
    for (const clause_case& c : clauses) {
        text.append(std::to_string(c.weight == HARD_CLAUSE ? TOP : c.weight));
        for (int32_t lit : c.lits) text.append(" ").append(std::to_string(lit));
        text.append(" 0\n");
    }
    return text;
}

TEST(FormulaBuild, MakesTheStoreTheReaderMakesFromTheText) {
    std::mt19937_64 rng(31);
    // Small formulas (neighbour lists) and one past LARGE_FORMULA_CLAUSES.
    const struct {
        int vars;
        int clauses;
    } SIZES[] = {{0, 0}, {1, 3}, {5, 12}, {12, 60}, {300, 1500}, {3000, LARGE_FORMULA_CLAUSES + 10}};
    for (const auto& size : SIZES) {
        SCOPED_TRACE(size.clauses);
        std::vector<clause_case> clauses;
        size_t literals = 0;
        for (int i = 0; i < size.clauses; ++i) {
            clause_case c;
            const int n = static_cast<int>(rng() % 5);  // empty clauses too
            for (int k = 0; k < n; ++k) {
                const int32_t v = 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(size.vars));
                c.lits.push_back(rng() % 2 ? v : -v);  // repeats and tautologies by chance
            }
            const uint64_t draw = rng() % 8;
            c.weight = draw < 3 ? HARD_CLAUSE : draw == 3 ? 0 : static_cast<int64_t>(1 + rng() % 1000);
            // An empty hard clause would make the rest moot: rare.
            if (c.lits.empty() && c.weight == HARD_CLAUSE && rng() % 8 != 0) c.weight = 5;
            literals += c.lits.size();
            clauses.push_back(c);
        }
        formula built;
        weighted_builder build(built, size.vars, clauses.size(), literals);
        for (const clause_case& c : clauses) build.add(c.lits.data(), c.lits.size(), c.weight);
        build.finish();
        formula read;
        const std::string text = text_of(size.vars, clauses);
        std::string detail;
        ASSERT_EQ(parse_wcnf(read, text.data(), text.size(), &detail), PARSE_OK) << detail;
        expect_same(built, read);
    }
}

// Clauses of random lengths (one of them longer than a block holds, so
// that blocks are left with unused tails) over vars variables, some hard,
// one soft clause's weight beyond 32 bits.
std::vector<clause_case> mixed_clauses(int vars, int count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<clause_case> clauses;
    for (int i = 0; i < count; ++i) {
        clause_case c;
        const int n = i == count / 2 ? 5000 : 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) {
            const int32_t v = 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(vars));
            c.lits.push_back(rng() % 2 ? v : -v);
        }
        c.weight = rng() % 3 == 0 ? HARD_CLAUSE : static_cast<int64_t>(1 + rng() % 50);
        // One weight past 32 bits, after many within: the weights move to
        // 64 bits while the clauses are read.
        if (i == count / 3) c.weight = int64_t{1} << 40;
        clauses.push_back(c);
    }
    return clauses;
}

// The store made clause by clause without a reservation for the literals:
// they go to blocks of a few thousand each.
void store_in_blocks(formula& f, int vars, const std::vector<clause_case>& clauses) {
    f.clear();
    f.formula_weighted = true;
    allocate_store(f, static_cast<size_t>(vars) + 1, clauses.size() + 1);
    allocate_soft_weights(f, clauses.size() + 1);
    clause_collector collector(f, vars);
    for (const clause_case& c : clauses) {
        size_t at = 0;
        if (collector.collect([&]() -> int32_t { return at < c.lits.size() ? c.lits[at++] : 0; }) != CLAUSE_KEPT)
            continue;
        const int index = f.num_clauses++;
        collector.store(index);
        set_soft_weight(f, static_cast<size_t>(index), c.weight);
        if (c.weight == HARD_CLAUSE)
            ++f.num_hard_clauses;
        else
            f.total_soft_weight += c.weight;
    }
    collector.finish();
    f.num_vars = vars;
    finish_store(f, collector.clauses_with_literals(), collector.literals());
    set_weight_limits(f);
}

TEST(FormulaBuild, SeveralBlocksWideOffsetsAndWideWeightsReadAsTheReadersStore) {
    const int vars = 6000;
    const std::vector<clause_case> clauses = mixed_clauses(vars, 8000, 7);
    const std::string text = text_of(vars, clauses);
    formula read;
    std::string detail;
    ASSERT_EQ(parse_wcnf(read, text.data(), text.size(), &detail), PARSE_OK) << detail;
    ASSERT_EQ(read.soft_weight32, nullptr);
    {
        SCOPED_TRACE("blocks");
        formula blocks;
        store_in_blocks(blocks, vars, clauses);
        expect_same(blocks, read);
    }
    {
        // A formula of 2^32 literals or more keeps 64-bit clause starts.
        SCOPED_TRACE("64-bit starts");
        formula wide;
        ASSERT_EQ(parse_wcnf(wide, text.data(), text.size(), &detail), PARSE_OK) << detail;
        widen_clause_starts(wide);
        ASSERT_EQ(wide.clause_start32, nullptr);
        expect_same(wide, read);
    }
}

TEST(FormulaBuild, ALiteralBeyondTheVariablesOrAClauseTooManyIsRefused) {
    formula f;
    weighted_builder build(f, 3, 1, 4);
    const int32_t beyond[] = {1, -4};
    EXPECT_THROW(build.add(beyond, 2, HARD_CLAUSE), std::logic_error);
    const int32_t fine[] = {1, -3};
    build.add(fine, 2, 7);
    EXPECT_THROW(build.add(fine, 2, 7), std::logic_error);
}

}  // namespace
