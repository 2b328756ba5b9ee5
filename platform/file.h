// Opening files that the user names (the opening book in an option) or that
// the engine keeps in the working directory (the debug log). The name may
// point at anything: a directory, a named pipe, a device. Only a plain file
// is a book or a log: a pipe without a writer would block the engine in the
// open call itself, a pipe with a stalled reader every write once its 64 KB
// are full. So the test is made on the opened descriptor, before any read or
// write can wait, and the open itself never blocks.
#pragma once

#include <cstdio>

// The file at path opened for binary reading, or nullptr when it cannot be
// opened or is not a regular file. Never blocks.
std::FILE* platform_open_regular_file(const char* path);
// The file at path opened for appending, created when it does not exist; or
// nullptr when it cannot be opened or is not a regular file. Never blocks.
std::FILE* platform_append_regular_file(const char* path);
