// Running the solver from tests: as a separate process (the shipped binary,
// real clock) or inside the test process with a scripted clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"

struct run_result {
    std::string output;  // everything written to standard output
    int status = -1;     // exit status, or 128 + signal
};

// Path of a file under tests/.
std::string test_data(const std::string& relative);

// A path in this test process's own directory under the test temporary
// directory (the suites of two builds may run at the same time), which is
// removed with the files in it when the process ends.
std::string scratch_path(const std::string& name);

// Runs the minfalse binary with the given arguments (argv[1..]).
run_result run_binary(const std::vector<std::string>& args);

// A clock that reads the flip count: flips_per_second flips make one CPU
// second, so the time phases fall on fixed steps and the run, including the
// reported times, is the same on every machine. start_seconds is the CPU time
// the run has already spent when its search begins (reading the instance):
// the start of the run reads zero, every later reading adds it.
void use_step_clock(uint64_t flips_per_second, uint64_t start_seconds = 0);
void use_real_clock();
// Called after every reading of the step clock (with the flip count), until
// use_step_clock or use_real_clock is called again: tests act at the solver's
// own clock readings, as a signal arriving then would.
void on_step_clock_reading(std::function<void(uint64_t step)> hook);

// Runs solver_main in this process, capturing standard output; limits
// lowers what no option sets (the step cap, the tries).
run_result run_in_process(const std::vector<std::string>& args, const minfalse::run_limits& limits = {});

// The same in a child process, which may end the process itself (the last
// words of a run out of memory): before() runs in the child first.
run_result run_in_child(const std::vector<std::string>& args, const minfalse::run_limits& limits,
                        const std::function<void()>& before);

// What write puts on standard output (the file descriptor, C stdio flushed).
std::string capture_stdout(const std::function<void()>& write);

// The output with the figures of "c optTime" and "c totalTime", and the
// memory lines' figures, replaced by *.
std::string mask_times(const std::string& output);

std::string read_file(const std::string& path);
// Everything left to read from fd, up to its end.
std::string drain(int fd);
void write_file(const std::string& path, const std::string& content);
