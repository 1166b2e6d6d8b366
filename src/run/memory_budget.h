// The memory a run may use, and what it used. The budget is --memory-limit,
// else the process's address-space limit (ulimit -v), else its cgroup's
// memory limit; none when nothing sets one.
//
// The run measures itself by its address space: that is what ulimit -v
// limits, every page the process holds lies in it, and its reading is the
// same on every run of the same inputs on a machine, where the resident
// size, which counts pages as the system hands them out, is not. A budget
// of resident memory (--memory-limit, a cgroup's) leaves out what was
// mapped and not resident at the start (the libraries' unread parts, the
// run's reserve): the address space added since, over what was resident
// then. Like the time limit's cut, what a budget cuts may differ between
// machines.
#pragma once

#include <cstdint>

namespace minfalse {

// The budget in bytes: option_mb when given (0: none at all), else the
// soft RLIMIT_AS, else the cgroup's limit (v2 memory.max, v1
// memory.limit_in_bytes); 0 for none.
// address_space: the budget is the address space's (RLIMIT_AS, which each
// process has whole), not the resident memory's. shared: it is the
// cgroup's, which all the run's processes share.
uint64_t memory_budget_bytes(bool option_given, uint64_t option_mb, bool* address_space, bool* shared);

// The process's address space in bytes, as the meter reads it: by default
// /proc/self/statm; tests script it.
using memory_meter = uint64_t (*)();
uint64_t address_space_bytes();
// The meter for what follows (null: the process's own again).
void set_memory_meter(memory_meter meter);
// The most address space the process held (VmPeak), or the most the
// scripted meter read.
uint64_t peak_address_space_bytes();

// Where a run's memory went, in bytes of address space: what the formula
// took to read and keep, what the local search's tables added, and what
// the SAT side added at most (its engine's own part of it apart).
struct memory_figures {
    bool set = false;  // measured at all
    uint64_t peak = 0;
    uint64_t formula = 0;
    uint64_t walk = 0;
    uint64_t sat = 0;     // the SAT solver
    uint64_t engine = 0;  // its encodings and records beside the SAT solver
    uint64_t budget = 0;  // 0: none
    bool budget_address_space = false;  // of the address space, else of resident memory
    bool sat_stopped = false;  // the SAT side stopped for the budget
};

// "c memory: ..." (search < 0: the single run's) or "c search N memory: ...".
void print_memory_figures(int search, const memory_figures& figures);

// The address space when the process started, before it read anything.
void record_memory_at_start();
uint64_t memory_at_start();

// The reading a budget is held against: of the address space, or of the
// resident memory as above.
uint64_t budget_reading(bool address_space);

}  // namespace minfalse
