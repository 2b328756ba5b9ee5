// The system side of the output channels: protocol lines go to standard
// output with plain writes, and the debug log is opened so that no kind of
// file in the working directory can hold the engine up.
//
// Standard output. A front end that closes its end of the pipe (or dies)
// must not leave the engine searching for nobody: a write that fails for
// good reports it, and the caller ends the process as at the end of input.
// Writes that are only delayed (an interrupted call, a non-blocking pipe
// that is full) are retried.
//
// The debug log. "vask.log" is appended to only when it is a regular file or
// does not exist yet. Anything else under that name (a FIFO without a
// reader, which would block the opening or, with a reader that stops, every
// write after the pipe's 64 KB; a device) is not opened at all, and the
// opening itself never blocks.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes all of data to standard output; false when the output is gone.
bool platform_write_output(const char* data, size_t size);
// The named file opened for appending when it is a regular file or new;
// nullptr otherwise.
FILE* platform_open_log(const char* name);
