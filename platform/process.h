// Process-wide settings and the process end.
#pragma once

// A front end that closes its end of our standard output must not kill the
// engine with SIGPIPE: write errors on the output channels are ignored.
void platform_ignore_broken_pipe();
// Ends the process at once with the given status, after flushing the C
// streams, without running static destructors or joining threads (helper
// threads may still be parked or searching when quit arrives).
[[noreturn]] void platform_exit(int status);
