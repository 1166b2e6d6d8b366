// What the search tells whoever runs it. The search itself never prints,
// reads no clock and looks at no signal or file: it reports what happened
// and asks whether to go on, and the caller (the driver) decides.
#pragma once

#include <cstdint>

namespace minfalse {

constexpr int TIME_CHECK_INTERVAL = 10000;  // flips between two checkpoints

class search_events {
public:
    // A new best was recorded: the search's best_assignment() holds it, and
    // cost is its cost: falsified clauses, or for a weighted formula the
    // given weight of the falsified soft clauses plus fixed_soft_cost (every
    // hard clause satisfied). final: nothing can improve on it, and the try
    // returns right after.
    virtual void new_best(int64_t cost, bool final) = 0;

    // After every block of TIME_CHECK_INTERVAL flips, or sooner when the
    // stop flag cut a block short. steps is the flip count of the try.
    // false ends the try.
    virtual bool checkpoint(uint64_t steps) = 0;

protected:
    ~search_events() = default;
};

}  // namespace minfalse
