#include "driver/driver.h"

#include <cstdio>

#include "driver/cpu_time.h"
#include "driver/report.h"
#include "formula/formula.h"
#include "formula/memory.h"
#include "search/rng.h"
#include "search/search.h"
#include "search/search_state.h"

unsigned long long tries = 0;

namespace {

void run_tries() {
    tries = 1;
    for (;;) {
        init();
        local_search();
        if (search_is_final()) break;
        if (elapsed_whole_cpu_seconds() >= CUTOFF_TIME) break;
        if (++tries == MAX_TRIES) break;
    }
}

}  // namespace

int solver_main(int argc, char** argv) {
    record_start();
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
    reset_search_process_state();

    run_tries();

    elapsed_cpu_ticks();  // the final measurement, into stop
    print_final_report(argv[1], verify_sol(), tries);
    free_search_state();
    free_memory();
    return 0;
}
