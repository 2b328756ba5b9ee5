#include "platform/library.h"

#if defined(_WIN32)
#include <windows.h>

void* platform_library_open(const char* file) { return reinterpret_cast<void*>(LoadLibraryA(file)); }

void* platform_library_symbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void platform_library_close(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}
#else
#include <dlfcn.h>

// RTLD_NOW: a library with unresolved symbols is refused at once rather than
// failing in the middle of a search. RTLD_LOCAL: its symbols stay its own.
void* platform_library_open(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

void* platform_library_symbol(void* library, const char* name) {
  return library == nullptr ? nullptr : dlsym(library, name);
}

void platform_library_close(void* library) {
  if (library != nullptr) dlclose(library);
}
#endif
