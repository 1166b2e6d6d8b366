// An independent check of a solver output against its instance: the o lines
// strictly decrease, every v line names each variable once in order, and the
// last v line falsifies exactly as many clauses as the last o line says.
#pragma once

#include <string>


// Empty when the output is consistent, else what is wrong.
std::string check_output(const std::string& cnf_text, const std::string& output);
