/*
 * Forwards to the search_state it owns, so that callers compile without the engine's header; a run
 * goes begin_search_run, then one of the init calls before each local_search.
 */
#include "search/search.h"

#include "search/search_state.h"

namespace minfalse {

search_run::search_run(const formula& f) : state_(std::make_unique<search_state>(f)) {}
// Defaulted here because unique_ptr's deleter needs search_state complete, and search.h only
// declares it.
search_run::~search_run() = default;

void search_run::begin_search_run(uint32_t seed) { state_->begin_search_run(seed); }
void search_run::set_weighting(const walk_weighting& w) { state_->weighting = w; }
void search_run::init() { state_->init(); }
void search_run::init_from(const int* values) { state_->init_from(values); }
void search_run::init_from_feasible(const int* values) { state_->init_from_feasible(values); }
void search_run::local_search(search_events& events, const volatile sig_atomic_t& stop) {
    state_->local_search(events, stop);
}

bool search_run::search_is_final() const { return state_->search_is_final(); }
int64_t search_run::current_cost() const { return state_->current_cost(); }
int search_run::hard_falsified() const { return state_->hard_unsat_count; }
const int* search_run::best_assignment() const { return state_->best_assignment(); }
// Null until the first init; a later init remakes the table when the formula's size has changed.
const int* search_run::current_assignment() const { return state_->cur_soln; }
const uint64_t& search_run::flips() const { return state_->step; }

}  // namespace minfalse
