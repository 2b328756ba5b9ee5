// Start-up: unbuffered streams, option defaults, processor count, banner,
// static tables, the bitbase library, the start position, then the command
// loop forever. Never returns; the process ends through quit or end of input.
#pragma once

// Builds every static table once (board, move ordering, attacks, keys, ...).
// Also used by the tests and the command-line tools.
void startup_init_tables();
[[noreturn]] void engine_main();
