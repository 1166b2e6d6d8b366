// The local search: flip, variable choice, clause weights and the search
// loop of one try, all of them members of search_state (search_state.h),
// each working on the tables of its own state.
#pragma once

#include "search/search_state.h"
