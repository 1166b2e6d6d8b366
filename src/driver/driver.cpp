#include "driver/driver.h"
#include "formula/input.h"

#include <cstdio>

#include "driver/cpu_time.h"
#include "driver/report.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "util/memory.h"
#include "search/rng.h"
#include "search/search.h"
#include "search/search_state.h"

namespace minfalse {

unsigned long long tries = 0;

namespace {

void run_tries() {
    tries = 1;
    for (;;) {
        init();
        allow_graceful_stop();  // local_search records a best before anything else
        local_search();
        if (search_is_final()) break;
        if (elapsed_whole_cpu_seconds() >= CUTOFF_TIME || stop_requested()) break;
        if (++tries == MAX_TRIES) break;
    }
}

int run_solver(int argc, char** argv) {
    install_out_of_memory_handler();
    if (argc != 2) {
        std::printf("c Usage: %s <instance>\n", argv[0]);
        std::fflush(stdout);
        return -1;
    }
    int loaded = build_instance(argv[1]);
    if (loaded == 0) {
        std::printf("c Invalid filename: %s\n", argv[1]);
        std::fflush(stdout);
        return -1;
    }
    if (loaded < 0) return -1;

    rng_seed(SEED);
    is_opt_unsat_clause_first_assigned = 1;
    opt_unsat_clause_count = 0;
    opt_time = 0.0;
    step = 0;
    written_best_cost = -1;
    reset_search_process_state();

    run_tries();
    // Stopped by a signal: the caller takes the last v line as the answer,
    // so it must hold the best assignment, as at the end of the budget's
    // second phase.
    if (stop_requested() && written_best_cost != opt_unsat_clause_count) print_solution();

    elapsed_cpu_ticks();  // the final measurement, into stop
    print_final_report(argv[1], verify_sol(), tries);
    free_search_state();
    free_memory();
    return 0;
}

}  // namespace

int solver_main(int argc, char** argv) {
    record_start();
    install_stop_handlers();
    int status = run_solver(argc, argv);
    restore_stop_handlers();
    return status;
}

}  // namespace minfalse
