#include <type_traits>

#include "formula/formula.h"
#include "search/aspiration.h"
#include "search/goodvar.h"
#include "search/search_state.h"

namespace minfalse {

inline void search_state::push_unsat_clause(int c) {
    index_in_unsat_stack[c] = unsat_stack_fill_pointer;
    unsat_stack[unsat_stack_fill_pointer++] = c;
}

inline void search_state::remove_unsat_clause(int c) {
    int last = unsat_stack[--unsat_stack_fill_pointer];
    int index = index_in_unsat_stack[c];
    unsat_stack[index] = last;
    index_in_unsat_stack[last] = index;
}

// Pushes v when joins is 1, without a branch: whether a variable of a newly
// falsified clause was already on the stack follows no pattern. When joins
// is 0 the writes go past the top and to entry 0 (no variable); the stack
// has room for every variable and one more.
inline void search_state::push_unsat_var_if(int v, int joins) {
    int fill = unsatvar_stack_fill_pointer;
    unsatvar_stack[fill] = v;
    index_in_unsatvar_stack[v & -joins] = fill;
    unsatvar_stack_fill_pointer = fill + joins;
}

inline void search_state::remove_unsat_var(int v) {
    int last = unsatvar_stack[--unsatvar_stack_fill_pointer];
    int index = index_in_unsatvar_stack[v];
    unsatvar_stack[index] = last;
    index_in_unsatvar_stack[last] = index;
}

namespace {

// Clauses turning satisfied or falsified that one flip holds back at a time.
constexpr int PENDING_ROOM = 64;
static_assert(MAX_CLAUSES <= INT32_MAX / 2);  // held entries are 2c + 1 at most

}  // namespace

// TRACK: goodvar_stack is large enough for the cleaning to look only at the
// lowered scores (and the heap, when on, to follow every change); otherwise
// the plain top-down sweep is cheaper than the bookkeeping.

// Clause c has just become satisfied by flipvar alone. Each variable's
// score and count change in one visit to its record: the scores are sums,
// and only the counts' order of reaching 0 shapes unsatvar_stack.
// WEIGHTED: the formula has hard and soft clauses, and the cost of the
// current assignment (falsified hard clauses, weight of the falsified soft
// ones) follows every clause that crosses between 0 and 1 true literals.
template <int WEIGHTED>
inline void search_state::cost_changes(int c, int sign) {
    if (!WEIGHTED) return;
    int64_t given = given_as<WEIGHTED>(c);
    if (given == HARD_CLAUSE)
        hard_unsat_count += sign;
    else
        soft_unsat_cost += sign * given;
}

template <bool TRACK, int WEIGHTED>
inline void search_state::clause_becomes_sat(int c, const clause_state& cs) {
    remove_unsat_clause(c);
    cost_changes<WEIGHTED>(c, -1);
    int w = cs.weight;
    var_state* states = var_states;
    for_each_clause_var(cs, [this, w, states](int v) {
        var_state& vs = states[v];
        vs.score -= w;
        if (TRACK) goodvar_lowered_by_flip(v);
        vs.count_and_flags -= UNSAT_APP_ONE;
        if (vs.unsat_apps() == 0) remove_unsat_var(v);
    });
}

// Clause c has just lost its last true literal.
template <bool TRACK, int WEIGHTED>
inline void search_state::clause_becomes_unsat(int c, const clause_state& cs) {
    push_unsat_clause(c);
    cost_changes<WEIGHTED>(c, 1);
    int w = cs.weight;
    var_state* states = var_states;
    for_each_clause_var(cs, [this, w, states](int v) {
        var_state& vs = states[v];
        vs.score += w;
        aspiration_offer(v, vs, ave_weight);
        if (TRACK) goodvar_score_changed(v);
        vs.count_and_flags += UNSAT_APP_ONE;
        push_unsat_var_if(v, vs.unsat_apps() == 1);
    });
}

// Walks the clauses a flip held back, in the order it met them. Each entry
// is the clause's number times 2, plus 1 when the flipped literal made the
// clause true.
template <bool TRACK, int WEIGHTED>
void search_state::walk_held(const int* held, int count) {
    for (int k = 0; k < count; ++k) {
        int c = held[k] >> 1;
        if (held[k] & 1)
            clause_becomes_sat<TRACK, WEIGHTED>(c, clause_states[c]);
        else
            clause_becomes_unsat<TRACK, WEIGHTED>(c, clause_states[c]);
    }
}

// LARGE: the formula outgrows the cache (large_formula),
// so the flip asks for the records it will touch ahead of time.
template <bool TRACK, bool LARGE, int WEIGHTED>
void search_state::flip_with(int flipvar) {
    int org_flipvar_score = dscore(flipvar);
    cur_soln[flipvar] = 1 - cur_soln[flipvar];
    int value = cur_soln[flipvar];

    int occ_count = var_lit_count[flipvar];
    // A branch, not a select: predicted, the occurrences' own loads start
    // before the count has arrived.
    const var_occurrence* occs;
    if (occ_slots != nullptr && occ_count <= OCC_SLOT_SIZE) [[likely]]
        occs = occ_slot(flipvar);
    else
        occs = var_lit[flipvar];
    if (LARGE) {
        // Every clause record this flip touches is known now: asking for all
        // of them up front overlaps their cache misses instead of taking them
        // in turn. The records of the clauses' variables (whose scores and
        // flags the flip changes) are asked for as each clause is met.
        for (int i = 0; i < occ_count; ++i) __builtin_prefetch(&clause_states[occurrence_code(occs[i]) >> 1], 1);
    }
    // The clauses that turn satisfied or falsified are walked after the
    // loop, in the loop's order, once all of their records (and the literals
    // of long ones) have been asked for. Only the falsified stacks depend on
    // the order of these walks: every score change is a sum, and the goodvar
    // heap and the aspiration candidates answer for the final scores
    // whatever the order of the changes that led there.
    //
    // A clause's entry among the held ones is its occurrence's word (clause
    // * 2 + sign) with the low bit turned into whether flipvar's literal in
    // it turns true: computed, not branched on, since the signs of a
    // variable's occurrences follow no pattern.
    //
    // The loop comes in copies where two things are constants: the mask,
    // one per new value of flipvar (the register it would take is worth
    // more to the loop), and whether the held clauses can fill the room
    // before the loop ends (never, with as many occurrences as room).
    int pending[PENDING_ROOM];
    int pending_count = 0;
    auto hold_occurrences = [&](auto turns_true_mask, auto may_fill) {
        for (int i = 0; i < occ_count; ++i) {
            int entry = static_cast<int>(occurrence_code(occs[i])) ^ decltype(turns_true_mask)::value;
            int c = entry >> 1;
            clause_state& cs = clause_states[c];
            if (LARGE && cs.lit_count <= INLINE_VARS)
                for (int j = 0; j < cs.lit_count; ++j) __builtin_prefetch(&var_states[cs.vars[j]], 1);
            int w = cs.weight;
            int make = entry & 1;
            int old_count = cs.sat_count;
            int count = old_count + 2 * make - 1;
            cs.sat_count = count;
            int true_xor = cs.true_var_xor ^ flipvar;
            cs.true_var_xor = true_xor;
            int crossing = old_count + count;  // 1: between 0 and 1 true literals, 3: between 1 and 2
            // Between one and two true literals, the one true literal other than
            // flipvar's changes score: it breaks c alone after a break and no
            // longer does after a make. With flipvar's literal true the XOR still
            // holds flipvar, so it is taken out. Done without a branch, on entry
            // 0 (a scratch slot) when c crosses nothing of the kind.
            int transit = crossing == 3;
            int other = (true_xor ^ (flipvar & -make)) & -transit;
            dscore(other) += (make ? w : -w) & -transit;
            aspiration_score_raised(other);  // entry 0's score stays 0
            if (TRACK && transit) {
                if (make)
                    goodvar_score_changed(other);
                else
                    goodvar_lowered_by_flip(other);
            }
            // Held back without a branch: which clauses cross between 0 and 1
            // follows no pattern. The entry past the count is scratch.
            int hold = crossing == 1;
            if (LARGE && cs.lit_count > INLINE_VARS && hold) __builtin_prefetch(cs.lits);
            pending[pending_count] = entry;
            pending_count += hold;
            if (decltype(may_fill)::value && pending_count == PENDING_ROOM) {
                walk_held<TRACK, WEIGHTED>(pending, pending_count);
                pending_count = 0;
            }
        }
    };
    using zero = std::integral_constant<int, 0>;
    using one = std::integral_constant<int, 1>;
    if (occ_count <= PENDING_ROOM) {
        if (value)
            hold_occurrences(zero{}, std::false_type{});
        else
            hold_occurrences(one{}, std::false_type{});
    } else {
        if (value)
            hold_occurrences(zero{}, std::true_type{});
        else
            hold_occurrences(one{}, std::true_type{});
    }
    walk_held<TRACK, WEIGHTED>(pending, pending_count);

    // Flipping negates a variable's own score exactly.
    dscore(flipvar) = -org_flipvar_score;
    aspiration_score_raised(flipvar);
    if (TRACK) goodvar_lowered_by_flip(flipvar);
    goodvar_last_flipped = flipvar;

    // Leaves only positive scores: TRACK removes the lowered members in the
    // order of a top-down sweep, otherwise the sweep itself runs.
    if (TRACK)
        goodvar_clean();
    else
        goodvar_plain_sweep();
    if (LARGE) goodvar_expect_top();

    // One record per neighbour: conf_change, the score and the membership
    // flag share its 8 bytes. The table is read once, up front: the pushes
    // store through int pointers the compiler cannot tell from it.
    var_state* states = var_states;
    auto visit = [this, states](int v) {
        var_state& vs = states[v];
        vs.set(CONF_CHANGE_BIT);
        if (vs.score > 0 && !vs.has(IN_GOODVAR_BIT)) {
            goodvar_push(v);
            expect_choice(v);
        }
    };
    if (!flip_walks_clauses) {
        const int* neighbors = var_neighbor[flipvar];
        int neighbor_count = var_neighbor_count[flipvar];
        for (int i = 0; i < neighbor_count; ++i) visit(neighbors[i]);
        states[flipvar].clear(CONF_CHANGE_BIT);
        return;
    }
    // The neighbours of flipvar are the other variables of its clauses,
    // first met walking them in occurrence order: a variable met again has
    // conf_change 1 already and is either on the stack or not eligible, so
    // the walk makes the pushes of the neighbour list, in its order.
    // flipvar itself, met in every one of its clauses, passes as a member
    // for the walk and gets its own flags back after it: cheaper than
    // asking, for every variable met, whether it is flipvar.
    uint32_t flipvar_member = states[flipvar].count_and_flags & IN_GOODVAR_BIT;
    states[flipvar].set(IN_GOODVAR_BIT);
    for (int i = 0; i < occ_count; ++i) for_each_clause_var(clause_states[occs[i].clause_index], visit);
    states[flipvar].count_and_flags &= ~(IN_GOODVAR_BIT | CONF_CHANGE_BIT);
    states[flipvar].count_and_flags |= flipvar_member;
}

template void search_state::flip_with<false, false, UNWEIGHTED>(int);
template void search_state::flip_with<false, false, WEIGHTS_32>(int);
template void search_state::flip_with<false, false, WEIGHTS_64>(int);
template void search_state::flip_with<false, true, UNWEIGHTED>(int);
template void search_state::flip_with<false, true, WEIGHTS_32>(int);
template void search_state::flip_with<false, true, WEIGHTS_64>(int);
template void search_state::flip_with<true, false, UNWEIGHTED>(int);
template void search_state::flip_with<true, false, WEIGHTS_32>(int);
template void search_state::flip_with<true, false, WEIGHTS_64>(int);
template void search_state::flip_with<true, true, UNWEIGHTED>(int);
template void search_state::flip_with<true, true, WEIGHTS_32>(int);
template void search_state::flip_with<true, true, WEIGHTS_64>(int);

}  // namespace minfalse
