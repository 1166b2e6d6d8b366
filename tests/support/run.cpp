#include "support/run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "run/clock.h"
#include "support/spawn.h"

using namespace minfalse;

std::string test_data(const std::string& relative) { return std::string(MINFALSE_TEST_DATA) + "/" + relative; }

namespace {

// One directory per test process, removed with everything in it when the
// process ends: the files a test writes never outlive it. Children forked
// by a test (solvers, MPI ranks) end too, and must not take it with them.
struct scratch_directory {
    std::string path;
    pid_t owner = 0;
    ~scratch_directory() {
        if (path.empty() || getpid() != owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& scratch_directory_path() {
    static scratch_directory dir;
    if (dir.path.empty()) {
        std::string name = ::testing::TempDir() + "minfalse_test_XXXXXX";
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory in " + ::testing::TempDir());
        dir.path = name;
        dir.owner = getpid();
    }
    return dir.path;
}

// Made at the start, before any test forks: parent and children name the
// same directory.
const std::string& made_at_start = scratch_directory_path();

}  // namespace

std::string scratch_path(const std::string& name) { return scratch_directory_path() + "/" + name; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string drain(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

namespace {

uint64_t clock_flips_per_second = 1;
uint64_t clock_start_seconds = 0;
bool clock_started = false;
std::function<void(uint64_t)> clock_hook;

// The first reading of a run is its start, at zero; every later reading adds
// the start_seconds spent before the search (reading the instance) to the
// time of the flips made so far. Were start_seconds also on the first reading,
// it would cancel out of every elapsed time.
void step_clock(struct tms* into) {
    static const long ticks = sysconf(_SC_CLK_TCK);
    *into = {};
    uint64_t before_search = clock_started ? clock_start_seconds * ticks : 0;
    clock_started = true;
    uint64_t flips = running_flips != nullptr ? *running_flips : 0;
    into->tms_utime = static_cast<clock_t>(before_search + flips * ticks / clock_flips_per_second);
    if (clock_hook) clock_hook(flips);
}

}  // namespace

run_result run_binary(const std::vector<std::string>& args) {
    std::vector<std::string> argv{MINFALSE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

void use_step_clock(uint64_t flips_per_second, uint64_t start_seconds) {
    clock_flips_per_second = flips_per_second;
    clock_start_seconds = start_seconds;
    clock_started = false;
    clock_hook = nullptr;
    read_process_times = step_clock;
}

void on_step_clock_reading(std::function<void(uint64_t)> hook) { clock_hook = std::move(hook); }

void use_real_clock() {
    clock_hook = nullptr;
    read_process_times = real_process_times;
}

std::string capture_stdout(const std::function<void()>& write) {
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    if (capture == nullptr) throw std::runtime_error("tmpfile");
    int saved = dup(1);
    dup2(fileno(capture), 1);
    write();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::rewind(capture);
    std::string text = drain(fileno(capture));
    std::fclose(capture);
    return text;
}

namespace {

// solver_main's argv: "minfalse" and the arguments, null-terminated.
struct command_argv {
    explicit command_argv(const std::vector<std::string>& args) : words(args) {
        argv.push_back(name.data());
        for (std::string& a : words) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(argv.size()) - 1; }

    std::string name = "minfalse";
    std::vector<std::string> words;
    std::vector<char*> argv;
};

}  // namespace

run_result run_in_process(const std::vector<std::string>& args, const run_limits& limits) {
    command_argv command(args);
    clock_started = false;
    run_result result;
    result.output = capture_stdout(
        [&] { result.status = solver_main(command.argc(), command.argv.data(), limits) & 0xff; });
    return result;
}

run_result run_in_child(const std::vector<std::string>& args, const run_limits& limits,
                        const std::function<void()>& before) {
    command_argv command(args);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        clock_started = false;
        before();
        int status = solver_main(command.argc(), command.argv.data(), limits) & 0xff;
        std::fflush(stdout);
        _exit(status);
    }
    close(fds[1]);
    run_result result;
    result.output = drain(fds[0]);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string mask_times(const std::string& output) {
    std::istringstream in(output);
    std::string line, masked;
    while (std::getline(in, line)) {
        if (line.rfind("c optTime = ", 0) == 0) line = "c optTime = *";
        if (line.rfind("c totalTime = ", 0) == 0) line = "c totalTime = *";
        // The memory a run held is the machine's reading, as its times are.
        if (line.rfind("c memory: ", 0) == 0) line = "c memory: *";
        if (line.rfind("c search ", 0) == 0 && line.find(" memory: ") != std::string::npos)
            line = line.substr(0, line.find(" memory: ")) + " memory: *";
        masked += line + "\n";
    }
    return masked;
}
