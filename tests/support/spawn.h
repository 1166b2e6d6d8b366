// Starting the solver binary in ways run_binary does not: under another
// user, through a shell (for ulimit), with SIGPIPE ignored.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run.h"


struct spawn_options {
    bool as_nobody = false;       // drop root to the unprivileged user 65534
    bool ignore_sigpipe = false;  // start with SIGPIPE ignored (inherited)
    int pipe_size = 0;            // of the output pipe, when not 0 (F_SETPIPE_SZ)
};

// Runs argv[0] (a path) with argv, standard output captured.
run_result run_command(const std::vector<std::string>& argv, const spawn_options& options = {});

// The solver binary on one argument (or on args) under `ulimit -v KB`.
run_result run_binary_with_address_limit(const std::string& instance, long kilobytes);
run_result run_binary_with_address_limit(const std::vector<std::string>& args, long kilobytes);

// Starts argv[0] with standard output a pipe; returns the child and sets
// *read_end to the pipe's reading end.
pid_t start_command(const std::vector<std::string>& argv, const spawn_options& options, int* read_end);

// Waits for pid; its status as run_result.status gives it.
int wait_for(pid_t pid);

// Waits for pid at most max_seconds; kills it past that. Returns the status
// as run_result.status does, or -1 when it had to be killed.
int wait_with_bound(pid_t pid, double max_seconds);
