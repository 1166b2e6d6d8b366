#include <algorithm>
#include <cstdint>

#include "formula/formula.h"
#include "formula/store.h"

namespace minfalse {

weight_limit_rule weight_limits_at(const formula& f, int64_t soft_limit_scale) {
    // No variable's clauses weigh more than 2^30 together while every
    // dynamic weight stays at most the cap.
    uint64_t reach = std::max<uint64_t>(f.max_var_reach(), 1);
    int cap = static_cast<int>(std::min<uint64_t>((uint64_t{1} << 30) / reach, INT32_MAX));
    weight_limit_rule rule;
    rule.cap = std::max(cap, 1);
    int soft_clauses = f.num_clauses - f.num_hard_clauses;
    rule.average = soft_clauses > 0 ? static_cast<double>(f.total_soft_weight) / soft_clauses : 1.0;
    rule.scale = static_cast<double>(soft_limit_scale);
    return rule;
}

void set_weight_limits(formula& f) { f.weight_limits = weight_limits_at(f, SOFT_LIMIT_SCALE); }

}  // namespace minfalse
