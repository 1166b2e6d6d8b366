// Run control: the command line, the tries loop and the closing block. The
// driver owns the output protocol, the clock, the budget and the signals;
// the search reports to it (search/events.h).
#pragma once

#include <cstdint>

namespace minfalse {

constexpr unsigned long long MAX_TRIES = 9223372036854775807ULL;

// The whole run, as main: returns 0 after a search, -1 when the command line
// is wrong or the instance cannot be read.
int solver_main(int argc, char** argv);

}  // namespace minfalse
