#include "formula/formula.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/search.h"
#include "search/search_state.h"

void update_clause_weights() {
    for (int i = 0; i < unsat_stack_fill_pointer; ++i) ++clause_weight[unsat_stack[i]];

    // Each falsified clause holding v gained one unit, so v gains its count.
    for (int i = 0; i < unsatvar_stack_fill_pointer; ++i) {
        int v = unsatvar_stack[i];
        dscore[v] += unsat_app_count[v];
        aspiration_score_raised(v);
        goodvar_score_changed(v);
        if (dscore[v] > 0 && conf_change[v] == 1 && !already_in_goodvar_stack[v]) goodvar_push(v);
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
