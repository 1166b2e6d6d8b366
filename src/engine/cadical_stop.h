// The caller's stop test as CaDiCaL's Terminator, which the SAT solver polls
// while it runs; it remembers whether it was the reason a call ended (a
// call that returns 0 may also have run out of conflicts). Clear stopped
// before each call.
#pragma once

#include <cadical.hpp>

#include <functional>

namespace minfalse {

class cadical_stop final : public CaDiCaL::Terminator {
public:
    bool terminate() override {
        if (!stop || !stop()) return false;
        stopped = true;
        return true;
    }
    std::function<bool()> stop;  // unset: never
    bool stopped = false;        // the last call ended because stop said so
};

}  // namespace minfalse
