// tw_match: a referee that plays games between two UCI engines.
//
// It talks to each engine the way a GUI does (uci, setoption, ucinewgame,
// isready, position startpos moves ..., go wtime .. btime .. winc .. binc ..),
// keeps both clocks itself (wall time from sending go to reading bestmove)
// and judges every move with the engine library's own move generator. It
// trusts nothing the engines say about the game: a move that is not legal
// loses, a bestmove after the flag has fallen loses on time, an engine that
// does not answer within its remaining time plus a grace period is killed
// (a hang), and one whose process goes away has crashed. Games end on
// checkmate, stalemate, threefold repetition, the fifty-move rule, dead
// material or a ply cap (a draw).
//
//   tw_match --engine1 CMD --engine2 CMD [options]
//
// CMD is a shell command line, so it may carry arguments. See usage() for the
// options. One line per game, then a summary; the exit status is 1 when any
// fault (crash, illegal move, time loss, hang, output on standard error)
// happened, 2 for a usage error, else 0.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "board/attack.h"
#include "board/hash.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "shell/startup.h"

using Clock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------- settings

struct EngineSettings {
  std::string command;
  std::vector<std::pair<std::string, std::string>> options;  // setoption name/value
  int depth = 0;                                             // > 0: "go depth N" instead of the clock
};

struct Settings {
  EngineSettings engine[2];
  int games = 2;
  long long base_ms = 10000, inc_ms = 100;
  int concurrency = 1;
  int max_plies = 500;
  int random_plies = 0;  // random legal opening plies, shared by each colour-swapped pair
  unsigned seed = 1;
  long long tolerance_ms = 50;    // a bestmove this late past the flag still counts
  long long grace_ms = 5000;      // wait past the flag before calling it a hang
  long long depth_timeout_ms = 60000;
  long long handshake_timeout_ms = 30000;
  std::string start_fen;  // empty: the standard start position
  std::string pgn_file;
  bool quiet = false;     // no per-game lines
};

// ---------------------------------------------------------------- engine process

// One engine as a child process with its standard streams on pipes. The
// command runs through /bin/sh in a process group of its own, so a kill
// reaches whatever the command started.
class Engine {
 public:
  enum class Read { LINE, TIMEOUT, END };

  ~Engine() { kill_now(); }

  bool start(const std::string& command) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return false;
    std::string shell_line = "exec " + command;
    const char* argv[] = {"/bin/sh", "-c", shell_line.c_str(), nullptr};
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      setpgid(0, 0);
      dup2(in_pipe[0], STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
      execv(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    setpgid(pid, pid);  // also here, so a kill right after start finds the group
    pid_ = pid;
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    out_buffer_.clear();
    err_buffer_.clear();
    out_ended_ = false;
    exit_text_.clear();
    return true;
  }

  bool running() const { return pid_ > 0; }

  bool send(const std::string& line) {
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

  // Next line of standard output (without its line feed or a carriage
  // return before it), or TIMEOUT at the deadline, or END when the output
  // has closed. Standard error is collected on the way.
  Read read_line(std::string& line, Clock::time_point deadline) {
    for (;;) {
      size_t nl = out_buffer_.find('\n');
      if (nl != std::string::npos) {
        line = out_buffer_.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out_buffer_.erase(0, nl + 1);
        return Read::LINE;
      }
      if (out_ended_ || out_fd_ < 0) return Read::END;
      long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::TIMEOUT;
      pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
      int rc = poll(fds, err_fd_ >= 0 ? 2 : 1, static_cast<int>(std::min(left, 1000LL)));
      if (rc < 0 && errno != EINTR) return Read::END;
      if (err_fd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) drain_stderr();
      if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
          out_ended_ = true;
        else
          out_buffer_.append(buf, static_cast<size_t>(n));
      }
    }
  }

  // Reads until a line starting with prefix; false on timeout or end.
  Read expect(const std::string& prefix, Clock::time_point deadline, std::string* found = nullptr) {
    std::string line;
    for (;;) {
      Read r = read_line(line, deadline);
      if (r != Read::LINE) return r;
      if (line.compare(0, prefix.size(), prefix) == 0) {
        if (found != nullptr) *found = line;
        return r;
      }
    }
  }

  // Complete lines written to standard error since the last call.
  std::vector<std::string> take_stderr_lines() {
    drain_stderr();
    std::vector<std::string> lines;
    size_t nl;
    while ((nl = err_buffer_.find('\n')) != std::string::npos) {
      lines.push_back(err_buffer_.substr(0, nl));
      err_buffer_.erase(0, nl + 1);
    }
    return lines;
  }

  // After the output ended: how the process went, e.g. "killed by signal 11
  // (Segmentation fault)". Waits up to a second for it to go.
  std::string exit_description() {
    if (pid_ > 0) reap(1000);
    return exit_text_;
  }

  // Asks the engine to quit; kills it when it is still there after a while.
  // Returns false when it ended abnormally (a signal or a non-zero status).
  bool quit() {
    if (pid_ <= 0) return exit_ok_;
    send("quit");
    reap(3000);
    if (pid_ > 0) {
      kill_now();
      exit_text_ = "did not quit";
      return false;
    }
    return exit_ok_;
  }

  void kill_now() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    close_fds();
  }

 private:
  void drain_stderr() {
    if (err_fd_ < 0) return;
    char buf[4096];
    for (;;) {
      ssize_t n = read(err_fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        // Closed: poll would report it again and again.
        close(err_fd_);
        err_fd_ = -1;
        break;
      }
      if (n < 0) break;
      err_buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  void reap(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        drain_stderr();
        close_fds();
        char text[160];
        if (WIFEXITED(status)) {
          std::snprintf(text, sizeof text, "exited with status %d", WEXITSTATUS(status));
          exit_ok_ = WEXITSTATUS(status) == 0;
        } else if (WIFSIGNALED(status)) {
          std::snprintf(text, sizeof text, "killed by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
          exit_ok_ = false;
        } else {
          std::snprintf(text, sizeof text, "ended with wait status %d", status);
          exit_ok_ = false;
        }
        exit_text_ = text;
        return;
      }
      if (r < 0 && errno != EINTR) {
        pid_ = -1;
        close_fds();
        exit_text_ = "lost";
        exit_ok_ = false;
        return;
      }
      if (Clock::now() >= deadline) {
        exit_text_ = "still running";
        return;
      }
      usleep(2000);
    }
  }

  void close_fds() {
    for (int* fd : {&in_fd_, &out_fd_, &err_fd_})
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
  }

  pid_t pid_ = -1;
  int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_buffer_, err_buffer_;
  bool out_ended_ = false;
  bool exit_ok_ = true;
  std::string exit_text_;
};

// ---------------------------------------------------------------- chess helpers

std::string move_text(Move m) {
  char buf[8];
  move_to_text(m, buf, sizeof buf);
  return buf;
}

std::string square_text(Square sq) {
  return {static_cast<char>('a' + square_file(sq) - FILE_A), static_cast<char>('1' + square_rank(sq) - RANK_1)};
}

char piece_san_letter(Piece p) {
  if (p & KING_FLAG) return 'K';
  if ((p & QUEEN_FLAGS) == QUEEN_FLAGS) return 'Q';
  if (p & ROOK_FLAG) return 'R';
  if (p & BISHOP_FLAG) return 'B';
  if (p & KNIGHT_FLAG) return 'N';
  return 'P';
}

// Full-move number in the sixth field of a FEN text; 1 when it is missing.
int fen_move_number(const std::string& fen) {
  std::istringstream fields(fen);
  std::string field;
  for (int i = 0; i < 6 && fields >> field; i++)
    if (i == 5) return std::max(1, std::atoi(field.c_str()));
  return 1;
}

// FEN of the position with the game's full-move number (the position record
// keeps no move number of its own).
std::string fen_of(const Position& pos, int move_number) {
  char buf[128];
  board_to_fen(pos, buf, sizeof buf);
  std::string fen = buf;
  size_t last = fen.rfind(' ');
  if (last != std::string::npos) fen = fen.substr(0, last + 1) + std::to_string(move_number);
  return fen;
}

// Standard algebraic notation of a legal move, for the PGN file.
std::string move_san(Position& pos, Move m, const MoveList& legal) {
  Square from = move_from_sq(m), to = move_to_sq(m);
  Piece p = pos.cells[from];
  std::string san;
  if (move_kind(m) == MOVE_CASTLE) {
    san = square_file(to) == FILE_G ? "O-O" : "O-O-O";
  } else {
    bool capture = pos.cells[to] != EMPTY || move_kind(m) == MOVE_EN_PASSANT;
    if (piece_is_pawn(p)) {
      if (capture) san = square_text(from).substr(0, 1) + "x";
      san += square_text(to);
      if (move_is_promotion(m)) {
        san += '=';
        san += piece_san_letter(move_promotion_piece(m));
      }
    } else {
      san = piece_san_letter(p);
      // Name the from-file, else the from-rank, else both, when another
      // piece of the same kind can go to the same square.
      bool clash = false, same_file = false, same_rank = false;
      for (int i = 0; i < legal.count; i++) {
        Move o = legal.moves[i];
        Square of = move_from_sq(o);
        if (o == m || move_to_sq(o) != to || of == from || pos.cells[of] != p) continue;
        clash = true;
        same_file |= square_file(of) == square_file(from);
        same_rank |= square_rank(of) == square_rank(from);
      }
      std::string from_text = square_text(from);
      if (clash) {
        if (!same_file)
          san += from_text[0];
        else if (!same_rank)
          san += from_text[1];
        else
          san += from_text;
      }
      if (capture) san += 'x';
      san += square_text(to);
    }
  }
  UndoRecord undo;
  board_make_move(pos, m, undo);
  if (attack_in_check(pos)) {
    MoveList replies;
    gen_legal(replies, pos);
    san += replies.count == 0 ? '#' : '+';
  }
  board_unmake_move(pos, m, undo);
  return san;
}

// The key for repetitions: an en-passant target only counts when the
// capture is really possible, which the position key does not know about a
// pinned pawn.
HashKey repetition_key(const Position& pos, const MoveList& legal) {
  HashKey key = pos.key;
  if (pos.ep_square != SQUARE_NONE) {
    bool capture = false;
    for (int i = 0; i < legal.count; i++) capture |= move_kind(legal.moves[i]) == MOVE_EN_PASSANT;
    if (!capture) key ^= hash_ep_key(pos.ep_square);
  }
  return key;
}

// Neither side can ever mate: no pawns, rooks or queens, and either at most
// one minor piece in all or only bishops that all stand on one square colour.
bool dead_material(const Position& pos) {
  int minors = 0, knights = 0, light = 0, dark = 0;
  for (int rank = RANK_1; rank <= RANK_8; rank++)
    for (int file = FILE_A; file <= FILE_H; file++) {
      Piece p = pos.cells[square_make(file, rank)];
      if (p == EMPTY || (p & KING_FLAG)) continue;
      if (piece_is_pawn(p) || (p & ROOK_FLAG)) return false;
      minors++;
      if (p & KNIGHT_FLAG)
        knights++;
      else if ((file + rank) & 1)
        light++;
      else
        dark++;
    }
  if (minors <= 1) return true;
  return knights == 0 && (light == 0 || dark == 0);
}

// ---------------------------------------------------------------- games

enum Fault { CRASH, ILLEGAL, TIME_LOSS, HANG, ERROR_OUTPUT, FAULT_KINDS };
const char* const FAULT_NAMES[FAULT_KINDS] = {"crashes", "illegal moves", "time losses", "hangs", "error output"};

enum Ending {
  CHECKMATE,
  STALEMATE,
  REPETITION,
  FIFTY_MOVES,
  DEAD_MATERIAL,
  PLY_CAP,
  BY_ILLEGAL,
  BY_TIME,
  BY_HANG,
  BY_CRASH,
  ENDING_KINDS
};
const char* const ENDING_NAMES[ENDING_KINDS] = {"checkmate",     "stalemate",         "threefold repetition",
                                                "fifty-move rule", "insufficient material", "ply cap",
                                                "illegal move",  "time forfeit",      "hang",
                                                "crash"};

struct GameRecord {
  int number = 0;        // 1-based
  int white = 0;         // engine index (0 or 1) playing White
  std::string start_fen;  // FEN of the first position
  std::vector<std::string> san;
  std::string result = "*";  // from White's view
  Ending ending = PLY_CAP;
  std::string detail;           // what happened, for faults
  int faults[2][FAULT_KINDS] = {};
  int late_moves[2] = {};       // past the flag but within the tolerance
  long long worst_overrun[2] = {};
  long long least_left[2] = {-1, -1};  // smallest clock left after a move, -1 before any
  int random_plies = 0;
  std::string names[2];
};

struct Player {
  Engine process;
  std::string name;
};

class Match {
 public:
  explicit Match(const Settings& s) : s_(s), records_(static_cast<size_t>(s.games)) {}

  int run() {
    std::vector<std::thread> workers;
    int threads = std::max(1, std::min(s_.concurrency, s_.games));
    for (int i = 0; i < threads; i++) workers.emplace_back([this] { worker(); });
    for (auto& w : workers) w.join();
    if (!s_.pgn_file.empty()) write_pgn();
    return summary();
  }

 private:
  void worker() {
    Player players[2];
    for (;;) {
      int index = next_game_++;
      if (index >= s_.games) break;
      GameRecord& g = records_[static_cast<size_t>(index)];
      g.number = index + 1;
      g.white = index % 2;
      play_game(players, g);
      report_game(g);
    }
    for (int e = 0; e < 2; e++)
      if (players[e].process.running() && !players[e].process.quit()) {
        std::lock_guard<std::mutex> lock(out_mutex_);
        std::printf("engine %d (%s) %s at the end of the match\n", e + 1, players[e].name.c_str(),
                    players[e].process.exit_description().c_str());
        closing_crashes_[e]++;
      }
  }

  Clock::time_point after_ms(long long ms) { return Clock::now() + std::chrono::milliseconds(ms); }

  // Starts the engine when it is not running and brings it to a new game.
  // On failure records the fault and returns false.
  bool prepare(Player& pl, int e, GameRecord& g) {
    Engine& eng = pl.process;
    std::string line;
    if (!eng.running()) {
      if (!eng.start(s_.engine[e].command)) {
        fault(g, e, CRASH, "cannot start \"" + s_.engine[e].command + "\"");
        return false;
      }
      eng.send("uci");
      pl.name.clear();
      for (;;) {
        auto r = eng.read_line(line, after_ms(s_.handshake_timeout_ms));
        if (r == Engine::Read::TIMEOUT) return handshake_failed(pl, e, g, "uciok", true);
        if (r == Engine::Read::END) return handshake_failed(pl, e, g, "uciok", false);
        if (line.rfind("id name ", 0) == 0) pl.name = line.substr(8);
        if (line == "uciok") break;
      }
      if (pl.name.empty()) pl.name = "engine " + std::to_string(e + 1);
      for (const auto& [name, value] : s_.engine[e].options) eng.send("setoption name " + name + " value " + value);
    }
    eng.send("ucinewgame");
    eng.send("isready");
    auto r = eng.expect("readyok", after_ms(s_.handshake_timeout_ms));
    if (r != Engine::Read::LINE) return handshake_failed(pl, e, g, "readyok", r == Engine::Read::TIMEOUT);
    return true;
  }

  bool handshake_failed(Player& pl, int e, GameRecord& g, const char* wanted, bool timeout) {
    if (timeout) {
      pl.process.kill_now();
      fault(g, e, HANG, std::string("no ") + wanted + " within " + std::to_string(s_.handshake_timeout_ms) + " ms");
    } else {
      fault(g, e, CRASH, std::string("ended before ") + wanted + ": " + pl.process.exit_description());
    }
    return false;
  }

  void fault(GameRecord& g, int e, Fault f, const std::string& text) {
    g.faults[e][f]++;
    if (!g.detail.empty()) g.detail += "; ";
    g.detail += "engine " + std::to_string(e + 1) + " " + text;
  }

  // The engine playing side c lost through a fault.
  void forfeit(GameRecord& g, Colour c, Ending how) {
    g.result = c == WHITE ? "0-1" : "1-0";
    g.ending = how;
  }

  void collect_stderr(Player* players, GameRecord& g) {
    for (int e = 0; e < 2; e++)
      for (const auto& line : players[e].process.take_stderr_lines()) fault(g, e, ERROR_OUTPUT, "said on stderr: " + line);
  }

  void play_game(Player* players, GameRecord& g) {
    Position pos;
    g.start_fen = s_.start_fen.empty() ? START_FEN : s_.start_fen;
    board_from_fen(pos, g.start_fen.c_str());
    int move_number = fen_move_number(g.start_fen);
    for (int e = 0; e < 2; e++)
      if (!prepare(players[e], e, g)) {
        // An engine that cannot even start the game loses it.
        forfeit(g, e == g.white ? WHITE : BLACK, g.faults[e][HANG] ? BY_HANG : BY_CRASH);
        for (int k = 0; k < 2; k++) g.names[k] = players[k].name;
        return;
      }
    for (int e = 0; e < 2; e++) g.names[e] = players[e].name;

    std::string position_cmd = s_.start_fen.empty() ? "position startpos" : "position fen " + s_.start_fen;
    std::string moves_text;
    std::map<HashKey, int> seen;
    long long clock_ms[2] = {s_.base_ms, s_.base_ms};
    // Both games of a colour-swapped pair get the same random opening.
    std::mt19937 rng(s_.seed * 7919u + static_cast<unsigned>((g.number - 1) / 2));

    for (int ply = 0;; ply++) {
      MoveList legal;
      gen_legal(legal, pos);
      HashKey key = repetition_key(pos, legal);
      int occurrences = ++seen[key];
      bool in_check = attack_in_check(pos);
      if (legal.count == 0) {
        g.result = in_check ? (pos.side_to_move == WHITE ? "0-1" : "1-0") : "1/2-1/2";
        g.ending = in_check ? CHECKMATE : STALEMATE;
        break;
      }
      Ending draw = ENDING_KINDS;
      if (pos.fifty_count >= 100)
        draw = FIFTY_MOVES;
      else if (occurrences >= 3)
        draw = REPETITION;
      else if (dead_material(pos))
        draw = DEAD_MATERIAL;
      else if (ply >= s_.max_plies)
        draw = PLY_CAP;
      if (draw != ENDING_KINDS) {
        g.result = "1/2-1/2";
        g.ending = draw;
        break;
      }

      Colour side = pos.side_to_move;
      Move chosen = MOVE_NONE;
      if (ply < s_.random_plies) {
        chosen = legal.moves[std::uniform_int_distribution<int>(0, legal.count - 1)(rng)];
        g.random_plies++;
      } else {
        int e = side == WHITE ? g.white : 1 - g.white;
        chosen = engine_move(players[e], e, g, pos, legal, position_cmd + moves_text, fen_of(pos, move_number), clock_ms);
        collect_stderr(players, g);
        if (chosen == MOVE_NONE) break;  // the game was forfeited
      }
      g.san.push_back(move_san(pos, chosen, legal));
      moves_text += (moves_text.empty() ? " moves " : " ") + move_text(chosen);
      if (side == BLACK) move_number++;
      UndoRecord undo;
      board_make_move(pos, chosen, undo);
    }
    collect_stderr(players, g);
  }

  // Asks the engine for its move. MOVE_NONE when it forfeited the game
  // (the record says how).
  Move engine_move(Player& pl, int e, GameRecord& g, const Position& pos, const MoveList& legal,
                   const std::string& position_line, const std::string& fen, long long* clock_ms) {
    Colour side = pos.side_to_move;
    Engine& eng = pl.process;
    int depth = s_.engine[e].depth;
    std::string go;
    if (depth > 0) {
      go = "go depth " + std::to_string(depth);
    } else {
      go = "go wtime " + std::to_string(clock_ms[WHITE]) + " btime " + std::to_string(clock_ms[BLACK]) + " winc " +
           std::to_string(s_.inc_ms) + " binc " + std::to_string(s_.inc_ms);
    }
    std::string where = " (after \"" + position_line + "\", FEN " + fen + ", \"" + go + "\")";
    eng.send(position_line);
    auto sent = Clock::now();
    eng.send(go);
    long long wait_ms = depth > 0 ? s_.depth_timeout_ms : clock_ms[side] + s_.grace_ms;
    auto deadline = sent + std::chrono::milliseconds(wait_ms);
    std::string line;
    for (;;) {
      auto r = eng.read_line(line, deadline);
      if (r == Engine::Read::TIMEOUT) {
        eng.kill_now();
        fault(g, e, HANG, "gave no bestmove within " + std::to_string(wait_ms) + " ms, killed" + where);
        forfeit(g, side, BY_HANG);
        return MOVE_NONE;
      }
      if (r == Engine::Read::END) {
        std::string how = eng.exit_description();
        eng.kill_now();
        fault(g, e, CRASH, how + " while thinking" + where);
        forfeit(g, side, BY_CRASH);
        return MOVE_NONE;
      }
      if (line == "bestmove" || line.rfind("bestmove ", 0) == 0) break;
    }
    long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    std::istringstream words(line);
    std::string word, text;
    words >> word >> text;

    if (depth <= 0) {
      long long overrun = elapsed - clock_ms[side];
      if (overrun > s_.tolerance_ms) {
        fault(g, e, TIME_LOSS,
              "answered \"" + line + "\" after " + std::to_string(elapsed) + " ms with " + std::to_string(clock_ms[side]) +
                  " ms on its clock" + where);
        forfeit(g, side, BY_TIME);
        return MOVE_NONE;
      }
      if (overrun > 0) {
        g.late_moves[e]++;
        g.worst_overrun[e] = std::max(g.worst_overrun[e], overrun);
      }
      long long left = std::max(0LL, clock_ms[side] - elapsed);
      if (g.least_left[e] < 0 || left < g.least_left[e]) g.least_left[e] = left;
      clock_ms[side] = left + s_.inc_ms;
    }
    for (int i = 0; i < legal.count; i++)
      if (move_text(legal.moves[i]) == text) return legal.moves[i];
    fault(g, e, ILLEGAL, "played the illegal move \"" + text + "\"" + where);
    forfeit(g, side, BY_ILLEGAL);
    return MOVE_NONE;
  }

  void report_game(const GameRecord& g) {
    std::lock_guard<std::mutex> lock(out_mutex_);
    if (s_.quiet && g.detail.empty()) return;
    std::printf("game %d: %s (engine %d) - %s (engine %d): %s, %s, %zu plies%s%s\n", g.number, g.names[g.white].c_str(),
                g.white + 1, g.names[1 - g.white].c_str(), 2 - g.white, g.result.c_str(), ENDING_NAMES[g.ending],
                g.san.size(), g.detail.empty() ? "" : "; ", g.detail.c_str());
    std::fflush(stdout);
  }

  int summary() {
    int wins = 0, draws = 0, losses = 0, unfinished = 0;
    int endings[ENDING_KINDS] = {};
    int faults[2][FAULT_KINDS] = {};
    int late[2] = {};
    long long overrun[2] = {};
    long long least_left[2] = {-1, -1};
    for (const auto& g : records_) {
      endings[g.ending]++;
      if (g.result == "1/2-1/2")
        draws++;
      else if (g.result == "*")
        unfinished++;
      else if ((g.result == "1-0") == (g.white == 0))
        wins++;
      else
        losses++;
      for (int e = 0; e < 2; e++) {
        for (int f = 0; f < FAULT_KINDS; f++) faults[e][f] += g.faults[e][f];
        late[e] += g.late_moves[e];
        overrun[e] = std::max(overrun[e], g.worst_overrun[e]);
        if (g.least_left[e] >= 0 && (least_left[e] < 0 || g.least_left[e] < least_left[e]))
          least_left[e] = g.least_left[e];
      }
    }
    for (int e = 0; e < 2; e++) faults[e][CRASH] += closing_crashes_[e];
    int total_faults = 0;
    std::printf("games %d: engine 1 wins %d, draws %d, losses %d", s_.games, wins, draws, losses);
    if (unfinished) std::printf(", unfinished %d", unfinished);
    std::printf("\nendings:");
    for (int k = 0; k < ENDING_KINDS; k++) std::printf("%s %s %d", k ? "," : "", ENDING_NAMES[k], endings[k]);
    std::printf("\nfaults:");
    for (int f = 0; f < FAULT_KINDS; f++) {
      int n = faults[0][f] + faults[1][f];
      total_faults += n;
      std::printf("%s %s %d", f ? "," : "", FAULT_NAMES[f], n);
    }
    std::printf("\n");
    for (int e = 0; e < 2; e++) {
      std::printf("engine %d faults:", e + 1);
      for (int f = 0; f < FAULT_KINDS; f++) std::printf("%s %s %d", f ? "," : "", FAULT_NAMES[f], faults[e][f]);
      std::printf("; moves past the flag within %lld ms: %d (largest overrun %lld ms)", s_.tolerance_ms, late[e],
                  overrun[e]);
      if (least_left[e] >= 0) std::printf("; least clock left %lld ms", least_left[e]);
      std::printf("\n");
    }
    std::printf("%s\n", total_faults ? "FAULTS" : "no faults");
    return total_faults ? 1 : 0;
  }

  void write_pgn() {
    std::ofstream out(s_.pgn_file);
    char date[16];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y.%m.%d", std::localtime(&now));
    for (const auto& g : records_) {
      out << "[Event \"tw_match\"]\n[Site \"local\"]\n[Date \"" << date << "\"]\n[Round \"" << g.number << "\"]\n";
      out << "[White \"" << g.names[g.white] << "\"]\n[Black \"" << g.names[1 - g.white] << "\"]\n";
      out << "[Result \"" << g.result << "\"]\n";
      if (!s_.start_fen.empty()) out << "[SetUp \"1\"]\n[FEN \"" << g.start_fen << "\"]\n";
      out << "[TimeControl \"" << s_.base_ms / 1000.0 << "+" << s_.inc_ms / 1000.0 << "\"]\n";
      out << "[PlyCount \"" << g.san.size() << "\"]\n[Termination \"" << ENDING_NAMES[g.ending] << "\"]\n\n";
      Position pos;
      board_from_fen(pos, g.start_fen.c_str());
      int move_number = fen_move_number(g.start_fen);
      bool black = pos.side_to_move == BLACK;
      std::string text;
      for (size_t i = 0; i < g.san.size(); i++) {
        if (!black)
          text += std::to_string(move_number) + ". ";
        else if (i == 0)
          text += std::to_string(move_number) + "... ";
        text += g.san[i];
        if (static_cast<int>(i) + 1 == g.random_plies) text += " {random opening}";
        text += ' ';
        if (black) move_number++;
        black = !black;
      }
      text += '{';
      text += ENDING_NAMES[g.ending];
      if (!g.detail.empty()) {
        text += ": ";
        text += g.detail;
      }
      text += "} ";
      text += g.result;
      // Lines of at most about 80 characters.
      std::string line;
      std::istringstream words(text);
      std::string w;
      while (words >> w) {
        if (!line.empty() && line.size() + 1 + w.size() > 79) {
          out << line << "\n";
          line.clear();
        }
        if (!line.empty()) line += ' ';
        line += w;
      }
      out << line << "\n\n";
    }
  }

  const Settings& s_;
  std::vector<GameRecord> records_;
  std::atomic<int> next_game_{0};
  std::mutex out_mutex_;
  int closing_crashes_[2] = {};  // abnormal ends at the final quit
};

// ---------------------------------------------------------------- command line

void usage() {
  std::fprintf(stderr,
               "usage: tw_match --engine1 CMD --engine2 CMD [options]\n"
               "  --games N            games to play (default 2); colours alternate, engine 1 white first\n"
               "  --tc BASE+INC        time control in milliseconds (default 10000+100)\n"
               "  --depth1 D, --depth2 D  send \"go depth D\" to that engine instead of the clock\n"
               "  --option1 NAME=VALUE, --option2 NAME=VALUE  setoption for that engine (repeatable)\n"
               "  --concurrency K      games played at the same time (default 1)\n"
               "  --max-plies P        a game reaching P plies is a draw (default 500)\n"
               "  --random-plies R     R random legal opening plies, the same for both games of a pair\n"
               "  --seed S             seed for the random openings (default 1)\n"
               "  --fen FEN            start from this position instead of the standard one\n"
               "  --tolerance MS       a bestmove this late past the flag still counts (default 50)\n"
               "  --grace MS           wait this long past the flag before calling it a hang (default 5000)\n"
               "  --depth-timeout MS   hang limit for a fixed-depth search (default 60000)\n"
               "  --pgn FILE           write the games as PGN\n"
               "  --quiet              print only games with faults, and the summary\n");
}

bool parse_number(const char* text, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
  out = v;
  return true;
}

bool parse_args(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--quiet") {
      s.quiet = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tw_match: %s needs a value\n", a.c_str());
      return false;
    }
    const char* v = argv[++i];
    long long n = 0;
    auto number = [&](long long& target) {
      if (!parse_number(v, n)) {
        std::fprintf(stderr, "tw_match: bad number \"%s\" for %s\n", v, a.c_str());
        return false;
      }
      target = n;
      return true;
    };
    auto small = [&](auto& target) {
      long long t = 0;
      if (!number(t)) return false;
      target = static_cast<std::remove_reference_t<decltype(target)>>(t);
      return true;
    };
    if (a == "--engine1" || a == "--engine2") {
      s.engine[a.back() - '1'].command = v;
    } else if (a == "--option1" || a == "--option2") {
      std::string o = v;
      size_t eq = o.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "tw_match: option \"%s\" is not NAME=VALUE\n", v);
        return false;
      }
      s.engine[a.back() - '1'].options.emplace_back(o.substr(0, eq), o.substr(eq + 1));
    } else if (a == "--depth1" || a == "--depth2") {
      if (!small(s.engine[a.back() - '1'].depth)) return false;
    } else if (a == "--tc") {
      std::string t = v;
      size_t plus = t.find('+');
      std::string base = t.substr(0, plus), inc = plus == std::string::npos ? "0" : t.substr(plus + 1);
      if (!parse_number(base.c_str(), s.base_ms) || !parse_number(inc.c_str(), s.inc_ms)) {
        std::fprintf(stderr, "tw_match: bad time control \"%s\" (BASE+INC in ms)\n", v);
        return false;
      }
    } else if (a == "--games") {
      if (!small(s.games)) return false;
    } else if (a == "--concurrency") {
      if (!small(s.concurrency)) return false;
    } else if (a == "--max-plies") {
      if (!small(s.max_plies)) return false;
    } else if (a == "--random-plies") {
      if (!small(s.random_plies)) return false;
    } else if (a == "--seed") {
      if (!small(s.seed)) return false;
    } else if (a == "--tolerance") {
      if (!number(s.tolerance_ms)) return false;
    } else if (a == "--grace") {
      if (!number(s.grace_ms)) return false;
    } else if (a == "--depth-timeout") {
      if (!number(s.depth_timeout_ms)) return false;
    } else if (a == "--fen") {
      s.start_fen = v;
    } else if (a == "--pgn") {
      s.pgn_file = v;
    } else {
      std::fprintf(stderr, "tw_match: unknown argument %s\n", a.c_str());
      return false;
    }
  }
  if (s.engine[0].command.empty() || s.engine[1].command.empty()) {
    std::fprintf(stderr, "tw_match: both --engine1 and --engine2 are needed\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse_args(argc, argv, settings)) {
    usage();
    return 2;
  }
  // An engine that goes away must not take the referee with it.
  signal(SIGPIPE, SIG_IGN);
  startup_init_tables();
  if (!settings.start_fen.empty()) {
    Position pos;
    board_from_fen(pos, settings.start_fen.c_str());
    if (!pos.legal_kings) {
      std::fprintf(stderr, "tw_match: the FEN \"%s\" is not a playable position\n", settings.start_fen.c_str());
      return 2;
    }
  }
  Match match(settings);
  return match.run();
}
