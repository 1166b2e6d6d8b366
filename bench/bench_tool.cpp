// Measuring aid for bench/run.sh, not shipped:
//   minfalse_bench flips N INSTANCE [OPTION...]
//                                     the solver on INSTANCE with one try,
//                                     ended after about N flips (at the
//                                     first checkpoint past N), so that
//                                     unsatisfiable instances give a fixed
//                                     amount of work; options as the
//                                     solver's (--seed=S, --no-sat, ...);
//   minfalse_bench tries T N INSTANCE [OPTION...]
//                                     the same with up to T tries of about
//                                     N flips each (a try may also end at a
//                                     restart or with a model of the SAT
//                                     solver): a weighted run whose output
//                                     depends on its work alone;
//   minfalse_bench read INSTANCE      reads the instance only and prints the
//                                     CPU seconds the reading took;
//   minfalse_bench group JOBS INSTANCE the solver with JOBS searches at once,
//                                     as `minfalse -j JOBS INSTANCE`;
//   minfalse_bench cores SECONDS INSTANCE
//                                     the core-guided engine alone on a
//                                     weighted instance for at most SECONDS
//                                     CPU seconds: its lower and upper
//                                     bounds, cores and time, one line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "engine/core_engine.h"
#include "engine/load.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "run/clock.h"

using namespace minfalse;

namespace {

int solver(std::string jobs, char* instance, const run_limits& limits, char** options = nullptr, int option_count = 0) {
    std::string name = "minfalse_bench";
    std::vector<char*> argv = {name.data(), jobs.data()};
    for (int i = 0; i < option_count; ++i) argv.push_back(options[i]);
    argv.push_back(instance);
    argv.push_back(nullptr);
    return solver_main(static_cast<int>(argv.size()) - 1, argv.data(), limits) == 0 ? 0 : 1;
}

// The engine on the formula as read (tautologies and weight-0 clauses
// dropped, empty soft clauses a fixed cost, as the search sees it).
int cores(double seconds, const char* instance) {
    cpu_clock clock;
    clock.record_start();
    formula f;
    std::string message;
    if (build_instance(instance, f, &message) != load_status::loaded || !f.formula_weighted) return 1;
    core_engine e;
    load_formula(f, e);
    const double read = clock.elapsed_seconds();
    uint32_t polls = 0;
    e.set_stop([&] { return ++polls % 64 == 0 && clock.elapsed_seconds() >= seconds; });
    core_status status = core_status::budget;
    // The stop is polled inside SAT calls only; the loop also looks between
    // calls that ended on their own.
    while (status == core_status::budget || (status == core_status::interrupted && clock.elapsed_seconds() < seconds))
        status = e.solve(100000);
    const char* names[] = {"optimal", "infeasible", "interrupted", "budget", "improved"};
    size_t in_cores = 0;
    for (const core_engine::core& c : e.cores()) in_cores += c.terms.size();
    std::printf("c cores %s: %s lower %lld upper %lld cores %lld (%zu terms in all) models %lld hardened %lld read %.2f s total %.2f s\n",
                instance, names[static_cast<int>(status)], static_cast<long long>(e.lower_bound()),
                e.best_model().empty() ? -1LL : static_cast<long long>(e.upper_bound()),
                static_cast<long long>(e.stats().cores), in_cores, static_cast<long long>(e.stats().models),
                static_cast<long long>(e.stats().hardened), read, clock.elapsed_seconds());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "flips") == 0) {
        unsigned long long n = std::strtoull(argv[2], nullptr, 10);
        run_limits limits;
        limits.step_cap = n > 0 ? n - 1 : 0;
        limits.max_tries = 1;
        return solver("--jobs=1", argv[3], limits, argv + 4, argc - 4);
    }
    if (argc >= 5 && std::strcmp(argv[1], "tries") == 0) {
        unsigned long long tries = std::strtoull(argv[2], nullptr, 10);
        unsigned long long n = std::strtoull(argv[3], nullptr, 10);
        run_limits limits;
        limits.step_cap = n > 0 ? n - 1 : 0;
        limits.max_tries = tries > 0 ? tries : 1;
        return solver("--jobs=1", argv[4], limits, argv + 5, argc - 5);
    }
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        cpu_clock clock;
        clock.record_start();
        formula f;
        std::string message;
        bool loaded = build_instance(argv[2], f, &message) == load_status::loaded;
        double seconds = clock.elapsed_seconds();
        if (!loaded) return 1;
        std::printf("c read %d variables %d clauses in %.3f CPU seconds\n", f.num_vars, f.num_clauses, seconds);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "group") == 0) return solver(std::string("--jobs=") + argv[2], argv[3], {});
    if (argc == 4 && std::strcmp(argv[1], "cores") == 0) return cores(std::strtod(argv[2], nullptr), argv[3]);
    std::fprintf(stderr, "usage: %s flips N INSTANCE [OPTION...] | tries T N INSTANCE [OPTION...] | read INSTANCE | group JOBS INSTANCE | cores SECONDS INSTANCE\n",
                 argv[0]);
    return 2;
}
