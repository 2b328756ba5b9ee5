#include "games/games_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

using Clock = std::chrono::steady_clock;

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
    if (std::sscanf(line.c_str(), "faults: crashes %d, illegal moves %d, time losses %d, hangs %d, error output %d%c",
                    &f.crashes, &f.illegal, &f.time_losses, &f.hangs, &f.error_output, &end) == 5)
      return f;
  }
  return std::nullopt;
}

std::string scripted_player(const std::string& dir, const std::string& behaviour,
                            const std::vector<std::string>& moves) {
  std::string path = dir + "/scripted_player.sh";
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
  std::string command = "/bin/sh " + shell_quote(path) + " " + behaviour;
  for (const auto& m : moves) {
    command += ' ';
    command += m;
  }
  return command;
}

// ---- ChildProcess ----

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& working_dir) {
  signal(SIGPIPE, SIG_IGN);
  ensure_standard_descriptors_open();
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return;
  std::vector<std::string> storage = argv;
  std::vector<char*> args;
  for (auto& a : storage) args.push_back(a.data());
  args.push_back(nullptr);
  const char* dir = working_dir.empty() ? nullptr : working_dir.c_str();
  pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(out_pipe[1], STDERR_FILENO);
    if (dir != nullptr && chdir(dir) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  pid_ = pid;
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (in_fd_ >= 0) close(in_fd_);
  if (pid_ > 0 && !exited_ && wait_exit(2000) < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool ChildProcess::send(const std::string& line) {
  if (in_fd_ < 0) return false;
  std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(in_fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (ended_ || out_fd_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd pfd{out_fd_, POLLIN, 0};
    int rc = poll(&pfd, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ended_ = true;
    else
      buffer_.append(buf, static_cast<size_t>(n));
  }
}

int ChildProcess::wait_exit(int timeout_ms) {
  if (exited_) return status_;
  if (pid_ <= 0) return -1;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if ((r < 0 && errno != EINTR) || Clock::now() >= deadline) return -1;
    usleep(2000);
  }
}
