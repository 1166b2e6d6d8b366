// The weighted reader: WCNF files, in both formats in use, into the same
// store as a CNF file plus the weighted fields of formula.h.
//
//  * classic: a "p wcnf VARIABLES CLAUSES [TOP]" line, then one clause per
//    line, each starting with its weight; a weight of TOP or more is hard,
//    and without TOP every clause is soft. Lines before the p line are
//    skipped, as in CNF; exactly CLAUSES clause lines must follow.
//  * current (MaxSAT Evaluation 2022 on): no p line; a hard clause starts
//    with "h", a soft one with its weight; the variables are 1 up to the
//    largest one met.
//
// In both, a clause is one line ending with 0 (nothing but white space may
// follow the 0), lines starting with "c" and blank lines are skipped, and a
// weight is a whole number from 0 to 2^63-1 (0: the soft clause is dropped);
// the soft weights of the file add up to less than 2^63. Repeats are kept
// once and tautologies dropped, as in CNF. An empty hard clause sets
// empty_hard_clause, an empty soft clause adds its weight to
// fixed_soft_cost; neither is stored.
#pragma once

#include <cstddef>
#include <string>

#include "formula/formula.h"

namespace minfalse {

// Fills f (cleared first) and its weighted fields from the bytes of a WCNF
// file.
// Besides PARSE_OK: PARSE_TOO_MANY_VARS / PARSE_TOO_MANY_CLAUSES (with the
// capacity message, also for the current format's largest variable or
// number of clause lines), PARSE_LITERAL_OUT_OF_RANGE (classic: a literal
// beyond the declared variables), PARSE_NO_PROBLEM_LINE (no p line and no
// clause line: an empty file, or only comments and blank lines) and
// PARSE_MALFORMED (anything else the rules above refuse); then f is left
// empty and *detail (if given) says what is wrong and on which line.
parse_status parse_wcnf(formula& f, const char* data, size_t size, std::string* detail);

// Whether the file is to be read as WCNF: its name ends in ".wcnf",
// possibly followed by ".gz", ".xz" or ".bz2" ...
bool wcnf_by_name(const char* path);
// ... or its text has a first p line of "p wcnf", or no p line and a line
// starting with "h". Everything else is CNF.
bool wcnf_by_content(const char* data, size_t size);

}  // namespace minfalse
