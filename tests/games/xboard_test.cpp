// The engine behind a real front end: Debian's polyglot adapter turns it
// into an xboard engine, and the test plays the GUI's part (xboard,
// protover 2, new, level, time/otim, usermove, go) with random legal moves
// from the engine library's generator. Every "move" the engine sends back
// must be legal in the game so far, and the adapter's result line must agree
// with the final position.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "games/games_support.h"
#include "support/test_support.h"

namespace {

const char* const POLYGLOT = "/usr/games/polyglot";
constexpr int MOVES_PER_GAME = 40;  // full moves, then the test stops the game
constexpr int START_CENTISECONDS = 1000;

std::string text_of(Move m) { return test_move_text(m); }

// The game as the test sees it: position, legal moves, repetitions.
struct Game {
  Position pos;
  std::map<HashKey, int> seen;
  std::vector<std::string> moves;

  Game() {
    board_from_fen(pos, START_FEN);
    seen[pos.key]++;
  }
  MoveList legal() {
    MoveList list;
    gen_legal(list, pos);
    return list;
  }
  // The legal move with this text, or MOVE_NONE.
  Move find(const std::string& text) {
    MoveList list = legal();
    for (int i = 0; i < list.count; i++)
      if (text_of(list.moves[i]) == text) return list.moves[i];
    return MOVE_NONE;
  }
  void play(Move m) {
    moves.push_back(text_of(m));
    UndoRecord undo;
    board_make_move(pos, m, undo);
    seen[pos.key]++;
  }
  bool mated() { return legal().count == 0 && attack_in_check(pos); }
  bool over() { return legal().count == 0; }
  // A draw the adapter may claim for either side.
  bool drawn() {
    return (legal().count == 0 && !attack_in_check(pos)) || pos.fifty_count >= 100 || seen[pos.key] >= 3 ||
           dead_material();
  }
  // Bare kings, or a single minor piece besides them.
  bool dead_material() const {
    if (pos.pawn_count[WHITE] + pos.pawn_count[BLACK] > 0) return false;
    int minors = pos.type_count[INDEX_WN] + pos.type_count[INDEX_BN] + pos.type_count[INDEX_WB] +
                 pos.type_count[INDEX_BB];
    return pos.piece_total == 2 + minors && minors <= 1;
  }
  std::string history() const {
    std::string h;
    for (const auto& m : moves) h += m + " ";
    return h;
  }
};

bool is_result_line(const std::string& line) {
  return line.rfind("1-0", 0) == 0 || line.rfind("0-1", 0) == 0 || line.rfind("1/2-1/2", 0) == 0;
}

class XboardSession {
 public:
  explicit XboardSession(const std::string& dir)
      : child_(EngineProcess::Options{{"-noini", "-ec", TW_ENGINE_PATH}, dir, POLYGLOT}), rng_(20240607) {}

  EngineProcess& child() { return child_; }

  // Ends the game on the adapter's side: force mode stops any search, and
  // the pong shows that everything before it has been dealt with, so no
  // late line of this game is read as part of the next.
  void finish() {
    child_.send("force");
    std::string pong = "pong " + std::to_string(++pings_);
    child_.send("ping " + std::to_string(pings_));
    for (;;) {
      auto line = child_.read_line(10000);
      if (!line) {
        ADD_FAILURE() << "no " << pong;
        return;
      }
      if (*line == pong) return;
      EXPECT_EQ(line->rfind("Illegal move", 0), std::string::npos) << *line;
    }
  }

  // Reads the engine's answer: a legal "move", or the adapter's result line.
  // Fails the test on anything the adapter calls an error.
  std::optional<std::string> next_event(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::nullopt;
      auto line = child_.read_line(left);
      if (!line) return std::nullopt;
      EXPECT_EQ(line->rfind("Illegal move", 0), std::string::npos) << *line;
      EXPECT_EQ(line->rfind("Error", 0), std::string::npos) << *line;
      if (line->rfind("move ", 0) == 0 || is_result_line(*line)) return line;
    }
  }

  // Plays one game; the engine has White when engine_white. Returns how it
  // ended, for the log.
  std::string play_game(bool engine_white) {
    Game game;
    int engine_cs = START_CENTISECONDS, own_cs = START_CENTISECONDS;
    child_.send("new");
    child_.send("level 0 0:10 0");
    auto send_clocks = [&] {
      child_.send("time " + std::to_string(engine_cs));
      child_.send("otim " + std::to_string(own_cs));
    };
    bool engine_to_move = engine_white;
    if (engine_white) {
      send_clocks();
      child_.send("go");
    }
    for (int ply = 0; ply < 2 * MOVES_PER_GAME; ply++) {
      if (engine_to_move) {
        auto started = std::chrono::steady_clock::now();
        auto event = next_event(engine_cs * 10 + 10000);
        if (!event) {
          ADD_FAILURE() << "no move from the engine after " << game.history();
          return "no answer";
        }
        if (is_result_line(*event)) {
          // Only a draw can be claimed on the engine's own move.
          EXPECT_TRUE(event->rfind("1/2-1/2", 0) == 0 && game.drawn()) << *event << " after " << game.history();
          return *event;
        }
        std::string text = event->substr(5);
        Move m = game.find(text);
        if (m == MOVE_NONE) {
          ADD_FAILURE() << "illegal engine move \"" << text << "\" after " << game.history();
          return "illegal move";
        }
        game.play(m);
        auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        engine_cs = std::max(1, engine_cs - static_cast<int>(used.count() / 10));
      } else {
        MoveList list = game.legal();
        Move m = list.moves[std::uniform_int_distribution<int>(0, list.count - 1)(rng_)];
        send_clocks();
        child_.send("usermove " + text_of(m));
        game.play(m);
      }
      engine_to_move = !engine_to_move;
      if (game.over()) {
        // Mate or stalemate: the adapter announces the end itself.
        auto event = next_event(10000);
        if (!event || !is_result_line(*event)) {
          ADD_FAILURE() << "no result line at the end of " << game.history() << (event ? *event : "");
          return "no result line";
        }
        if (game.mated()) {
          bool white_won = game.pos.side_to_move == BLACK;
          EXPECT_EQ(event->substr(0, 3), white_won ? "1-0" : "0-1") << *event << " after " << game.history();
        } else {
          EXPECT_EQ(event->rfind("1/2-1/2", 0), 0u) << *event << " after " << game.history();
        }
        finish();
        return *event;
      }
      if (game.drawn()) {
        // A draw by repetition, the fifty-move rule or dead material: the
        // adapter may claim it (only a draw, then) or the engine may play
        // on (a legal move, then); the test stops the game either way.
        std::string ending = "draw by the rules after " + std::to_string(ply + 1) + " plies";
        auto event = next_event(3000);
        if (event && is_result_line(*event)) {
          EXPECT_EQ(event->rfind("1/2-1/2", 0), 0u) << *event << " after " << game.history();
          ending = *event;
        } else if (event && engine_to_move) {
          EXPECT_NE(game.find(event->substr(5)), MOVE_NONE) << *event << " after " << game.history();
        } else if (event) {
          ADD_FAILURE() << "engine moved out of turn: " << *event << " after " << game.history();
        }
        finish();
        return ending;
      }
    }
    finish();
    return "stopped after " + std::to_string(MOVES_PER_GAME) + " moves";
  }

 private:
  EngineProcess child_;
  std::mt19937 rng_;
  int pings_ = 0;
};

TEST(XboardFrontEnd, PolyglotGamesWithLegalReplies) {
  if (access(POLYGLOT, X_OK) != 0) GTEST_SKIP() << POLYGLOT << " is not installed";
  test_init_tables();
  TempDir dir;
  XboardSession session(dir.path());
  EngineProcess& pg = session.child();
  ASSERT_TRUE(pg.started());
  pg.send("xboard");
  pg.send("protover 2");
  // The adapter starts the engine, learns its name and options over UCI and
  // closes its feature list with done=1.
  bool named = false, done = false, usermove = false;
  while (!done) {
    auto line = pg.read_line(20000);
    ASSERT_TRUE(line.has_value()) << "feature list did not end";
    named |= line->find("myname=\"Tarnwhistle") != std::string::npos;
    usermove |= *line == "feature usermove=1";
    done = *line == "feature done=1";
  }
  EXPECT_TRUE(named);
  ASSERT_TRUE(usermove);
  pg.send("accepted usermove");

  std::string black_game = session.play_game(false);
  std::string white_game = session.play_game(true);
  RecordProperty("engine_black", black_game);
  RecordProperty("engine_white", white_game);
  pg.send("quit");
  EXPECT_EQ(pg.wait_exit(10000), 0);
}

}  // namespace
