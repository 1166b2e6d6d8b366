// The bytes held by operator new in the test binary (support/failing_new.cpp):
// what the SAT solver and the engine hold, as the budget's tests meter it.
#pragma once

#include <cstdint>

uint64_t operator_new_live_bytes();
