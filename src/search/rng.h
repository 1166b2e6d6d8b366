// A random sequence: the GNU C library's rand()/random() with its default
// additive feedback generator, reproduced here so that a run makes the same
// draws on every platform (and without the library's lock). Each search
// holds its own.
#pragma once

#include <cstdint>

namespace minfalse {

class rng {
public:
    rng() { seed(1); }
    void seed(uint32_t seed);
    int next();  // next value in 0..2^31-1, as rand() would return it

private:
    // Additive feedback over 31 words: r[i] = r[i-31] + r[i-3] (mod 2^32),
    // each output is the new word shifted right by one.
    static constexpr int DEGREE = 31;
    static constexpr int SEPARATION = 3;

    uint32_t state_[DEGREE] = {};
    int front_ = SEPARATION;
    int rear_ = 0;
};

}  // namespace minfalse
