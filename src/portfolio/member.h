// One search of a group: the tries loop of a single run, with events that
// report to the group instead of writing output.
#pragma once

#include <cstdint>

#include "driver/settings.h"
#include "formula/formula.h"
#include "portfolio/channel.h"

namespace minfalse {

// Runs the search of instance seeded seed (its own search_state here), until the CPU
// budget, a final answer, a stop from the group or a stop signal; saves its
// best, reports the end through the channel and returns how it ended. The
// caller has allowed graceful stops and set the CPU clock's start.
search_end run_member(const run_settings& settings, const formula& instance, uint32_t seed, group_channel& group);

}  // namespace minfalse
