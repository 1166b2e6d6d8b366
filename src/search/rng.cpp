#include "search/rng.h"

namespace minfalse {

namespace {

// Additive feedback over 31 words: r[i] = r[i-31] + r[i-3] (mod 2^32), each
// output is the new word shifted right by one.
constexpr int DEGREE = 31;
constexpr int SEPARATION = 3;

uint32_t state[DEGREE];
int front = SEPARATION;
int rear = 0;

}  // namespace

void rng_seed(uint32_t seed) {
    if (seed == 0) seed = 1;
    int32_t word = static_cast<int32_t>(seed);
    state[0] = static_cast<uint32_t>(word);
    // Minimal standard generator (16807 mod 2^31-1) fills the state, computed
    // by Schrage's method without overflow.
    for (int i = 1; i < DEGREE; ++i) {
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        state[i] = static_cast<uint32_t>(word);
    }
    front = SEPARATION;
    rear = 0;
    for (int i = 0; i < 10 * DEGREE; ++i) rng_next();
}

int rng_next() {
    uint32_t value = state[front] += state[rear];
    if (++front == DEGREE) front = 0;
    if (++rear == DEGREE) rear = 0;
    return static_cast<int>(value >> 1);
}

}  // namespace minfalse
