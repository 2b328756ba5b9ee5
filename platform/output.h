// Standard output, the protocol channel, written with plain writes. A front
// end that closes its end of the pipe (or dies) must not leave the engine
// searching for nobody: a write that fails for good reports it, and the
// caller ends the process as at the end of input. Writes that are only
// delayed (an interrupted call, a non-blocking pipe that is full) are
// retried.
#pragma once

#include <cstddef>

// Writes all of data to standard output; false when the output is gone.
bool platform_write_output(const char* data, size_t size);
