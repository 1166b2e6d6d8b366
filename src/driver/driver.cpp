#include "driver/driver.h"

#include <cstdio>
#include <string>

#include "driver/cpu_time.h"
#include "driver/options.h"
#include "driver/protocol.h"
#include "driver/report.h"
#include "driver/settings.h"
#include "driver/stop.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "portfolio/portfolio.h"
#include "search/search_state.h"
#include "util/memory.h"

namespace minfalse {

namespace {

// Tries until one ends on a final state, the budget is spent, a stop is
// asked for, or the tries cap. A try returns early only at the step cap.
// Returns the number of tries.
unsigned long long run_tries(const run_settings& settings, run_protocol& protocol, search_state& search) {
    unsigned long long tries = 1;
    for (;;) {
        search.init();
        protocol.start_try();
        allow_graceful_stop();  // local_search records a best before anything else
        search.local_search(protocol, stop_signal);
        if (search.search_is_final()) break;
        if (elapsed_whole_cpu_seconds() >= settings.cpu_limit || stop_requested()) break;
        if (++tries == MAX_TRIES) break;
    }
    return tries;
}

int run_solver(int argc, char** argv, uint64_t step_cap) {
    install_out_of_memory_handler();
    run_settings settings;
    std::string message;
    switch (parse_command_line(argc, argv, settings, message)) {
        case command_line::RUN:
            break;
        case command_line::HELP:
        case command_line::VERSION:
            std::fputs(message.c_str(), stdout);
            std::fflush(stdout);
            return 0;
        case command_line::ERROR:
            std::fputs(message.c_str(), stdout);
            std::fflush(stdout);
            return -1;
    }
    settings.step_cap = step_cap;

    formula instance;
    int loaded = build_instance(settings.instance, instance);
    if (loaded == 0) {
        std::printf("c Invalid filename: %s\n", settings.instance);
        std::fflush(stdout);
        return -1;
    }
    if (loaded < 0) return -1;

    if (instance.formula_weighted && instance.empty_hard_clause) {
        // No assignment can satisfy an empty hard clause: nothing to search.
        elapsed_cpu_ticks();
        run_stats stats;
        stats.total_time = seconds_at_stop();
        print_weighted_final_report(instance, WEIGHTED_UNSATISFIABLE, nullptr, settings.instance, settings.seed, -1, stats);
        return 0;
    }
    if (settings.jobs != 1) return run_portfolio(settings, instance);

    search_state search(instance);
    running_flips = &search.step;
    search.begin_search_run(settings.seed);
    run_protocol protocol(settings, search);
    unsigned long long tries = run_tries(settings, protocol, search);
    // Stopped by a signal, or a budget the user chose: the caller takes the
    // last v line as the answer, so it must hold the best assignment. (The
    // default budget ends as it always has: its print point comes 56 s
    // before its end.)
    if (stop_requested() || settings.cpu_limit != DEFAULT_CPU_LIMIT) protocol.write_best_if_not_out();

    elapsed_cpu_ticks();  // the final measurement, into stop
    run_stats stats;
    stats.tries = tries;
    stats.steps = search.step;
    stats.best_cost = protocol.best_cost();
    stats.best_time = protocol.best_time();
    stats.total_time = seconds_at_stop();
    if (instance.formula_weighted)
        report_weighted_answer(instance, protocol.has_best() ? search.best_assignment() : nullptr, settings.instance,
                               settings.seed, stats);
    else
        print_final_report(settings.instance, settings.seed,
                           verify_sol(instance, search.best_assignment(), search.opt_unsat_clause_count), stats);
    running_flips = nullptr;
    return 0;
}

}  // namespace

int solver_main(int argc, char** argv, uint64_t step_cap) {
    record_start();
    install_stop_handlers();
    int status = run_solver(argc, argv, step_cap);
    restore_stop_handlers();
    return status;
}

}  // namespace minfalse
