/*
 * Fills a table with one upper limit per clause for its dynamic weight: hard clauses all get the
 * same cap, soft clauses a share scaled by their weight relative to the average, never above that
 * cap.
 */
#include <algorithm>
#include <cstdint>

#include "formula/formula.h"
#include "formula/store.h"
#include "util/memory.h"

namespace minfalse {

void weight_limits_at(const formula& f, int64_t soft_limit_scale, int* limits) {
    // No variable's clauses weigh more than 2^30 together while every
    // dynamic weight stays at most the cap.
    uint64_t reach = std::max<uint64_t>(f.max_var_reach(), 1);
    // A reach of 1000 gives 1073741; a reach above 2^30 divides to 0, which the next line lifts to
    // 1.
    int cap = static_cast<int>(std::min<uint64_t>((uint64_t{1} << 30) / reach, INT32_MAX));
    cap = std::max(cap, 1);
    int soft_clauses = f.num_clauses - f.num_hard_clauses;
    double average = soft_clauses > 0 ? static_cast<double>(f.total_soft_weight) / soft_clauses : 1.0;
    const double scale = static_cast<double>(soft_limit_scale);
    for (int c = 0; c < f.num_clauses; ++c) {
        int64_t given = f.clause_soft_weight[c];
        if (given == HARD_CLAUSE) {
            limits[c] = cap;
        } else {
            double limit = 1.0 + scale * static_cast<double>(given) / average;
            // The minimum is taken as a double, before the cast, so a huge limit cannot overflow
            // int.
            limits[c] = static_cast<int>(std::min<double>(limit, cap));
        }
    }
}

void set_weight_limits(formula& f) {
    release_table(f.clause_weight_limit);
    f.clause_weight_limit = map_table<int>(static_cast<size_t>(f.num_clauses) + 1);
    weight_limits_at(f, SOFT_LIMIT_SCALE, f.clause_weight_limit);
}

}  // namespace minfalse
