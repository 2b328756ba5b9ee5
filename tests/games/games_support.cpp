/*
 * Runs the match program as a child process and reads its results back from the text it prints.
 * run_match returns the whole output with the exit status, and the two parsers pick the game lines
 * and the fault summary out of it. scripted_player supplies an opponent with fixed behaviour as a
 * command line, which run_match can pass on as a single quoted argument.
 */
#include "games/games_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_support.h"


// Inside single quotes the shell takes everything literally except the quote itself, so that one
// is written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

MatchRun run_match(const std::vector<std::string>& args) {
  ensure_standard_descriptors_open();
  std::string command = shell_quote(TW_MATCH_PATH);
  for (const auto& a : args) {
    command += ' ';
    command += shell_quote(a);
  }
  command += " 2>&1 </dev/null";
  MatchRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  int status = pclose(pipe);
  // A child that did not exit normally leaves exit_status at its initial value, as does a failed
  // popen.
  if (status != -1 && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

std::vector<std::string> match_game_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("game ", 0) == 0) lines.push_back(line);
  return lines;
}

std::optional<MatchFaults> match_faults(const std::string& output) {
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    MatchFaults f{};
    char end = 0;
    // The trailing %c must find nothing: a line with further text converts six items and is
    // rejected.
    if (std::sscanf(line.c_str(), "faults: crashes %d, illegal moves %d, time losses %d, hangs %d, error output %d%c",
                    &f.crashes, &f.illegal, &f.time_losses, &f.hangs, &f.error_output, &end) == 5)
      return f;
  }
  return std::nullopt;
}

std::string scripted_player(const std::string& dir, const std::string& behaviour,
                            const std::vector<std::string>& moves) {
  std::string path = dir + "/scripted_player.sh";
  // The temporary stream closes at the end of this statement, so the script is complete before its
  // command is returned.
  std::ofstream(path) << R"(#!/bin/sh
# A scripted UCI player: the first argument says how it behaves on go, the
# others are its moves, one per go.
behaviour=$1
shift
n=0
while IFS= read -r line; do
  case "$line" in
    uci) echo "id name Scripted $behaviour"; echo uciok ;;
    isready) echo readyok ;;
    ucinewgame) n=0 ;;
    go*)
      case "$behaviour" in
        hang) continue ;;
        crash) kill -SEGV $$ ;;
        slow*) sleep "${behaviour#slow}" ;;
        noise) echo "scripted player: something went wrong" >&2 ;;
      esac
      n=$((n + 1))
      eval "move=\${$n:-0000}"
      echo "bestmove $move" ;;
    quit) exit 0 ;;
  esac
done
)";
  // Behaviour and moves go in unquoted, so each must be a single plain shell word.
  std::string command = "/bin/sh " + shell_quote(path) + " " + behaviour;
  for (const auto& m : moves) {
    command += ' ';
    command += m;
  }
  return command;
}
