// minfalse-mpi: `mpirun -np K minfalse-mpi [OPTIONS] INSTANCE` runs K
// searches of the instance, one per rank (rank r seeded seed + r), each rank
// reading the instance itself; rank 0 writes the output of the group. The
// startup is the solver's; -j other than 1 is refused (one rank per core
// instead), and so is "-" (standard input reaches rank 0 alone).
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "formula/formula.h"
#include "portfolio/mpi_group.h"
#include "run/report.h"

namespace {

// Open MPI's mpirun, once it has a SIGTERM, stops reading the ranks'
// output and forwards only what is buffered when they end: rank 0's v line
// and closing block must fit in the buffer of its standard output, or its
// writes block until the SIGKILL. Where that output is a pipe, the pipe
// grows to hold them (up to /proc/sys/fs/pipe-max-size, 1 MB by default,
// unless the process may go beyond it). Open MPI 4.1 gives rank 0 a
// terminal instead (about 12 kB, which cannot grow): there, nothing changes.
void make_room_for_the_last_lines(int vars) {
    long want = static_cast<long>(minfalse::v_line_capacity(vars)) + 65536;
    if (fcntl(1, F_GETPIPE_SZ) >= want) return;
    if (fcntl(1, F_SETPIPE_SZ, want) >= 0) return;
    FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "r");
    long most = 0;
    if (limit != nullptr) {
        if (std::fscanf(limit, "%ld", &most) != 1) most = 0;
        std::fclose(limit);
    }
    if (most > 0) fcntl(1, F_SETPIPE_SZ, most);
}

// Open MPI's mpirun stops reading the ranks' output when it gets SIGTERM,
// a second before it passes the signal on: the last lines of rank 0 (the v
// line of a large instance above all) would be cut. Rank 0 started by
// mpirun on the same host (its parent) writes instead straight into
// mpirun's own standard output, which nothing cuts: /proc/PARENT/fd/1 opens
// the same pipe, terminal or file (a file at its end). Elsewhere (a rank 0
// under another launcher, or on another host) the output goes through the
// launcher as usual.
bool write_straight_to_mpirun() {
    pid_t parent = getppid();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(parent));
    FILE* comm = std::fopen(path, "r");
    if (comm == nullptr) return false;
    char name[32] = {};
    bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    if (!read) return false;
    std::string launcher(name);
    if (!launcher.empty() && launcher.back() == '\n') launcher.pop_back();
    if (launcher != "mpirun" && launcher != "mpiexec" && launcher != "orterun") return false;
    std::snprintf(path, sizeof path, "/proc/%d/fd/1", static_cast<int>(parent));
    struct stat target;
    if (stat(path, &target) != 0) return false;
    int fd = open(path, O_WRONLY | (S_ISREG(target.st_mode) ? O_APPEND : 0));
    if (fd < 0) return false;
    std::fflush(stdout);
    dup2(fd, 1);
    close(fd);
    return true;
}

class mpi_job final : public minfalse::rank_job {
public:
    mpi_job() {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &ranks_);
    }
    int rank() const override { return rank_; }
    bool all_loaded(bool loaded) override {
        int ready = loaded ? 1 : 0, all_ready = 0;
        MPI_Allreduce(&ready, &all_ready, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        return all_ready != 0;
    }
    void before_output(const minfalse::formula& f) override {
        if (!write_straight_to_mpirun()) make_room_for_the_last_lines(f.num_vars);
    }
    int run(const minfalse::run_settings& settings, const minfalse::formula& f, minfalse::cpu_clock& clock) override {
        return minfalse::run_mpi_group(settings, f, rank_, ranks_, clock);
    }

private:
    int rank_ = 0;
    int ranks_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    mpi_job job;
    // One output stream: the reader's messages and any other line come
    // from rank 0 only.
    if (job.rank() != 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
    }
    int status = minfalse::solver_main(argc, argv, {}, &job);
    MPI_Finalize();
    return status;
}
