/*
 * Launches child processes through fork and execv with their standard output on a pipe.
 * start_command leaves the caller owning the pipe's reading end and the child to reap; run_command
 * does both itself, and the address limit variants reach it through a shell. Both waits go through
 * decode, so their statuses read alike.
 */
#include "support/spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>


namespace {

[[noreturn]] void exec_child(const std::vector<std::string>& args, const spawn_options& options) {
    if (options.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
    if (options.as_nobody && geteuid() == 0) {
        // Groups and gid go first: once setuid has dropped root, neither could be changed.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Exit code 3 gives 3; death by SIGKILL (9) gives 137.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

pid_t start_command(const std::vector<std::string>& argv, const spawn_options& options, int* read_end) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe");
    if (options.pipe_size > 0) fcntl(pipefd[1], F_SETPIPE_SZ, options.pipe_size);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        exec_child(argv, options);
    }
    // With this copy left open, a reader would never see end of file.
    close(pipefd[1]);
    *read_end = pipefd[0];
    return pid;
}

run_result run_command(const std::vector<std::string>& argv, const spawn_options& options) {
    int fd = -1;
    pid_t pid = start_command(argv, options, &fd);
    run_result result;
    // Read before waiting: a child blocked on a full pipe would never exit.
    result.output = drain(fd);
    close(fd);
    result.status = wait_for(pid);
    return result;
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return decode(status);
}

run_result run_binary_with_address_limit(const std::string& instance, long kilobytes) {
    return run_binary_with_address_limit(std::vector<std::string>{instance}, kilobytes);
}

run_result run_binary_with_address_limit(const std::vector<std::string>& args, long kilobytes) {
    std::string script = "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\"";
    // sh takes the binary as $0 and args as $@; exec keeps the pid, so the status is the binary's
    // own.
    std::vector<std::string> argv = {"/bin/sh", "-c", script, MINFALSE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

int wait_with_bound(pid_t pid, double max_seconds) {
    struct timespec nap = {0, 10 * 1000 * 1000};
    // Counts naps of 10 ms, not the clock: 2 seconds is about 200 polls.
    for (double waited = 0; waited < max_seconds; waited += 0.01) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return decode(status);
        nanosleep(&nap, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}
