// The constants of a search's clause weighting, as its callers may set them
// (search_run::set_weighting). The defaults are the search's own; a run's
// tunables (run/tunables.h) may change them. A try copies them into the
// search's state at its start: the flips never read them from here.
#pragma once

#include <cstdint>

#include "formula/formula.h"

namespace minfalse {

struct walk_weighting {
    // Unweighted formulas: when the average clause weight passes the
    // threshold, every weight w becomes keep * w + (1 - keep) *
    // (threshold + 1), keep in thousandths. With keep at most 900 and the
    // threshold at most 3000 the weights stay within 32 bits however long
    // the search runs (search_state.h).
    int smooth_threshold = 300;
    int smooth_keep_thousandths = 300;
    // Weighted formulas: how far soft clauses' weights may rise (the scale
    // of weight_limits_at), and how many flips without a new best end a try
    // (or twenty per variable, if more).
    int64_t soft_limit_scale = SOFT_LIMIT_SCALE;
    uint64_t restart_flips = 3000000;

    bool operator==(const walk_weighting&) const = default;
};

}  // namespace minfalse
