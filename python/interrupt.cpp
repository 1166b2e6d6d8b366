#include "interrupt.h"

namespace py = pybind11;

namespace minfalse::python {

namespace {

// The poll comes at every checkpoint of the search and thousands of times a
// second inside a SAT call; taking the GIL that often would slow the solve
// and the other Python threads. A person pressing Ctrl-C does not notice
// this much delay.
constexpr std::chrono::milliseconds CHECK_EVERY{20};

}  // namespace

signal_watch::signal_watch() {
    py::object main = py::module_::import("threading").attr("main_thread")();
    main_thread_ = main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
    next_check_ = std::chrono::steady_clock::now() + CHECK_EVERY;
}

stop_poll signal_watch::poll() {
    if (!main_thread_) return {};
    return [this] { return poll_now(); };
}

bool signal_watch::poll_now() {
    if (interrupted_) return true;
    auto now = std::chrono::steady_clock::now();
    if (now < next_check_) return false;
    next_check_ = now + CHECK_EVERY;
    py::gil_scoped_acquire hold;
    // A handler's exception stays set on this thread until it is raised.
    interrupted_ = PyErr_CheckSignals() != 0;
    return interrupted_;
}

void signal_watch::raise_if_interrupted() const {
    if (interrupted_) throw py::error_already_set();
}

}  // namespace minfalse::python
