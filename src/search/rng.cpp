/*
 * Fills a 31-word ring from one seed, then draws by adding one word into another and stepping two
 * indices round it.
 */
#include "search/rng.h"

namespace minfalse {

void rng::seed(uint32_t seed) {
    // From 0 the recurrence below gives only zeros, and so would every draw.
    if (seed == 0) seed = 1;
    int32_t word = static_cast<int32_t>(seed);
    state_[0] = static_cast<uint32_t>(word);
    // Minimal standard generator (16807 mod 2^31-1) fills the state, computed
    // by Schrage's method without overflow.
    for (int i = 1; i < DEGREE; ++i) {
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        state_[i] = static_cast<uint32_t>(word);
    }
    front_ = SEPARATION;
    rear_ = 0;
    for (int i = 0; i < 10 * DEGREE; ++i) next();
}

int rng::next() {
    // front_ is on the word from 31 steps back, rear_ on the one from 3 back.
    uint32_t value = state_[front_] += state_[rear_];
    if (++front_ == DEGREE) front_ = 0;
    if (++rear_ == DEGREE) rear_ = 0;
    return static_cast<int>(value >> 1);
}

}  // namespace minfalse
