// Helpers shared by the test binaries: one-time table set-up and, for the
// protocol tests, a child engine process driven over pipes like a GUI does.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"

// Builds the engine's static tables once per test process.
void test_init_tables();
// A position from FEN, on the heap: the record is large (the key stack) and
// stays off the test's stack. Builds the tables first.
std::unique_ptr<Position> test_position(const char* fen);
// The UCI text of a move code ("e2e4", "e7e8q", "null").
std::string test_move_text(Move m);
// Path of a file in tests/data.
std::string test_data_path(const std::string& name);

// Opens /dev/null on any of the descriptors 0, 1, 2 that is closed.
void ensure_standard_descriptors_open();

// A fresh empty directory under the system's temporary directory, removed
// with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Contents of a file in the directory; nullopt when it does not exist.
  std::optional<std::string> read_file(const std::string& name) const;

 private:
  std::string path_;
};

// The engine binary (TW_ENGINE_PATH) as a child process with its standard
// input, output and error on pipes. Standard error is collected in the
// background so that the child never blocks on it. The destructor kills a
// child that is still running.
class EngineProcess {
 public:
  struct Options {
    std::vector<std::string> args;  // command-line arguments after the program name
    std::string working_dir;        // empty: the test's own working directory
    std::string program = "";       // empty: the engine under test
  };
  EngineProcess();
  explicit EngineProcess(const Options& options);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Writes line and a line feed to the child's standard input; false when
  // the pipe is closed.
  bool send(const std::string& line);
  // Writes raw bytes (no line feed added).
  bool send_raw(const std::string& bytes);
  // Next line of standard output without its line feed; nullopt when none
  // arrives within timeout_ms or the output has ended.
  std::optional<std::string> read_line(int timeout_ms = 5000);
  // Reads lines until one starts with prefix (returned) or timeout_ms passes
  // (nullopt). Every line read is kept in lines_seen().
  std::optional<std::string> expect_line_starting(const std::string& prefix, int timeout_ms = 5000);
  // Sends isready; true when readyok arrives within timeout_ms.
  bool ready(int timeout_ms = 5000) { return send("isready") && expect_line_starting("readyok", timeout_ms); }
  // The next bestmove line within timeout_ms; empty when none arrives.
  std::string bestmove(int timeout_ms) { return expect_line_starting("bestmove", timeout_ms).value_or(""); }
  // Reads the start-up banner up to its last line, "EgbbProbe ... Loaded!".
  bool skip_banner(int timeout_ms = 10000) { return expect_line_starting("EgbbProbe ", timeout_ms).has_value(); }
  // All stdout lines read so far, in order.
  const std::vector<std::string>& lines_seen() const { return lines_; }
  // Closes the child's standard input (the front end goes away).
  void close_input();
  // Closes our end of the child's standard output: a front end that stops
  // reading but keeps the engine's input open.
  void close_output();
  // Waits for the child to end: its exit status, 128 + signal number when a
  // signal ended it, or -1 when it is still running after timeout_ms.
  int wait_exit(int timeout_ms = 5000);
  // Everything the child wrote to standard error so far (all of it once the
  // child has ended and wait_exit has seen that).
  std::string stderr_text();
  // Waits until standard error contains text; false after timeout_ms.
  bool wait_stderr_containing(const std::string& text, int timeout_ms = 5000);

 private:
  void start(const Options& options);
  int pid_ = -1;
  int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
  int exit_status_ = -1;
  bool exited_ = false;
  std::string out_buffer_;
  bool out_eof_ = false;
  std::vector<std::string> lines_;
  std::mutex err_mutex_;
  std::string err_text_;
  std::thread err_reader_;
};
