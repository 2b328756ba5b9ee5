// Non-blocking test for waiting input on standard input, used by the search
// to serve stop, ponderhit, isready and quit while it thinks.
//
// Input counts as waiting when a read would not block: bytes in the pipe or
// terminal, end of input (the front end closed the pipe, so the next read
// sees it and ends the process), or an error on the descriptor. Characters
// already copied into the C library's own buffer of stdin count too: poll()
// cannot see them, and a search that ignored them would miss a "stop".
#pragma once

bool platform_input_waiting();
// Blocks until input is waiting or timeout_ms passes (negative: no limit).
// Used after a transient read error (a non-blocking descriptor that had
// nothing yet, or an interrupted read) instead of spinning.
void platform_input_wait(int timeout_ms);
// Whether the error number of a failed read means "try again later".
bool platform_read_error_is_transient(int error_number);
// Whether standard input is a terminal (false for a pipe or a file).
bool platform_input_is_terminal();
