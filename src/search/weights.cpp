#include "formula/formula.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/search.h"
#include "search/search_state.h"

void update_clause_weights() {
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
    for (int i = 0; i < var_count; ++i) {
        int v = vars[i];
        var_state& vs = states[v];
        vs.score += vs.unsat_app_count;
        aspiration_offer(v, vs, bar);
        goodvar_score_changed(v);
        if (vs.score > 0 && vs.conf_change == 1 && !vs.in_goodvar_stack) {
            goodvar_push(v);
            expect_choice(v);
        }
    }

    // ave_weight follows the total weight without summing it: one unit of
    // average per num_clauses units added.
    delta_total_weight += unsat_stack_fill_pointer;
    if (delta_total_weight >= num_clauses) {
        delta_total_weight -= num_clauses;
        ++ave_weight;
        if (ave_weight > threshold) smooth_clause_weights();
    }
}

void smooth_clause_weights() {
    // Every score changes: the next flip sweeps the whole stack.
    goodvar_scores_invalidated();
    aspiration_rescan();
    for (int v = 1; v <= num_vars; ++v) dscore[v] = 0;
    int64_t total = 0;
    const float level = static_cast<float>(scale_ave);
    for (int c = 0; c < num_clauses; ++c) {
        // Product and sum each rounded to single precision, then truncated.
        float scaled = static_cast<float>(clause_weight[c]) * p_scale;
        float smoothed = scaled + level;
        int w = static_cast<int>(smoothed);
        clause_weight[c] = w;
        if (sat_count[c] == 0) {
            for (int j = 0; j < clause_lit_count[c]; ++j) dscore[clause_lit[c][j].var_index] += w;
        } else if (sat_count[c] == 1) {
            dscore[sat_var[c]] -= w;
        }
        total += w;
    }
    ave_weight = static_cast<int>(total / num_clauses);
}
