// Python numbers as the library's literals and weights. The library checks
// what fits its types (a literal 0, a variable beyond the largest, a weight
// beyond 2^63 - 1); a number too large for those types is refused here in
// the same words, so the message does not depend on how far off it is.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace minfalse::python {

// Any integer (an object with __index__); ValueError beyond 32 bits,
// TypeError for anything else.
int32_t to_literal(pybind11::handle number);

// Any iterable of integers.
std::vector<int32_t> to_literals(pybind11::handle literals);

// ValueError when negative or beyond 64 bits; the library refuses the rest
// of what is beyond 2^63 - 1.
uint64_t to_weight(pybind11::handle number);

// Any integer as its decimal text, however large (TypeError for anything
// else): for the library's readers of numbers, which say what is out of
// range in their own words.
std::string to_decimal(pybind11::handle number);

}  // namespace minfalse::python
