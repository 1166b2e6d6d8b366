#include "search/search_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "formula/formula.h"
#include "util/memory.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/rng.h"

namespace minfalse {

int* cur_soln = nullptr;
int* best_soln = nullptr;
uint64_t* time_stamp = nullptr;
var_state* var_states = nullptr;
int* index_in_unsatvar_stack = nullptr;

clause_state* clause_states = nullptr;
int* index_in_unsat_stack = nullptr;

int* unsat_stack = nullptr;
int unsat_stack_fill_pointer = 0;
int* unsatvar_stack = nullptr;
int unsatvar_stack_fill_pointer = 0;
int* goodvar_stack = nullptr;
int goodvar_stack_fill_pointer = 0;

int ave_weight = 1;
int delta_total_weight = 0;
int threshold = 300;
float p_scale = 0.3f;
float q_scale = 0.7f;
int scale_ave = 210;

bool flip_walks_clauses = true;
int large_formula_clauses = LARGE_FORMULA_CLAUSES;
bool large_formula = false;

int hard_unsat_count = 0;
int64_t soft_unsat_cost = 0;
int* clause_weight_limit = nullptr;

namespace {

// Past this many candidates the neighbour lists of a small formula (a few
// very long clauses) would take more room and time than the walks.
constexpr uint64_t NEIGHBOR_LIST_MAX_CANDIDATES = uint64_t{1} << 22;

// How far a soft clause's weight may rise in a weighted formula, times its
// given weight over the average soft weight.
constexpr double SOFT_LIMIT_SCALE = 300.0;

// Entries the tables hold; they survive from try to try (best_soln must).
size_t var_entries = 0;
size_t clause_entries = 0;

void allocate_search_state(size_t vars, size_t clauses) {
    free_search_state();
    // Tables every try fills whole, or touches all over, are mapped for
    // 2 MB pages (which also aligns the records to their size); the stacks
    // come from the heap, where a stack that holds a few entries takes a
    // few 4 KB pages only.
    cur_soln = map_table<int>(vars);
    best_soln = map_table<int>(vars);
    time_stamp = map_table<uint64_t>(vars);
    var_states = map_table<var_state>(vars);
    index_in_unsatvar_stack = map_table<int>(vars);
    unsatvar_stack = alloc_table<int>(vars);
    goodvar_stack = alloc_table<int>(vars);
    clause_states = map_table<clause_state>(clauses);
    index_in_unsat_stack = map_table<int>(clauses);
    unsat_stack = alloc_table<int>(clauses);
    var_entries = vars;
    clause_entries = clauses;
}

// A weighted formula's cost of the initial assignment, and the bounds of
// its weight update.
void init_weighted(size_t clauses) {
    hard_unsat_count = 0;
    soft_unsat_cost = 0;
    // Every try starts from weights of 1, so the average (the aspiration
    // rule's bar) starts there too.
    ave_weight = 1;
    delta_total_weight = 0;
    for (int i = 0; i < unsat_stack_fill_pointer; ++i) {
        int64_t given = clause_soft_weight[unsat_stack[i]];
        if (given == HARD_CLAUSE)
            ++hard_unsat_count;
        else
            soft_unsat_cost += given;
    }
    // The limits depend on the formula only: set once, when the table is
    // made (a formula of another size gets a new table).
    if (clause_weight_limit != nullptr) return;
    clause_weight_limit = map_table<int>(clauses);
    // No variable's clauses weigh more than 2^30 together while every
    // dynamic weight stays at most the cap.
    uint64_t reach = std::max<uint64_t>(max_var_reach(), 1);
    int cap = static_cast<int>(std::min<uint64_t>((uint64_t{1} << 30) / reach, INT32_MAX));
    cap = std::max(cap, 1);
    int soft_clauses = num_clauses - num_hard_clauses;
    double average = soft_clauses > 0 ? static_cast<double>(total_soft_weight) / soft_clauses : 1.0;
    for (int c = 0; c < num_clauses; ++c) {
        int64_t given = clause_soft_weight[c];
        if (given == HARD_CLAUSE) {
            clause_weight_limit[c] = cap;
        } else {
            double limit = 1.0 + SOFT_LIMIT_SCALE * static_cast<double>(given) / average;
            clause_weight_limit[c] = static_cast<int>(std::min<double>(limit, cap));
        }
    }
}

}  // namespace

void reset_search_process_state() {
    ave_weight = 1;
    delta_total_weight = 0;
}

void free_search_state() {
    for (int** table : {&cur_soln, &best_soln, &index_in_unsat_stack, &index_in_unsatvar_stack}) {
        release_table(*table);
        *table = nullptr;
    }
    for (int** stack : {&unsatvar_stack, &goodvar_stack, &unsat_stack}) {
        std::free(*stack);
        *stack = nullptr;
    }
    release_table(time_stamp);
    time_stamp = nullptr;
    release_table(clause_states);
    clause_states = nullptr;
    release_table(var_states);
    var_states = nullptr;
    release_table(clause_weight_limit);
    clause_weight_limit = nullptr;
    goodvar_release();
    aspiration_release();
    var_entries = 0;
    clause_entries = 0;
}

void init() {
    size_t vars = num_vars > 0 ? static_cast<size_t>(num_vars) + 1 : 1;
    size_t clauses = num_clauses > 0 ? static_cast<size_t>(num_clauses) + 1 : 1;
    if (vars != var_entries || clauses != clause_entries) allocate_search_state(vars, clauses);

    unsat_stack_fill_pointer = 0;
    unsatvar_stack_fill_pointer = 0;

    // A clause of k literals gives each of them k - 1 neighbour candidates.
    uint64_t candidates = 0;
    for (int c = 0; c < num_clauses && c < LARGE_FORMULA_CLAUSES; ++c) {
        uint64_t k = static_cast<uint64_t>(clause_lit_count[c]);
        candidates += k > 0 ? k * (k - 1) : 0;
    }
    large_formula = num_clauses >= large_formula_clauses;
    flip_walks_clauses = large_formula || candidates > NEIGHBOR_LIST_MAX_CANDIDATES;
    if (!flip_walks_clauses) build_neighbor_relation();

    // The assignment also goes to a byte per variable, for the clause pass
    // below: its random reads then stay within a quarter of the room.
    uint8_t* value = static_cast<uint8_t*>(checked_malloc(vars, 1));
    for (int v = 1; v <= num_vars; ++v) {
        int r = rng_next();
        time_stamp[v] = 0;
        var_states[v] = var_state{0, CONF_CHANGE_BIT};  // score 0, count 0
        cur_soln[v] = r & 1;
        value[v] = static_cast<uint8_t>(r & 1);
    }

    // One pass over the clauses in storage order sets their records, the
    // falsified stacks and every score: a falsified clause adds 1 to each of
    // its variables, a clause with one true literal takes 1 from that
    // literal's variable (a sum, so the order of the clauses does not
    // matter). Walking each variable's occurrences instead would miss the
    // cache on every clause of a large formula. Each record is written
    // whole, once.
    //
    // The variables' records are met at random: each change is made 64
    // changes after its clause is read, in the same order (the order in
    // which variables join unsatvar_stack). A change is the variable times
    // two, plus one for a variable of a falsified clause (score, count and
    // maybe the stack), zero for the only true literal's (its score). The
    // ring starts on entry 0, a scratch slot reset below.
    delay_ring<uint32_t, 64> changes_due;
    var_state* states = var_states;
    auto make_change = [&](uint32_t change) {
        int v = static_cast<int>(change >> 1);
        if (change & 1) {
            ++states[v].score;
            states[v].count_and_flags += UNSAT_APP_ONE;
            if (states[v].unsat_apps() == 1) {
                index_in_unsatvar_stack[v] = unsatvar_stack_fill_pointer;
                unsatvar_stack[unsatvar_stack_fill_pointer++] = v;
            }
        } else {
            --states[v].score;
        }
    };
    auto change_later = [&](int v, uint32_t falsified) {
        make_change(changes_due.swap((static_cast<uint32_t>(v) << 1) | falsified));
        __builtin_prefetch(&states[v], 1);
    };
    for (int c = 0; c < num_clauses; ++c) {
        const lit_occurrence* lits = clause_lit[c];
        int k = clause_lit_count[c];
        clause_state state{};
        state.weight = 1;
        state.lit_count = k;
        if (k > INLINE_VARS) state.lits = lits;
        for (int j = 0; j < k; ++j) {
            // Without a branch: whether a literal is true is a coin toss.
            int v = lits[j].var_index;
            if (k <= INLINE_VARS) state.vars[j] = v;
            int is_true = value[v] == lits[j].is_positive ? -1 : 0;
            state.sat_count -= is_true;
            state.true_var_xor ^= v & is_true;
        }
        clause_states[c] = state;
        if (state.sat_count == 0) {
            index_in_unsat_stack[c] = unsat_stack_fill_pointer;
            unsat_stack[unsat_stack_fill_pointer++] = c;
            for (int j = 0; j < k; ++j) change_later(lits[j].var_index, 1);
        } else if (state.sat_count == 1) {
            change_later(state.true_var_xor, 0);
        }
    }
    changes_due.drain(make_change);

    std::free(value);

    goodvar_stack_fill_pointer = 0;
    // A flip lowers at most one score per literal of the clauses of the
    // flipped variable, and its own.
    size_t lowered = static_cast<size_t>(max_var_reach()) + 1;
    goodvar_reset(vars, lowered);
    aspiration_reset(vars);
    for (int v = 1; v <= num_vars; ++v) {
        if (dscore[v] > 0)
            goodvar_push(v);
        else
            already_in_goodvar_stack[v] = 0;
    }

    if (formula_weighted) init_weighted(clauses);

    time_stamp[0] = 0;
    var_states[0] = var_state{};  // entry 0 stands for no variable: score 0, never a member
    threshold = 300;
    scale_ave = static_cast<int>(static_cast<float>(threshold + 1) * q_scale);
}

}  // namespace minfalse
