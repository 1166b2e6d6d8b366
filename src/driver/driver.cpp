#include "driver/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/options.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "portfolio/portfolio.h"
#include "portfolio/single.h"
#include "run/memory_budget.h"
#include "run/report.h"
#include "run/stop.h"
#include "util/memory.h"

namespace minfalse {

namespace {

int run_solver(int argc, char** argv, const run_limits& limits, rank_job* job, cpu_clock& clock) {
    install_out_of_memory_handler();
    run_settings settings;
    std::string message;
    command_line parsed = parse_command_line(argc, argv, settings, message);
    const bool standard_input = parsed == command_line::RUN && std::strcmp(settings.instance, STANDARD_INPUT_NAME) == 0;
    if (parsed == command_line::RUN && job != nullptr && settings.jobs != 1) {
        parsed = command_line::ERROR;
        message = "c --jobs: minfalse-mpi runs one search per rank; start one rank per core instead\n";
    } else if (standard_input && job != nullptr) {
        // Every rank reads the instance, and only rank 0 has the standard
        // input (mpirun forwards it there alone).
        parsed = command_line::ERROR;
        message = "c minfalse-mpi cannot read the instance from standard input (every rank reads it): give its path\n";
    }
    switch (parsed) {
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
    settings.step_cap = limits.step_cap;
    settings.max_tries = limits.max_tries;
    bool shared_budget = false;
    settings.memory_budget = memory_budget_bytes(settings.memory_limit_given, settings.memory_limit_mb,
                                                 &settings.memory_budget_address_space, &shared_budget);
    // A cgroup's limit is the whole group's: each search keeps to its share.
    if (shared_budget && job == nullptr) settings.memory_budget /= static_cast<uint64_t>(searches_for_jobs(settings.jobs));
    uint64_t reserve = static_cast<uint64_t>(settings.tune.memory_reserve) << 20;
    if (settings.memory_budget != 0) reserve = std::min(reserve, settings.memory_budget / 16);
    hold_memory_reserve(static_cast<size_t>(reserve));
    record_memory_at_start();

    formula instance;
    // Memory gone while the instance is read: a weighted one ends as a run
    // with no answer does; a CNF one with the message alone.
    last_words_scope reading(
        [](void* f) {
            if (!static_cast<formula*>(f)->formula_weighted) return -1;
            // Nothing went to standard output yet: stdio may not have its
            // buffer, and could not have one now.
            static const char WORDS[] = "c out of memory\ns UNKNOWN\n";
            ssize_t written = write(1, WORDS, sizeof WORDS - 1);
            (void)written;  // nothing more can be done about a failed write here
            return 0;
        },
        &instance);
    std::string load_message;
    load_status load = standard_input ? build_instance_from_standard_input(instance, &load_message)
                                      : build_instance(settings.instance, instance, &load_message);
    bool loaded = load == load_status::loaded;
    if (!loaded && (job == nullptr || job->rank() == 0)) {
        std::printf("%s\n", load_message.c_str());
        std::fflush(stdout);
    }
    // Every rank of a job reads the instance; they go on only together.
    bool ready = job != nullptr ? job->all_loaded(loaded) : loaded;
    if (!ready) return -1;

    int status = 0;
    if (instance.formula_weighted && instance.empty_hard_clause) {
        // No assignment can satisfy an empty hard clause: nothing to search.
        clock.elapsed_ticks();
        run_stats stats;
        stats.total_time = clock.seconds_at_last();
        print_weighted_final_report(instance, WEIGHTED_UNSATISFIABLE, nullptr, settings.instance, settings.seed, -1,
                                    stats);
    } else if (job != nullptr) {
        if (job->rank() == 0) job->before_output(instance);
        status = job->run(settings, instance, clock);
    } else if (settings.jobs != 1) {
        status = run_portfolio(settings, instance, clock);
    } else {
        status = run_single(settings, instance, clock);
    }
    return status;
}

}  // namespace

int solver_main(int argc, char** argv, const run_limits& limits, rank_job* job) {
    cpu_clock clock;
    clock.record_start();
    install_stop_handlers();
    int status = run_solver(argc, argv, limits, job, clock);
    // Flushed while the stop handlers are still installed, so a stop signal during this last write
    // still meets them.
    std::fflush(stdout);
    restore_stop_handlers();
    return status;
}

}  // namespace minfalse
