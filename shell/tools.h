// Command-line entry points: "perft DEPTH [FEN]", "bench [DEPTH]",
// "eval [FEN]". The engine reads no other arguments.
#pragma once

int tools_main(int argc, char** argv);
