// The position command in-process: uci_position sets root_position from the
// start position or a FEN, plays the move list, and stops the list at the
// first move that does not decode or is not legal.
#include <gtest/gtest.h>

#include <string>

#include "board/move.h"
#include "board/position.h"
#include "shell/options.h"
#include "shell/uci.h"
#include "support/test_support.h"

namespace {

// Feeds complete position commands to uci_position and checks the state it leaves in the globals
// root_position, game_move_count and from_startpos, along with the complaint it prints on stderr.
// Most tests go through run_position, which runs one command and hands back the captured text, and
// then render the board as FEN to compare it. The globals survive from one command to the next, so
// many checks also show that a new command starts from a fresh position. Cases range from ordinary
// games through refused moves and malformed FENs to a game of 5000 plies.
class PositionCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_init_tables();
    option_init_defaults();
  }
};

std::string fen_of(const Position& pos) {
  // Even a board with 64 pieces takes only 71 characters, which leaves ample room for the side,
  // rights, en passant square and two counters.
  char buf[128];
  board_to_fen(pos, buf, sizeof buf);
  return buf;
}

// The board field of a FEN only.
std::string board_of(const Position& pos) {
  // Cutting at the first blank lets a test ignore the side to move, castling rights, en passant
  // square and counters.
  std::string f = fen_of(pos);
  return f.substr(0, f.find(' '));
}

// Runs uci_position on a copy of the text; returns what it printed on stderr.
std::string run_position(const std::string& text) {
  // uci_position takes a writable buffer, so it works on a private copy and the caller can pass
  // the same text again.
  std::string line = text;
  ::testing::internal::CaptureStderr();
  uci_position(line.data());
  return ::testing::internal::GetCapturedStderr();
}

std::string fen_after(const std::string& text) {
  // The stderr text is dropped here, so use run_position directly where a refusal matters.
  run_position(text);
  return fen_of(root_position);
}

TEST_F(PositionCommandTest, StartposWithMoves) {
  EXPECT_EQ(run_position("position startpos moves e2e4 e7e5"), "");
  EXPECT_EQ(board_of(root_position), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR");
  EXPECT_EQ(root_position.side_to_move, WHITE);
  // The count is in plies: one move by each side makes 2.
  EXPECT_EQ(game_move_count, 2);
  EXPECT_TRUE(from_startpos);
}

TEST_F(PositionCommandTest, AnyWordInPlaceOfStartposGivesTheStartPosition) {
  std::string a = fen_after("position startpos moves e2e4 e7e5");
  std::string b = fen_after("position whatever moves e2e4 e7e5");
  // With two blanks in a row, the word in place of startpos is empty.
  std::string c = fen_after("position  moves e2e4 e7e5");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Both calls overwrite root_position, but each returns its own string, so the order in which the
  // arguments are evaluated does not matter.
  EXPECT_EQ(fen_after("position startpos"), fen_after("position"));
  EXPECT_EQ(board_of(root_position), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  EXPECT_EQ(game_move_count, 0);
}

TEST_F(PositionCommandTest, FenWithAndWithoutMoves) {
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  EXPECT_EQ(run_position("position fen " + fen), "");
  // The whole FEN must survive the round trip, counters included.
  EXPECT_EQ(fen_of(root_position), fen);
  EXPECT_FALSE(from_startpos);
  EXPECT_EQ(game_move_count, 0);

  EXPECT_EQ(run_position("position fen " + fen + " moves e2e4"), "");
  EXPECT_EQ(board_of(root_position), "4k3/8/8/8/4P3/8/8/4K3");
  EXPECT_EQ(root_position.side_to_move, BLACK);
  EXPECT_EQ(game_move_count, 1);
}

TEST_F(PositionCommandTest, MovesSeparatedBySeveralBlanks) {
  // Neither the runs of blanks nor the trailing ones may be taken for an empty move, which would
  // print a refusal.
  EXPECT_EQ(run_position("position startpos moves   e2e4    e7e5   "), "");
  EXPECT_EQ(game_move_count, 2);
}

TEST_F(PositionCommandTest, PromotionCastlingAndEnPassant) {
  run_position("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8q");
  EXPECT_EQ(board_of(root_position), "Q3k3/8/8/8/8/8/8/4K3");
  run_position("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n");
  EXPECT_EQ(board_of(root_position), "N3k3/8/8/8/8/8/8/4K3");

  // Castling is written as the king's two-file step, and the rook has to follow: h1 to f1 for
  // White, a8 to d8 for Black.
  run_position("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8");
  EXPECT_EQ(board_of(root_position), "2kr3r/8/8/8/8/8/8/R4RK1");
  EXPECT_EQ(game_move_count, 2);

  // The pawn on e5 takes the one that just passed it on d5, so the fifth rank must end up empty.
  run_position("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6");
  EXPECT_EQ(board_of(root_position), "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR");
  EXPECT_EQ(game_move_count, 5);
}

TEST_F(PositionCommandTest, IllegalMoveStopsTheListAndKeepsEarlierMoves) {
  // The second e2e4 fails because e2 is empty and Black is to move. The list ends there, so e7e5
  // is not played although it would be legal.
  std::string err = run_position("position startpos moves e2e4 e2e4 e7e5");
  EXPECT_EQ(err, "uci_position(): illegal move \"e2e4\"\n");
  EXPECT_EQ(game_move_count, 1);
  EXPECT_EQ(board_of(root_position), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR");
  EXPECT_EQ(root_position.side_to_move, BLACK);
}

TEST_F(PositionCommandTest, TextsThatDoNotDecodeAreRefused) {
  // Several texts are near misses of playable moves: "e2e4x" begins with a legal one and "E2E4"
  // differs only in case. A decoder that was more lenient would play them and raise the move
  // count.
  const char* bad[] = {"e7e8Q", "e9e4", "i2i4", "e2", "e2e", "zzzz", "0000", "e2e4x", "a1a1", "null", "E2E4"};
  for (const char* m : bad) {
    std::string err = run_position(std::string("position fen 4k3/4P3/8/8/8/8/4P3/4K3 w - - 0 1 moves ") + m);
    EXPECT_NE(err.find("uci_position(): illegal move"), std::string::npos) << m;
    EXPECT_EQ(game_move_count, 0) << m;
    EXPECT_EQ(board_of(root_position), "4k3/4P3/8/8/8/8/4P3/4K3") << m;
  }
}

TEST_F(PositionCommandTest, DecodableButIllegalMovesAreRefused) {
  struct Case {
    const char* fen;
    const char* move;
  };
  // Each move names two real squares, so it is the legality check that has to refuse it. In the
  // cases where the king steps back along the checking line, as from e2 to e1 with a rook on e7,
  // the king itself shields the target square; the attack test must look through the square it
  // leaves.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1e3"},           // king two squares forward
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e8e7"},           // the opponent's piece
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "h1h1"},           // no move at all
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1"},         // onto its own rook
      {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8"},          // promotion without a letter
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e5"},          // pawn three squares
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1"},           // castling without the right
      {"4k3/8/8/8/8/8/8/4K1rR w K - 0 1", "e1g1"},          // castling onto a piece
      {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1"},         // castling through an attacked square
      {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1"},         // castling out of check
      {"4k3/8/8/8/8/8/7b/4K2R w K - 0 1", "e1g1"},          // castling into check
      {"4k3/8/8/8/8/8/8/4Kb1R w K - 0 1", "e1g1"},          // castling through a piece
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3"},        // pinned bishop leaves the pin
      {"4k3/4r3/8/8/8/8/8/4K3 w - - 0 1", "e1e2"},          // king walks into check
      {"4k3/4r3/8/8/8/8/4K3/8 w - - 0 1", "e2e1"},          // king steps back along the checking file
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1"},           // king steps away along the checking rank
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1g1"},            // a two-file king move without a rook
  };
  for (const Case& c : cases) {
    std::string err = run_position(std::string("position fen ") + c.fen + " moves " + c.move);
    EXPECT_EQ(err, std::string("uci_position(): illegal move \"") + c.move + "\"\n") << c.fen << " " << c.move;
    EXPECT_EQ(game_move_count, 0) << c.fen << " " << c.move;
  }
}

TEST_F(PositionCommandTest, LegalEvasionsArePlayed) {
  // The counterpart of the refused e2e1: d2 and f1 are both off the rook's file.
  run_position("position fen 4k3/4r3/8/8/8/8/4K3/8 w - - 0 1 moves e2d2");
  EXPECT_EQ(game_move_count, 1);
  run_position("position fen 4k3/4r3/8/8/8/8/4K3/8 w - - 0 1 moves e2f1");
  EXPECT_EQ(game_move_count, 1);
}

TEST_F(PositionCommandTest, MovesInAPositionWithoutKingsAreNotPlayed) {
  ::testing::internal::CaptureStderr();
  std::string line = "position fen 8/8/8/8/8/8/4P3/8 w - - 0 1 moves e2e4";
  uci_position(line.data());
  std::string err = ::testing::internal::GetCapturedStderr();
  // Searched for, not compared whole, so other text on stderr does not fail the test.
  EXPECT_NE(err.find("uci_position(): illegal move \"e2e4\""), std::string::npos);
  EXPECT_EQ(game_move_count, 0);
}

TEST_F(PositionCommandTest, MalformedFensDoNotCrash) {
  // The lines cover missing fields, ranks that overflow, boards full of kings or pawns, pawns on
  // the end ranks, castling rights without rooks and a counter too big for a 32-bit int.
  const char* lines[] = {
      "position fen",
      "position fen ",
      "position fen moves e2e4",
      "position fen  moves",
      "position fen xyz moves e2e4",
      "position fen 9/9/9/9/9/9/9/9 w - - 0 1 moves e2e4",
      "position fen kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkk/KKKKKKKK/KKKKKKKK/KKKKKKKK/KKKKKKKK w - - 0 1 moves a1a2",
      "position fen PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/pppppppp/pppppppp/pppppppp/pppppppp b KQkq a3 0 1 moves a2a1",
      "position fen 4k3/8/8/8/8/8/8/4K3 w KQkq e3 99999999999 1 moves e1e2",
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 moves e2e4",
      "position fen //////// w - - 0 1",
      "position moves fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
      "position startpos moves e2e4 fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
  };
  for (const char* l : lines) {
    run_position(l);
    // None of the lines lists more than one playable move, so a higher count would be left over
    // from elsewhere. Whether the move is played is left open.
    EXPECT_LE(game_move_count, 1) << l;
  }
  // A sane position afterwards still works.
  EXPECT_EQ(run_position("position startpos moves e2e4"), "");
  EXPECT_EQ(game_move_count, 1);
}

TEST_F(PositionCommandTest, VeryLongGameKeepsTheKeyStackInBounds) {
  std::string line = "position startpos moves";
  // Each round brings both knights out and back, so 1250 rounds make 5000 plies and end on the
  // starting board.
  for (int i = 0; i < 1250; i++) line += " g1f3 g8f6 f3g1 f6g8";
  EXPECT_EQ(run_position(line), "");
  EXPECT_EQ(game_move_count, 5000);
  EXPECT_EQ(board_of(root_position), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
  EXPECT_EQ(root_position.side_to_move, WHITE);
  // At least twice MAX_HEIGHT entries must stay free above the game's keys.
  EXPECT_LE(root_position.key_count, KEY_HISTORY_SIZE - 2 * MAX_HEIGHT);
  // Knight moves do not reset the fifty-move count, yet it may not exceed the stored keys, or
  // looking back that far would run off the bottom of the stack.
  EXPECT_LE(root_position.fifty_count, root_position.key_count);
  // The newest key is still the key of the position one ply ago.
  Position before;
  std::string shorter = "position startpos moves";
  // 1249 rounds and three more moves make 4999 plies, exactly one short of the full game.
  for (int i = 0; i < 1249; i++) shorter += " g1f3 g8f6 f3g1 f6g8";
  shorter += " g1f3 g8f6 f3g1";
  run_position(shorter);
  // Copied because the next command overwrites root_position.
  before = root_position;
  run_position(line);
  // The top entry belongs to the position before the last move, not to the current one. Comparing
  // it with the shorter game's key shows that the stack still ends in the right place after so
  // many moves.
  EXPECT_EQ(root_position.key_history[root_position.key_count - 1], before.key);
}

}  // namespace
