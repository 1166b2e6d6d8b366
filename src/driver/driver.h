// Run control: the command line, the tries loop and the closing block. The
// driver owns the output protocol, the clock, the budget and the signals;
// the search reports to it (search/events.h).
#pragma once

#include <cstdint>

#include "driver/settings.h"

namespace minfalse {

constexpr unsigned long long MAX_TRIES = 9223372036854775807ULL;

// The whole run, as main: returns 0 after a search, -1 when the command line
// is wrong or the instance cannot be read. step_cap: the step count past
// which a try ends after its second phase begins; lowered only by tests.
int solver_main(int argc, char** argv, uint64_t step_cap = STEP_CAP);

}  // namespace minfalse
