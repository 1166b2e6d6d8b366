// The C interface (include/minfalse/ipamir.h) over incremental_solver. No
// exception leaves it: running out of memory fails the call instead.
#include "minfalse/ipamir.h"

#include <new>
#include <string>
#include <vector>

#include "library/incremental.h"
#include "run/tunables.h"

namespace minfalse {
namespace {

// As IPAMIR's solves, a handle's run until proved or terminated: no CPU
// limit unless minfalse_set_limits gives one.
solve_limits ipamir_limits() {
    solve_limits limits;
    // solve_limits starts at DEFAULT_SOLVE_SECONDS, 10 seconds of CPU time; 0 is the value that
    // means no limit.
    limits.cpu_seconds = 0;
    return limits;
}

// What the caller's opaque pointer points to, from ipamir_init to ipamir_release. It carries the
// open clause, the limits and the callbacks from call to call, and two grades of failure: error
// alone lets the caller go on, while broken makes every later ipamir_solve return SOLVE_ERROR, and
// nothing here resets it.
struct ipamir_handle {
    incremental_solver solver;
    solve_limits limits = ipamir_limits();
    std::vector<int32_t> clause;  // the hard clause being built
    std::string error;            // of the last failed call
    bool broken = false;          // a call was refused: the formula is not the caller's
    void* terminate_state = nullptr;
    int (*terminate)(void*) = nullptr;
    void* improved_state = nullptr;
    int (*improved)(void*, uint64_t, double) = nullptr;

    void refuse(std::string why) {
        error = std::move(why);
        broken = true;
    }
    // Runs a call's work, which returns what is wrong (empty: nothing); a
    // refusal, or running out of memory, is recorded under the call's name.
    // True when the call was taken.
    template <class Work>
    bool take(const char* call, Work work) {
        try {
            std::string bad = work();
            if (bad.empty()) return true;
            refuse(std::string(call) + ": " + bad);
        } catch (const std::bad_alloc&) {
            refuse(std::string(call) + ": out of memory");
        }
        return false;
    }
};

ipamir_handle* handle(void* solver) { return static_cast<ipamir_handle*>(solver); }

}  // namespace
}  // namespace minfalse

using minfalse::handle;
using minfalse::ipamir_handle;

extern "C" {

const char* ipamir_signature(void) { return "minfalse " MINFALSE_VERSION; }

void* ipamir_init(void) { return new (std::nothrow) ipamir_handle(); }

void ipamir_release(void* solver) { delete handle(solver); }  // deleting null does nothing

// Literals come one per call and 0 closes the clause: the calls 1, -2, 0 push 1, push -2, then
// hand {1, -2} to the solver. A 0 with nothing before it hands over an empty clause.
void ipamir_add_hard(void* solver, int32_t lit_or_zero) {
    if (solver == nullptr) return;
    ipamir_handle* h = handle(solver);
    h->take("ipamir_add_hard", [h, lit_or_zero] {
        if (lit_or_zero != 0) {
            h->clause.push_back(lit_or_zero);
            return std::string();
        }
        std::string bad = h->solver.add_hard(h->clause);
        // Emptied whether or not the solver took the clause, since ipamir_solve reads leftover
        // literals as an unclosed clause.
        h->clause.clear();
        return bad;
    });
}

void ipamir_add_soft_lit(void* solver, int32_t lit, uint64_t weight) {
    if (solver == nullptr) return;
    ipamir_handle* h = handle(solver);
    h->take("ipamir_add_soft_lit", [h, lit, weight] { return h->solver.add_soft_lit(lit, weight); });
}

void ipamir_assume(void* solver, int32_t lit) {
    if (solver == nullptr) return;
    ipamir_handle* h = handle(solver);
    h->take("ipamir_assume", [h, lit] { return h->solver.assume(lit); });
}

int32_t ipamir_solve(void* solver) {
    if (solver == nullptr) return minfalse::SOLVE_ERROR;
    ipamir_handle* h = handle(solver);
    if (h->broken) return minfalse::SOLVE_ERROR;
    // Unlike a refusal through take, this leaves broken unset: once a 0 has closed the clause, the
    // same handle can solve.
    if (!h->clause.empty()) {
        h->error = "ipamir_solve: a hard clause is not closed by 0";
        return minfalse::SOLVE_ERROR;
    }
    try {
        minfalse::stop_poll stop;
        // Without a callback, stop stays empty. The lambda holds the raw handle, so a callback
        // must not release it during the solve.
        if (h->terminate != nullptr) stop = [h] { return h->terminate(h->terminate_state) != 0; };
        minfalse::improvement_callback improved;
        if (h->improved != nullptr)
            improved = [h](int64_t cost, double seconds) {
                return h->improved(h->improved_state, static_cast<uint64_t>(cost), seconds) != 0;
            };
        minfalse::solve_outcome out = h->solver.solve(h->limits, stop, improved);
        // A solve that ends without an error clears any earlier message; one that ends in
        // SOLVE_ERROR leaves the handle usable, as broken is not set.
        h->error = out.status == minfalse::SOLVE_ERROR ? "ipamir_solve: " + out.error : std::string();
        return out.status;
    } catch (const std::bad_alloc&) {
        h->error = "ipamir_solve: out of memory";
        return minfalse::SOLVE_ERROR;
    }
}

uint64_t ipamir_val_obj(void* solver) {
    if (solver == nullptr) return UINT64_MAX;
    int64_t cost = handle(solver)->solver.cost();
    return cost < 0 ? UINT64_MAX : static_cast<uint64_t>(cost);
}

int32_t ipamir_val_lit(void* solver, int32_t lit) { return solver == nullptr ? 0 : handle(solver)->solver.value(lit); }

// The handle stores state without owning it, so it must stay valid for later solves. A null
// terminate removes the callback.
void ipamir_set_terminate(void* solver, void* state, int (*terminate)(void* state)) {
    if (solver == nullptr) return;
    ipamir_handle* h = handle(solver);
    h->terminate_state = state;
    h->terminate = terminate;
}

// The values go into a copy, which replaces the handle's limits once check_limits accepts it.
// Seconds of -1 or NaN keep the old limits but still mark the handle broken through take, so later
// solves fail. 0 seconds or 0 flips mean no limit.
int32_t minfalse_set_limits(void* solver, uint32_t seed, double cpu_seconds, uint64_t flips) {
    if (solver == nullptr) return minfalse::SOLVE_ERROR;
    ipamir_handle* h = handle(solver);
    minfalse::solve_limits limits = h->limits;
    limits.seed = seed;
    limits.cpu_seconds = cpu_seconds;
    limits.flips = flips;
    if (!h->take("minfalse_set_limits", [&limits] { return minfalse::check_limits(limits); }))
        return minfalse::SOLVE_ERROR;
    h->limits = limits;
    return 0;
}

int32_t minfalse_set_tunable(void* solver, const char* name, int64_t value) {
    if (solver == nullptr) return minfalse::SOLVE_ERROR;
    ipamir_handle* h = handle(solver);
    const bool taken = h->take("minfalse_set_tunable", [h, name, value] {
        return name == nullptr ? std::string("no name") : minfalse::set_tunable(h->limits.tune, name, value);
    });
    return taken ? 0 : minfalse::SOLVE_ERROR;
}

// The pointer leads into the handle's own string: it holds until a later call changes error or the
// handle is released, so copy the text to keep it longer.
const char* minfalse_error(void* solver) { return solver == nullptr ? "no solver (a null handle)" : handle(solver)->error.c_str(); }

void minfalse_set_improvement_callback(void* solver, void* state, int (*improved)(void*, uint64_t, double)) {
    if (solver == nullptr) return;
    ipamir_handle* h = handle(solver);
    h->improved_state = state;
    h->improved = improved;
}

}  // extern "C"
