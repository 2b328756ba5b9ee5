// Process entry. With no arguments the engine speaks UCI on standard input
// and output; the words perft, bench and eval select the command-line tools.
#include <cstring>

#include "shell/startup.h"
#include "shell/tools.h"

int main(int argc, char** argv) {
  if (argc >= 2) return tools_main(argc, argv);
  engine_main();
  return 0;
}
