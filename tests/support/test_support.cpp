/*
 * Supplies test binaries with one-time table set-up, temporary directories and a child process
 * driven over three pipes. Standard output is read on demand by the calling thread into a buffer
 * that is split into lines, while a background thread gathers standard error under a mutex.
 * Waiting calls work against a steady-clock deadline. The child is reaped through wait_exit or the
 * destructor, and the reader thread is joined before its descriptor is closed.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/move.h"
#include "shell/poll.h"
#include "shell/startup.h"

namespace {

// A search run inside a test process must never read the test runner's
// standard input: at its end the command loop would end the process with
// status 0 in the middle of a test, which the runner counts as a pass. Tests
// of the poll itself switch reading back on.
const bool input_reading_off = [] {
  search_poll_read_input(false);
  return true;
}();

}  // namespace

void test_init_tables() {
  static std::once_flag once;
  std::call_once(once, [] { startup_init_tables(); });
}

std::unique_ptr<Position> test_position(const char* fen) {
  test_init_tables();
  auto pos = std::make_unique<Position>();
  board_from_fen(*pos, fen);
  return pos;
}

std::string test_move_text(Move m) {
  char buf[8];
  move_to_text(m, buf, sizeof buf);
  return buf;
}

std::string test_data_path(const std::string& name) { return std::string(TW_TEST_DATA_DIR) + "/" + name; }

// ---- TempDir ----

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwhistle-test-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
  // own terminator.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
  // The path is empty when the directory could not be created, and then there is nothing to
  // remove.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::optional<std::string> TempDir::read_file(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- EngineProcess ----

using Clock = std::chrono::steady_clock;

// The result is clamped at 0 because poll takes a negative timeout as an endless wait.
static int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

EngineProcess::EngineProcess() : EngineProcess(Options{}) {}

EngineProcess::EngineProcess(const Options& options) { start(options); }

// When the test itself runs with a standard stream closed (a CI without
// standard input), a new pipe could take descriptor 0, 1 or 2 and the
// child's redirection would go wrong; fill such gaps with /dev/null first.
void ensure_standard_descriptors_open() {
  // Going upwards matters: open returns the lowest free descriptor, so a closed 0 is filled
  // directly and dup2 is needed only if another number comes back.
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) == -1) {
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
}

void EngineProcess::start(const Options& options) {
  // A child that has gone must not kill the test with SIGPIPE on send().
  signal(SIGPIPE, SIG_IGN);
  ensure_standard_descriptors_open();
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the new program. Were the write end of its
  // own input to stay open there, the child would not see end of file after close_input. The
  // copies made by dup2 do not carry the flag and survive.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return;

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::string program = options.program.empty() ? std::string(TW_ENGINE_PATH) : options.program;
  std::vector<std::string> args_storage;
  args_storage.push_back(program);
  for (const auto& a : options.args) args_storage.push_back(a);
  // Pointers are taken only after args_storage is complete, since a later push_back could move the
  // strings.
  std::vector<char*> argv;
  for (auto& a : args_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* dir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();

  pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // These statuses reach the test through wait_exit: 126 for a working directory that cannot be
    // entered, 127 for a program that cannot be executed.
    if (dir != nullptr && chdir(dir) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  pid_ = pid;
  // The parent must drop the child's ends, or its reads would not reach end of file once the child
  // is gone.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  err_reader_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      ssize_t n = read(err_fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(err_mutex_);
      err_text_.append(buf, static_cast<size_t>(n));
    }
  });
}

// Closing the input first lets the child end by itself; it gets two seconds before SIGKILL. The
// join comes before err_fd_ is closed because the reader still uses that descriptor.
EngineProcess::~EngineProcess() {
  close_input();
  if (pid_ > 0 && !exited_) {
    if (wait_exit(2000) < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (err_reader_.joinable()) err_reader_.join();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool EngineProcess::send_raw(const std::string& bytes) {
  if (in_fd_ < 0) return false;
  size_t done = 0;
  // A pipe may accept part of the data, so writing resumes at the first byte not yet taken.
  while (done < bytes.size()) {
    ssize_t n = write(in_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool EngineProcess::send(const std::string& line) { return send_raw(line + "\n"); }

// Buffered lines are served before the pipe is polled, so a timeout of 0 still returns a line
// already received. One read may bring several lines or a partial one; the rest waits in
// out_buffer_ for the next call.
std::optional<std::string> EngineProcess::read_line(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = out_buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = out_buffer_.substr(0, nl);
      out_buffer_.erase(0, nl + 1);
      lines_.push_back(line);
      return line;
    }
    if (out_eof_ || out_fd_ < 0) return std::nullopt;
    pollfd pfd{out_fd_, POLLIN, 0};
    int rc = poll(&pfd, 1, ms_left(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;
    char buf[65536];
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read error counts as the end too. Text left without a line feed is not returned as a
      // line.
      out_eof_ = true;
      continue;
    }
    out_buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> EngineProcess::expect_line_starting(const std::string& prefix, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // One deadline covers all the lines skipped, so steady unrelated output does not extend the
    // wait.
    auto line = read_line(ms_left(deadline));
    if (!line) return std::nullopt;
    if (line->compare(0, prefix.size(), prefix) == 0) return line;
  }
}

void EngineProcess::close_input() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

void EngineProcess::close_output() {
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

int EngineProcess::wait_exit(int timeout_ms) {
  // The status is kept because a process can be reaped once; a second waitpid would fail.
  if (exited_) return exit_status_;
  if (pid_ <= 0) return -1;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      if (WIFEXITED(status))
        exit_status_ = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        exit_status_ = 128 + WTERMSIG(status);
      return exit_status_;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) return -1;
    usleep(2000);
  }
}

std::string EngineProcess::stderr_text() {
  // After the exit the pipe reaches its end, so the reader finishes.
  if (exited_ && err_reader_.joinable()) err_reader_.join();
  std::lock_guard<std::mutex> lock(err_mutex_);
  return err_text_;
}

bool EngineProcess::wait_stderr_containing(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    {
      // The inner block releases the mutex before the sleep so that the reader can append
      // meanwhile. The text is checked before the deadline, so even a timeout of 0 looks once.
      std::lock_guard<std::mutex> lock(err_mutex_);
      if (err_text_.find(text) != std::string::npos) return true;
    }
    if (Clock::now() >= deadline) return false;
    usleep(2000);
  }
}
