// Run-time loading of a shared library: the endgame bitbases come from a
// library the engine finds, or does not find, while it runs, so the engine
// never links against it and runs the same without it.
#pragma once

// The file the bitbase library has on this platform; the engine looks for it
// in the directory named by "Bitbases Path".
#if defined(_WIN32)
constexpr const char PLATFORM_BITBASE_LIBRARY[] = "egbbdll.dll";
#else
constexpr const char PLATFORM_BITBASE_LIBRARY[] = "egbbso64.so";
#endif

// Loads the library in file; nullptr when it is missing or not a library.
void* platform_library_open(const char* file);
// The address of the exported entry point name; nullptr when there is none.
void* platform_library_symbol(void* library, const char* name);
// Unloads a library from platform_library_open (nullptr is allowed).
void platform_library_close(void* library);
