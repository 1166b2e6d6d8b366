// Run control: the command line, the tries loop and the closing block.
#pragma once

namespace minfalse {

constexpr unsigned SEED = 1;
constexpr unsigned long long MAX_TRIES = 9223372036854775807ULL;

extern unsigned long long tries;

// The whole run, as main: returns 0 after a search, -1 when the command line
// is wrong or the instance cannot be read.
int solver_main(int argc, char** argv);

}  // namespace minfalse
