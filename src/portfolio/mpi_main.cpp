// minfalse-mpi: `mpirun -np K minfalse-mpi [OPTIONS] INSTANCE` runs K
// searches of the instance, one per rank (rank r seeded seed + r), each rank
// reading the instance itself; rank 0 writes the output of the group. The
// options are the solver's; -j other than 1 is refused (one rank per core
// instead).
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/cpu_time.h"
#include "driver/options.h"
#include "driver/report.h"
#include "driver/settings.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "portfolio/mpi_group.h"
#include "util/memory.h"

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

}  // namespace

int main(int argc, char** argv) {
    using namespace minfalse;
    MPI_Init(&argc, &argv);
    record_start();
    install_stop_handlers();
    install_out_of_memory_handler();
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    // One output stream: the reader's messages and any other line come
    // from rank 0 only.
    if (rank != 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
    }
    int status = -1;
    run_settings settings;
    std::string message;
    command_line parsed = parse_command_line(argc, argv, settings, message);
    if (parsed == command_line::RUN && settings.jobs != 1) {
        parsed = command_line::ERROR;
        message = "c --jobs: minfalse-mpi runs one search per rank; start one rank per core instead\n";
    }
    if (parsed != command_line::RUN) {
        if (rank == 0) std::fputs(message.c_str(), stdout);
        if (parsed != command_line::ERROR) status = 0;
    } else {
        formula instance;
        int loaded = build_instance(settings.instance, instance);
        if (loaded == 0 && rank == 0) std::printf("c Invalid filename: %s\n", settings.instance);
        if (rank == 0 && loaded > 0) make_room_for_the_last_lines(instance.num_vars);
        int ready = loaded > 0 ? 1 : 0, all_ready = 0;
        MPI_Allreduce(&ready, &all_ready, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        if (all_ready) status = run_mpi_group(settings, instance, rank, ranks);
    }
    std::fflush(stdout);
    restore_stop_handlers();
    MPI_Finalize();
    return status;
}
