// Instances made at test time, the same on every machine: tests that need a
// formula too large to commit build it from a seed.
#pragma once

#include <cstdint>
#include <string>

// Random k-SAT in DIMACS: clauses of k distinct variables drawn uniformly,
// each literal's sign drawn too. Only the generator's raw 32-bit output is
// used (no library distribution), so the text is fixed by the arguments.
std::string random_ksat(int vars, int clauses, int k, uint32_t seed);

// Pigeons as soft clauses (each wants a hole), holes as hard ones (at most
// one pigeon each): one pigeon more than holes costs 1 at best, which the
// local search finds at once and the SAT solver cannot prove in any time a
// test has. hard_pigeons: the pigeons' clauses are hard too, so that no
// assignment satisfies the hard clauses, which neither can show in that time.
std::string pigeons(int holes, bool hard_pigeons = false);
