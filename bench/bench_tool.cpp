// Measuring aid for bench/run.sh, not shipped:
//   minfalse_bench flips N INSTANCE   the solver on INSTANCE with one try,
//                                     ended after about N flips (at the
//                                     first checkpoint past N), so that
//                                     unsatisfiable instances give a fixed
//                                     amount of work;
//   minfalse_bench read INSTANCE      reads the instance only and prints the
//                                     CPU seconds the reading took;
//   minfalse_bench group JOBS INSTANCE the solver with JOBS searches at once,
//                                     as `minfalse -j JOBS INSTANCE`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "formula/formula.h"
#include "formula/input.h"
#include "run/clock.h"

using namespace minfalse;

namespace {

int solver(std::string jobs, char* instance, const run_limits& limits) {
    std::string name = "minfalse_bench";
    char* argv[] = {name.data(), jobs.data(), instance, nullptr};
    return solver_main(3, argv, limits) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "flips") == 0) {
        unsigned long long n = std::strtoull(argv[2], nullptr, 10);
        run_limits limits;
        limits.step_cap = n > 0 ? n - 1 : 0;
        limits.max_tries = 1;
        return solver("--jobs=1", argv[3], limits);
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
    std::fprintf(stderr, "usage: %s flips N INSTANCE | read INSTANCE | group JOBS INSTANCE\n", argv[0]);
    return 2;
}
