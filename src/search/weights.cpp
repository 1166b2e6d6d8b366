#include <algorithm>
#include <cstdint>

#include "formula/formula.h"
#include "util/memory.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/search_state.h"

namespace minfalse {

void search_state::update_clause_weights() {
    // Neither pass changes the stacks it walks, the tables' places or the
    // bar of the aspiration rule; they are read once, since the passes'
    // stores could alias them as far as the compiler knows.
    const int* falsified = unsat_stack;
    int falsified_count = unsat_stack_fill_pointer;
    clause_state* clauses = clause_states;
    for (int i = 0; i < falsified_count; ++i) ++clauses[falsified[i]].weight;

    // Each falsified clause holding v gained one unit, so v gains its count.
    const int* vars = unsatvar_stack;
    int var_count = unsatvar_stack_fill_pointer;
    var_state* states = var_states;
    int bar = ave_weight;
    // A variable's score changes here before it can join goodvar_stack (it
    // is met once), so only members from before the update have a place in
    // the heap to keep. The search asks for an update only when the stack
    // is empty.
    const bool had_members = goodvar_stack_fill_pointer > 0;
    for (int i = 0; i < var_count; ++i) {
        int v = vars[i];
        var_state& vs = states[v];
        vs.score += vs.unsat_apps();
        aspiration_offer(v, vs, bar);
        if (had_members) goodvar_score_changed(v);
        if (vs.score > 0 && (vs.count_and_flags & (CONF_CHANGE_BIT | IN_GOODVAR_BIT)) == CONF_CHANGE_BIT) {
            goodvar_push(v);
            expect_choice(v);
        }
    }

    // ave_weight follows the total weight without summing it: one unit of
    // average per num_clauses units added.
    delta_total_weight += unsat_stack_fill_pointer;
    if (delta_total_weight >= f.num_clauses) {
        delta_total_weight -= f.num_clauses;
        ++ave_weight;
        if (ave_weight > threshold) smooth_clause_weights();
    }
}

void search_state::update_weighted_clause_weights() {
    // Each falsified clause below its limit gains one unit, and so do the
    // scores of its variables; the pass over the variables then offers the
    // raised scores, in the order of unsatvar_stack as above. The stack is
    // empty when the search asks for an update, so no heap keys move.
    const int* falsified = unsat_stack;
    int falsified_count = unsat_stack_fill_pointer;
    const int* limit = clause_weight_limit;
    clause_state* clauses = clause_states;
    var_state* states = var_states;
    int64_t added = 0;
    for (int i = 0; i < falsified_count; ++i) {
        int c = falsified[i];
        clause_state& cs = clauses[c];
        if (cs.weight >= limit[c]) continue;
        ++cs.weight;
        ++added;
        for_each_clause_var(cs, [states](int v) { ++states[v].score; });
    }
    const int* vars = unsatvar_stack;
    int var_count = unsatvar_stack_fill_pointer;
    int bar = ave_weight;
    for (int i = 0; i < var_count; ++i) {
        int v = vars[i];
        var_state& vs = states[v];
        aspiration_offer(v, vs, bar);
        if (vs.score > 0 && (vs.count_and_flags & (CONF_CHANGE_BIT | IN_GOODVAR_BIT)) == CONF_CHANGE_BIT) goodvar_push(v);
    }
    // The average weight only sets the aspiration bar here: the caps bound
    // every weight, so there is no smoothing.
    int64_t total = delta_total_weight + added;
    ave_weight += static_cast<int>(total / std::max(f.num_clauses, 1));
    delta_total_weight = static_cast<int>(total % std::max(f.num_clauses, 1));
}

int search_state::feasible_start_hard_weight() const {
    int64_t limits = 0;
    int64_t soft_clauses = 0;
    int hard_cap = 0;
    for (int c = 0; c < f.num_clauses; ++c) {
        if (given_weight(c) == HARD_CLAUSE) {
            hard_cap = clause_weight_limit[c];
        } else {
            limits += clause_weight_limit[c];
            ++soft_clauses;
        }
    }
    if (soft_clauses == 0) return 1;
    return static_cast<int>(std::min<int64_t>((limits + soft_clauses / 2) / soft_clauses, hard_cap));
}

void search_state::init_from_feasible(const int* values) {
    init_from(values);
    const int weight = feasible_start_hard_weight();
    if (weight <= 1) return;
    // A hard clause's added weight goes to the scores as init's pass would
    // have put it: to each variable of a falsified one (none, from a
    // model), from the only true literal's variable of one with one.
    clause_state* records = clause_states;
    var_state* states = var_states;
    for (int c = 0; c < f.num_clauses; ++c) {
        if (given_weight(c) != HARD_CLAUSE) continue;
        clause_state& cs = records[c];
        int added = weight - cs.weight;
        cs.weight = weight;
        if (cs.sat_count == 0)
            for_each_clause_var(cs, [&](int v) { states[v].score += added; });
        else if (cs.sat_count == 1)
            states[cs.true_var_xor].score -= added;
    }
    // The aspiration bar stays where init put it (the weights' start, 1):
    // measured, a bar at the new average weight keeps the search from the
    // soft clauses' variables and ends worse.
    refill_choice_lists();
}

// The smoothing pass proper. Every score is rebuilt from the new weights:
// a falsified clause adds its weight to each of its variables, a clause
// with one true literal takes it from that literal's variable.
//
// DELAYED: the formula outgrows the cache, and the variables' records are
// met at random: each score term is added 32 terms after its clause is met
// (the scores are sums, so the order of their terms is free). The ring
// starts on entry 0, a scratch slot whose score is put back to 0 after,
// as is that of the terms of no effect in a formula that fits the cache.
template <bool DELAYED>
void search_state::smooth_with() {
    for (int v = 1; v <= f.num_vars; ++v) dscore(v) = 0;
    struct term {
        int var;
        int weight;
    };
    delay_ring<term, 32> terms_due;
    var_state* states = var_states;
    auto add = [states](term t) { states[t.var].score += t.weight; };
    auto add_later = [&](int v, int w) {
        if (DELAYED) {
            add(terms_due.swap(term{v, w}));
            __builtin_prefetch(&states[v], 1);
        } else {
            add(term{v, w});
        }
    };
    int64_t total = 0;
    const float level = static_cast<float>(scale_ave);
    const float share = p_scale;
    const int clauses = f.num_clauses;
    clause_state* records = clause_states;
    for (int c = 0; c < clauses; ++c) {
        clause_state& cs = records[c];
        // Product and sum each rounded to single precision, then truncated.
        float scaled = static_cast<float>(cs.weight) * share;
        float smoothed = scaled + level;
        int w = static_cast<int>(smoothed);
        cs.weight = w;
        if (!DELAYED && cs.lit_count <= INLINE_VARS) {
            // In the cache, a short clause's terms cost less than a branch
            // on its state, which follows no pattern: its variables get a
            // term of 0 when it is not falsified, and the one-true-literal
            // term goes to entry 0 when it has another count.
            int falsified = -static_cast<int>(cs.sat_count == 0);
            for_each_clause_var(cs, [&](int v) { add(term{v, w & falsified}); });
            int one_true = -static_cast<int>(cs.sat_count == 1);
            add(term{cs.true_var_xor & one_true, -w & one_true});
        } else if (cs.sat_count == 0) {
            for_each_clause_var(cs, [&](int v) { add_later(v, w); });
        } else if (cs.sat_count == 1) {
            add_later(cs.true_var_xor, -w);  // sat_var
        }
        total += w;
    }
    if (DELAYED) terms_due.drain(add);
    states[0].score = 0;
    ave_weight = static_cast<int>(total / clauses);
}

void search_state::smooth_clause_weights() {
    // Every score changes: the next flip sweeps the whole stack.
    goodvar_scores_invalidated();
    aspiration_rescan();
    if (large_formula)
        smooth_with<true>();
    else
        smooth_with<false>();
}

}  // namespace minfalse
