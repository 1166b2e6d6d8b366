#include "run/output.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace minfalse {

void stop_if_output_closed() {
    // Asking for no event still reports the conditions: POLLERR on a pipe
    // without reader, POLLHUP on a socket closed at both ends or a terminal
    // that hung up. A regular file or device reports neither. One system
    // call per budget check, thousands of flips apart.
    struct pollfd out = {1, 0, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & (POLLERR | POLLHUP)) == 0) return;
    // SIGPIPE may have been ignored by whoever started the process; the end
    // is the same either way.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // only if SIGPIPE is blocked
}

}  // namespace minfalse
