#include "run/stop.h"

#include <unistd.h>

namespace minfalse {

volatile sig_atomic_t stop_signal = 0;

namespace {

volatile sig_atomic_t graceful = 0;  // 1 once a best assignment can be written

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT};
struct sigaction previous[2];

// Only async-signal-safe calls here. To end the process, the default
// disposition is put back and the signal raised again: it stays blocked while
// this handler runs and kills the process as soon as the handler returns, so
// the parent sees a death by that signal, as without a handler.
void on_stop_signal(int signo) {
    if (graceful == 0 || stop_signal != 0) {
        signal(signo, SIG_DFL);
        raise(signo);
        return;
    }
    stop_signal = signo;
}

}  // namespace

void install_stop_handlers() {
    stop_signal = 0;
    graceful = 0;
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Restarting keeps an interrupted write of a result line whole.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) sigaction(STOP_SIGNALS[i], &action, &previous[i]);
}

void allow_graceful_stop() { graceful = 1; }

void restore_stop_handlers() {
    for (int i = 0; i < 2; ++i) sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    graceful = 0;
    stop_signal = 0;
}

}  // namespace minfalse
