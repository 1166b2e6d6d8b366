// Standard output whose reader has gone away.
#pragma once

namespace minfalse {

// When nobody can read standard output any more (the reading end of its pipe
// or socket is closed, as after `minfalse x.cnf | head -1`), ends the process
// as a write to that pipe would: killed by SIGPIPE, with nothing more
// written. Otherwise returns at once. Called at every budget check, because
// a search can go minutes without writing a line, and only a write would
// make the system end it.
void stop_if_output_closed();

}  // namespace minfalse
