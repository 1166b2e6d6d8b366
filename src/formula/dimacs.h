// The DIMACS CNF reader: the whole file scanned once from memory.
#pragma once

#include <cstddef>
#include <string>

#include "formula/formula.h"

namespace minfalse {

// Fills f (cleared first) from the bytes of a DIMACS CNF file. On a status
// other than PARSE_OK f is left empty and *detail (if given) describes
// the fault in words.
parse_status parse_dimacs(formula& f, const char* data, size_t size, std::string* detail);

// The capacity message for num_vars/num_clauses as declared, or nullptr.
// The readers add the line that declares (or holds) what does not fit.
const char* capacity_error(int declared_vars, int declared_clauses);

}  // namespace minfalse
