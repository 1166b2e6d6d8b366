/*
 * minfalse through IPAMIR, the incremental MaxSAT interface.
 *
 * A solver handle holds hard clauses, soft literals and assumptions; each
 * solve searches for an assignment that satisfies every hard clause (and
 * the assumptions) at the least cost: the total weight of the soft literals
 * it makes true. A soft clause C of weight w is added as the hard clause
 * C or b, for a fresh variable b, and the soft literal b of weight w.
 *
 * Handles are independent: several may live in one process and be solved
 * from different threads at once. One handle is used by one thread at a
 * time. A null handle is refused by every call: solves and the limits
 * return 40, ipamir_val_obj UINT64_MAX, ipamir_val_lit 0; the others do
 * nothing.
 *
 * The states of the reference header: INPUT after ipamir_init and after
 * any add or assume; SAT, OPTIMAL or UNSAT after a solve that returned 10,
 * 30 or 20 (0 or 40 leave INPUT). Every call may be made in every state:
 * adding clauses, soft literals or assumptions after a solve goes back to
 * INPUT, keeping what the solver learnt (below); ipamir_val_obj and
 * ipamir_val_lit read the last solve's answer in SAT and OPTIMAL, and say
 * "none" (UINT64_MAX, 0) in the others. The return codes are the
 * reference's: 10 feasible but not proved optimal, 20 infeasible, 30
 * optimal, 0 interrupted without an assignment; 40 is this library's for
 * bad use.
 *
 * What a handle keeps between solves: its clauses, soft literals and
 * weights, its best assignment (the next solve starts its search there),
 * and the engine that proves optima (a SAT solver with what it learnt, the
 * cores found and the lower bound while they hold). Adding hard clauses,
 * new soft literals or heavier weights keeps all of it; a lighter weight
 * or a withdrawn soft literal keeps the SAT solver and what it learnt, and
 * of the lower bound what still holds; assumptions are the engine's for
 * one solve. A solve gives the engine a first slice alone (0.1 s), where
 * a question close to the last one is usually answered, before the local
 * search's formula is made.
 *
 * Build:  cc app.c $(pkg-config --cflags --libs minfalse)
 * (static: pkg-config --static --cflags --libs minfalse, and -static).
 */
#ifndef MINFALSE_IPAMIR_H
#define MINFALSE_IPAMIR_H

#include <stdint.h>

#if defined(__GNUC__)
#define MINFALSE_API __attribute__((visibility("default")))
#else
#define MINFALSE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The name and version of the solver. */
MINFALSE_API const char* ipamir_signature(void);

/* A new solver with no clauses; null when out of memory. */
MINFALSE_API void* ipamir_init(void);

/* Releases the solver and everything it holds. */
MINFALSE_API void ipamir_release(void* solver);

/* Adds a literal to the hard clause being built, or with 0 closes it.
 * Clauses stay for every later solve. */
MINFALSE_API void ipamir_add_hard(void* solver, int32_t lit_or_zero);

/* Declares lit a soft literal: an assignment that makes lit true pays
 * weight. Declaring the same literal again replaces its weight; weight 0
 * withdraws it. */
MINFALSE_API void ipamir_add_soft_lit(void* solver, int32_t lit, uint64_t weight);

/* Assumes lit true for the next solve only. */
MINFALSE_API void ipamir_assume(void* solver, int32_t lit);

/* Solves, then drops the assumptions. Returns
 *   0  interrupted (terminate callback or budget) with no assignment that
 *      satisfies the hard clauses;
 *  10  an assignment satisfying the hard clauses, not proved optimal;
 *  20  proved: the hard clauses with the assumptions have no solution;
 *  30  an assignment proved optimal;
 *  40  error: bad use (minfalse_error tells which). A literal 0 or
 *      INT32_MIN, a variable beyond 10000009, a weight beyond 2^63 - 1,
 *      or a CPU limit that is negative, NaN or infinite refuses the call
 *      and makes every later solve of the handle return 40; a hard clause
 *      not closed by 0 and soft weights that add up to 2^63 or more fail
 *      that solve only.
 * As IPAMIR callers expect, a solve runs until it proves its answer or is
 * terminated: a solve that cannot prove (a formula too hard) runs for ever
 * without a terminate callback, unless the non-standard
 * minfalse_set_limits gives it a budget of CPU time or flips. */
MINFALSE_API int32_t ipamir_solve(void* solver);

/* The cost of the best assignment of the last solve (10 or 30);
 * UINT64_MAX when it found none. */
MINFALSE_API uint64_t ipamir_val_obj(void* solver);

/* The value of lit in that assignment: lit when true, -lit when false; 0
 * when there is none, or for a variable no clause, soft literal or
 * assumption has named. */
MINFALSE_API int32_t ipamir_val_lit(void* solver, int32_t lit);

/* terminate(state) is called as the solve goes, at least every few
 * milliseconds of search; a nonzero answer ends the solve. A null terminate
 * removes the callback. */
MINFALSE_API void ipamir_set_terminate(void* solver, void* state, int (*terminate)(void* state));

/* Not in the standard: the seed and the budget of the solves from now on.
 * cpu_seconds: CPU time of the calling thread per solve (0: none); flips:
 * flips of the local search per solve, checked every 10,000 flips (0:
 * none). The defaults are seed 1 and no limit: a solve ends at its
 * answer, its terminate callback or terminate, as IPAMIR's do.
 * Returns 0; or 40 when cpu_seconds is negative, NaN or infinite: the call
 * is refused (the limits stay as they were, minfalse_error tells why) and,
 * as after any refused call, every later solve of the handle returns 40,
 * so a caller that ignores the result still learns of it at the solve. */
MINFALSE_API int32_t minfalse_set_limits(void* solver, uint32_t seed, double cpu_seconds, uint64_t flips);

/* Not in the standard: sets a tunable of the solves from now on, by the
 * name that the program's --set takes (minfalse --help-tunables lists each
 * with its default, range and meaning). A solve's defaults are the
 * program's, except sat-head-start, which is 0: the SAT solver's first turn
 * comes at once.
 * Returns 0; or 40 for a null or unknown name or a value out of its range:
 * the call is refused (the tunables stay as they were, minfalse_error tells
 * why) and, as after any refused call, every later solve of the handle
 * returns 40. */
MINFALSE_API int32_t minfalse_set_tunable(void* solver, const char* name, int64_t value);

/* Not in the standard: improved(state, cost, cpu_seconds) is called at each
 * new best assignment of a solve, from the thread that solves, with its
 * cost (lower than the one before in the same solve) and the CPU seconds of
 * the solve so far: an anytime curve, live. A nonzero answer ends the solve
 * within the next 10,000 flips, with its best by then (that assignment or a
 * cheaper one: 10, or 30 if proved optimal), and no more calls. A null
 * improved removes the callback. */
MINFALSE_API void minfalse_set_improvement_callback(void* solver, void* state,
                                                    int (*improved)(void* state, uint64_t cost, double cpu_seconds));

/* Not in the standard: what made the last call fail, or "" after none. */
MINFALSE_API const char* minfalse_error(void* solver);

#ifdef __cplusplus
}
#endif

#endif
