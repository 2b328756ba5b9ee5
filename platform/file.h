// Opening data files that the user names in an option (the opening book).
// The name may point at anything: a directory, a named pipe, a device. Only
// a plain file is a book; a pipe without a writer would block the engine in
// the open call itself, so the test is made before any read can wait.
#pragma once

#include <cstdio>

// The file at path opened for binary reading, or nullptr when it cannot be
// opened or is not a regular file. Never blocks.
std::FILE* platform_open_regular_file(const char* path);
