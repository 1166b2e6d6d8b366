/*
 * Prints the result lines, closing blocks and progress lines. For a weighted run,
 * report_weighted_answer() recounts the cost and picks the status, print_weighted_final_report()
 * lays out the block, and print_weighted_assignment() writes the values. Assignments pass through
 * line_out into stdio's buffer, so an fflush follows to get them out. print_sat_figures() does not
 * flush and leaves its line to a later one.
 */
#include "run/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/check.h"
#include "formula/formula.h"
#include "util/memory.h"

namespace minfalse {

void print_cost_line(int64_t cost) {
    std::printf("o %lld\n", static_cast<long long>(cost));
    std::fflush(stdout);
}

// Enough up to variable 99999999. Three variables get 2 + 30 = 32 bytes, though their longest line
// takes 11.
size_t v_line_capacity(int vars) {
    // "v", then per variable a blank, a sign and at most 8 digits, then "\n".
    return 2 + (vars > 0 ? static_cast<size_t>(vars) * 10 : 0);
}

size_t format_v_line(const int* values, int vars, char* out) {
    char* p = out;
    *p++ = 'v';
    for (int v = 1; v <= vars; ++v) {
        *p++ = ' ';
        if (values[v] == 0) *p++ = '-';
        char digits[12];
        int n = 0;
        // Digits come out lowest first: 120 is stored as 0, 2, 1 and then copied out backwards.
        for (unsigned x = static_cast<unsigned>(v); x != 0; x /= 10) digits[n++] = static_cast<char>('0' + x % 10);
        while (n > 0) *p++ = digits[--n];
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

namespace {

// The v lines go out through a buffer of fixed size, so that writing the
// answer never needs memory: it may be the last thing a run does when
// memory is gone.
class line_out {
public:
    void put(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    // Room for n more bytes at once (n at most a few dozen).
    char* room(size_t n) {
        // Flushing beforehand keeps the n bytes in one piece. They count as used only after
        // advance(), so a caller may ask for more than it writes.
        if (used_ + n > sizeof buffer_) flush();
        return buffer_ + used_;
    }
    void advance(size_t n) { used_ += n; }
    // Hands the bytes to stdio, no further. No destructor does this, so a caller must end with it
    // or lose what is still in the buffer.
    void flush() {
        std::fwrite(buffer_, 1, used_, stdout);
        used_ = 0;
    }

private:
    char buffer_[1 << 14];
    size_t used_ = 0;
};

}  // namespace

void print_assignment(const int* values, int vars) {
    line_out out;
    out.put('v');
    for (int v = 1; v <= vars; ++v) {
        // Twelve bytes hold a blank, a sign and the ten digits of the largest int.
        char* p = out.room(12);
        char* start = p;
        *p++ = ' ';
        if (values[v] == 0) *p++ = '-';
        char digits[12];
        int n = 0;
        for (unsigned x = static_cast<unsigned>(v); x != 0; x /= 10) digits[n++] = static_cast<char>('0' + x % 10);
        while (n > 0) *p++ = digits[--n];
        out.advance(static_cast<size_t>(p - start));
    }
    out.put('\n');
    out.flush();
    std::fflush(stdout);
}

// Counts over the clauses again, so the result does not rest on the cost the search kept.
bool verify_sol(const formula& f, const int* assignment, int64_t recorded_cost) {
    return count_falsified(f, assignment) == recorded_cost;
}

void print_final_report(const char* instance, uint32_t seed, bool verified, const run_stats& stats, bool optimum) {
    std::printf(optimum ? "s OPTIMUM FOUND\n" : "s UNKNOWN\n");
    std::printf("c instance = %s\n", instance);
    std::printf("c seed = %u\n", seed);
    if (verified) {
        std::printf("c verifying successful!\n");
        std::printf("c tries = %llu\n", static_cast<unsigned long long>(stats.tries));
        std::printf("c searchSteps = %llu\n", static_cast<unsigned long long>(stats.steps));
        std::printf("c optUnsatClausesCount = %lld\n", static_cast<long long>(stats.best_cost));
        if (stats.lower_bound >= 0) std::printf("c lower bound = %lld\n", static_cast<long long>(stats.lower_bound));
        std::printf("c optTime = %lf\n", stats.best_time);
        std::printf("c totalTime = %lf\n", stats.total_time);
    } else {
        std::printf("c failure\n");
    }
    std::fflush(stdout);
}

void print_progress(const progress_figures& f) {
    std::printf("c progress: cpu = %.1f s, flips = %llu, flips/s = %.0f, cost = %lld, best = ", f.cpu_seconds,
                static_cast<unsigned long long>(f.flips), f.flips_per_second, static_cast<long long>(f.cost));
    if (f.best_cost >= 0)
        std::printf("%lld", static_cast<long long>(f.best_cost));
    else
        std::printf("none");
    if (f.weighted) std::printf(", falsified hard = %d", f.hard_falsified);
    if (f.lower_bound >= 0) std::printf(", lower bound = %lld", static_cast<long long>(f.lower_bound));
    std::printf("\n");
    std::fflush(stdout);
}

void print_sat_progress(const sat_progress_figures& f) {
    std::printf("c progress: cpu = %.1f s, SAT solver for %.1f s, ", f.cpu_seconds, f.turn_seconds);
    // A negative bound is tested first, so cores matters only when there is a best cost to name.
    if (f.bound < 0)
        std::printf("looking for any assignment satisfying the hard clauses");
    else if (f.cores)
        std::printf("cores against a best of %lld", static_cast<long long>(f.bound));
    else
        std::printf("looking for a cost below %lld", static_cast<long long>(f.bound));
    if (f.lower_bound >= 0) std::printf(", lower bound = %lld", static_cast<long long>(f.lower_bound));
    std::printf("\n");
    std::fflush(stdout);
}

void sat_figures::rise(int64_t bound, double at) {
    ++rises;
    lower_bound = bound;
    // With 8 points held, the ninth rise drops the fifth point, moves the sixth to eighth down one
    // place and takes the last place itself. rises still counts the dropped ones.
    if (history_points == SAT_HISTORY) {
        // The first half stays; the second half slides.
        for (int i = SAT_HISTORY / 2; i + 1 < SAT_HISTORY; ++i) history[i] = history[i + 1];
        --history_points;
    }
    history[history_points++] = {bound, at};
}

void print_sat_figures(int search, const sat_figures& f, double total_seconds) {
    if (f.role < 0) return;
    if (search < 0)
        std::printf("c sat: ");
    else
        std::printf("c search %d sat: ", search + 1);
    // switched goes before role, because role keeps the first role even after the change.
    std::printf("role = %s, turns = %llu, models = %llu",
                f.switched ? "cores then below best" : f.role == 0 ? "cores" : "below best",
                static_cast<unsigned long long>(f.turns), static_cast<unsigned long long>(f.models));
    // Since role stays at the first one, a search that began with cores and then switched still
    // shows how many it found.
    if (f.role == 0) std::printf(", cores = %llu", static_cast<unsigned long long>(f.cores));
    std::printf(", polls = %llu", static_cast<unsigned long long>(f.work));
    std::printf(", cpu = %.2f s of %.2f s", f.seconds, total_seconds);
    if (f.history_points > 0) {
        std::printf(", lower bound:");
        for (int i = 0; i < f.history_points; ++i) {
            // Up to eight rises are all kept. From the ninth on, points are missing between the
            // fourth and fifth ones held, and the dots mark that gap.
            if (i == SAT_HISTORY / 2 && f.rises > static_cast<uint64_t>(SAT_HISTORY)) std::printf(" ...,");
            std::printf(" %lld at %.2f s%s", static_cast<long long>(f.history[i].bound), f.history[i].seconds,
                        i + 1 < f.history_points ? "," : "");
        }
        std::printf(" (%llu rises)", static_cast<unsigned long long>(f.rises));
    }
    std::printf("\n");
}

const char* weighted_status_line(weighted_status status) {
    // An unknown status leaves the switch and gets the line after it, as would a value outside the
    // enumeration, so the result is never null.
    switch (status) {
        case WEIGHTED_OPTIMUM:
            return "s OPTIMUM FOUND";
        case WEIGHTED_SATISFIABLE:
            return "s SATISFIABLE";
        case WEIGHTED_UNSATISFIABLE:
            return "s UNSATISFIABLE";
        case WEIGHTED_UNKNOWN:
            break;
    }
    return "s UNKNOWN";
}

// The values are one character each with no separator, so a variable is found by its position:
// values 1, 0, 1 print as "v 101".
void print_weighted_assignment(const int* values, int vars) {
    line_out out;
    out.put('v');
    out.put(' ');
    for (int v = 1; v <= vars; ++v) out.put(values[v] != 0 ? '1' : '0');
    out.put('\n');
    out.flush();
    std::fflush(stdout);
}

void print_weighted_final_report(const formula& f, weighted_status status, const int* values, const char* instance, uint32_t seed,
                                 int verified, const run_stats& stats) {
    std::printf("%s\n", weighted_status_line(status));
    // Flushed before the values, so the status is already out while a long v line is being
    // written.
    std::fflush(stdout);
    if (values != nullptr) print_weighted_assignment(values, f.num_vars);
    std::printf("c instance = %s\n", instance);
    std::printf("c seed = %u\n", seed);
    // Three cases: 0 prints the failure line in place of the statistics, 1 prints the success line
    // and the statistics, and -1 prints the statistics alone.
    if (verified == 0) {
        std::printf("c failure\n");
    } else {
        if (verified == 1) std::printf("c verifying successful!\n");
        std::printf("c tries = %llu\n", static_cast<unsigned long long>(stats.tries));
        std::printf("c searchSteps = %llu\n", static_cast<unsigned long long>(stats.steps));
        // Without an assignment there is no cost to show, so best_cost is left out, while a proved
        // lower bound can still appear.
        if (values != nullptr) std::printf("c optCost = %lld\n", static_cast<long long>(stats.best_cost));
        if (stats.lower_bound >= 0) std::printf("c lower bound = %lld\n", static_cast<long long>(stats.lower_bound));
        std::printf("c optTime = %lf\n", stats.best_time);
        std::printf("c totalTime = %lf\n", stats.total_time);
    }
    std::fflush(stdout);
}

void report_weighted_answer(const formula& f, const int* values, const char* instance, uint32_t seed, const run_stats& stats,
                            weighted_proof proof) {
    // With no assignment only a proof of infeasibility changes the status; any other proof value
    // gives UNKNOWN. The -1 says that nothing was recounted.
    if (values == nullptr) {
        weighted_status status = proof == weighted_proof::infeasible ? WEIGHTED_UNSATISFIABLE : WEIGHTED_UNKNOWN;
        print_weighted_final_report(f, status, nullptr, instance, seed, -1, stats);
        return;
    }
    int64_t hard_falsified = 0;
    int64_t cost = weighted_cost(f, values, &hard_falsified);
    // Both must hold: no hard clause falsified, and a recounted cost equal to the recorded one. A
    // recount of 7 against a record of 6 gives 0, even with every hard clause satisfied.
    int verified = hard_falsified == 0 && cost == stats.best_cost ? 1 : 0;
    // With fixed_soft_cost at 3 and a best cost of 7 that the recount confirms, the status is
    // OPTIMUM FOUND given a proof of the optimum and SATISFIABLE without one.
    bool optimal = stats.best_cost == f.fixed_soft_cost || (proof == weighted_proof::optimum && verified == 1);
    weighted_status status = optimal ? WEIGHTED_OPTIMUM : WEIGHTED_SATISFIABLE;
    print_weighted_final_report(f, status, values, instance, seed, verified, stats);
}

}  // namespace minfalse
