#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "board/position.h"
#include "platform/cpu.h"
#include "platform/process.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"

// Through send_line like every protocol line: a front end that is already
// gone ends the engine here too.
static void print_banner() {
  send_line("Tarnwhistle 1.6.51 Qo");
  send_line("A UCI chess engine by the Tarnwhistle authors");
  send_line("Type \"uci\" to see its identity and its 45 options");
  send_line("Number of cpu's                 = %d.  ", cpu_count);
  send_line("Number of Threads actually used = %d.  ", thread_count);
  send_line("Credits");
  send_line("  Design and programming ..... the Tarnwhistle authors");
  send_line("  Search and threads ......... the Tarnwhistle authors");
  send_line("  Evaluation and tuning ...... the Tarnwhistle authors");
  send_line("  Opening book ............... 16-byte big-endian records, option BookFile");
  send_line("  Endgame bitbases ........... egbbso64.so from \"Bitbases Path\", when present");
  send_line("  Debug log .................. vask.log, after \"debug on\"");
  send_line("  Testing .................... everyone who played against it");
  send_line("  Bug reports ................ welcome, with the commands that led there");
  send_line("Thanks to all who report bugs and share games.");
}

void engine_main() {
  // Unbuffered: every protocol line reaches the front end at once, and no
  // input waits in a stdio buffer where the input poll cannot see it.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  platform_ignore_broken_pipe();
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  option_init_defaults();
  int threads_wanted = option_get_int("Number of Threads");
  int cpus = platform_cpu_count();
  cpu_count = cpus < MAX_THREADS ? cpus : MAX_THREADS;
  thread_count = resources_thread_count_for(threads_wanted);
  print_banner();

  startup_init_tables();
  resources_bitbases_load();

  engine_initialised = false;
  searching = false;
  delay_bestmove = false;
  bestmove_pending = false;
  search_limits_clear();
  search_state_reset();
  board_from_fen(root_position, START_FEN);
  from_startpos = true;
  game_move_count = 0;
  for (;;) loop_step();
}
