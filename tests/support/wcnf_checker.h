// An independent check of a solver output on a WCNF instance: its own
// reading of the file (both formats), then the o lines strictly decrease,
// there is one s line, and the v line (a 0/1 string) satisfies every hard
// clause with the cost of the last o line.
#pragma once

#include <cstdint>
#include <string>

struct weighted_check {
    std::string error;     // empty when the output is consistent
    bool has_answer = false;  // an assignment was written
    int64_t cost = -1;        // of the v line's assignment, recounted
    std::string status;       // the s line without "s "
};

weighted_check check_weighted_output(const std::string& wcnf_text, const std::string& output);
