// Helpers of the game tests: running the match referee and reading its
// report, a scripted UCI player for the referee's own checks, and a child
// process on pipes for driving a front end (the xboard adapter).
#pragma once

#include <optional>
#include <string>
#include <vector>

// ---- the match referee ----

struct MatchRun {
  int exit_status = -1;  // exit status of tw_match, -1 when it did not end normally
  std::string output;    // its standard output and standard error
};

// Single-quoted for /bin/sh.
std::string shell_quote(const std::string& text);
// Runs tw_match (TW_MATCH_PATH) with the arguments (each quoted for the shell).
MatchRun run_match(const std::vector<std::string>& args);
// The per-game lines ("game N: ...") of a report.
std::vector<std::string> match_game_lines(const std::string& output);
// Fault counts from the summary line "faults: crashes C, illegal moves I,
// time losses T, hangs H, error output E"; nullopt when the line is missing.
struct MatchFaults {
  int crashes, illegal, time_losses, hangs, error_output;
  int total() const { return crashes + illegal + time_losses + hangs + error_output; }
};
std::optional<MatchFaults> match_faults(const std::string& output);

// Writes a POSIX shell script that speaks just enough UCI to play a fixed
// list of moves, one per go (bestmove 0000 when the list runs out; the list
// starts again after ucinewgame). The behaviour on go is one of:
//   "play"     answer at once
//   "hang"     never answer
//   "crash"    die of SIGSEGV
//   "slowS"    sleep S seconds (e.g. "slow0.5"), then answer
//   "noise"    write a line to standard error, then answer
// Returns the command line that runs it with the given moves.
std::string scripted_player(const std::string& dir, const std::string& behaviour,
                            const std::vector<std::string>& moves);

