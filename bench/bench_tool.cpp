// Measuring aid for bench/run.sh, not shipped:
//   minfalse_bench flips N INSTANCE   one try of the solver, ended after about
//                                     N flips (at the first budget check past
//                                     N), so that unsatisfiable instances give
//                                     a fixed amount of work;
//   minfalse_bench read INSTANCE      reads the instance only and prints the
//                                     CPU seconds the reading took;
//   minfalse_bench group JOBS INSTANCE the solver with JOBS searches at once,
//                                     as `minfalse -j JOBS INSTANCE`.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/cpu_time.h"
#include "driver/driver.h"
#include "driver/protocol.h"
#include "driver/settings.h"
#include "driver/stop.h"
#include "portfolio/portfolio.h"
#include "formula/input.h"
#include "formula/formula.h"
#include "search/search_state.h"

using namespace minfalse;

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "flips") == 0) {
        unsigned long long n = std::strtoull(argv[2], nullptr, 10);
        record_start();
        formula instance;
        if (build_instance(argv[3], instance) != 1) return 1;
        // One try, as the driver runs it, cut at the step cap.
        run_settings settings;
        settings.step_cap = n > 0 ? n - 1 : 0;
        search_state search(instance);
        search.begin_search_run(settings.seed);
        search.init();
        run_protocol protocol(settings, search);
        volatile sig_atomic_t never = 0;
        search.local_search(protocol, never);
        elapsed_cpu_ticks();
        std::printf("c searchSteps = %llu\nc optUnsatClausesCount = %d\nc totalTime = %lf\n",
                    static_cast<unsigned long long>(search.step), search.opt_unsat_clause_count, seconds_at_stop());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        record_start();
        formula instance;
        int loaded = build_instance(argv[2], instance);
        double seconds = elapsed_cpu_seconds();
        if (loaded != 1) return 1;
        std::printf("c read %d variables %d clauses in %.3f CPU seconds\n", instance.num_vars, instance.num_clauses,
                    seconds);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "group") == 0) {
        record_start();
        install_stop_handlers();
        run_settings settings;
        settings.jobs = std::atoi(argv[2]);
        settings.instance = argv[3];
        formula instance;
        if (build_instance(settings.instance, instance) != 1) return 1;
        return run_portfolio(settings, instance);
    }
    std::fprintf(stderr, "usage: %s flips N INSTANCE | read INSTANCE | group JOBS INSTANCE\n", argv[0]);
    return 2;
}
