// The random sequence of the run: the GNU C library's rand()/random() with
// its default additive feedback generator, reproduced here so that a run
// makes the same draws on every platform (and without the library's lock).
#pragma once

#include <cstdint>

namespace minfalse {

void rng_seed(uint32_t seed);
int rng_next();  // next value in 0..2^31-1, as rand() would return it

}  // namespace minfalse
