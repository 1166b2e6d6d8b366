#include "driver/driver.h"

#include <cstdio>

#include "driver/cpu_time.h"
#include "driver/protocol.h"
#include "driver/report.h"
#include "driver/settings.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "portfolio/portfolio.h"
#include "search/rng.h"
#include "search/search.h"
#include "search/search_state.h"
#include "util/memory.h"

namespace minfalse {

unsigned long long tries = 0;
uint64_t step_cap = STEP_CAP;

namespace {

// Tries until one ends on a final state, the budget is spent, a stop is
// asked for, or the tries cap. A try returns early only at the step cap.
void run_tries(const run_settings& settings, run_protocol& protocol) {
    tries = 1;
    for (;;) {
        init();
        protocol.start_try();
        allow_graceful_stop();  // local_search records a best before anything else
        local_search(protocol, stop_signal);
        if (search_is_final()) break;
        if (elapsed_whole_cpu_seconds() >= settings.cpu_limit || stop_requested()) break;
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
    run_settings settings;
    settings.instance = argv[1];
    settings.step_cap = step_cap;

    int loaded = build_instance(settings.instance);
    if (loaded == 0) {
        std::printf("c Invalid filename: %s\n", settings.instance);
        std::fflush(stdout);
        return -1;
    }
    if (loaded < 0) return -1;
    if (settings.jobs != 1) return run_portfolio(settings);

    rng_seed(settings.seed);
    begin_search_run();
    run_protocol protocol(settings);
    run_tries(settings, protocol);
    if (stop_requested()) protocol.write_best_if_not_out();

    elapsed_cpu_ticks();  // the final measurement, into stop
    run_stats stats;
    stats.tries = tries;
    stats.steps = step;
    stats.best_cost = opt_unsat_clause_count;
    stats.best_time = protocol.best_time();
    stats.total_time = seconds_at_stop();
    print_final_report(settings.instance, settings.seed, verify_sol(best_assignment(), opt_unsat_clause_count), stats);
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
