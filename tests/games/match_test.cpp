// The match referee itself: that it ends games by the rules of chess, writes
// what happened, and catches each kind of engine fault. Its opponents here
// are scripted players whose moves the tests choose, so every outcome is
// known in advance.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "games/games_support.h"
#include "support/test_support.h"

namespace {

// The file with its line breaks as blanks, so that the wrapping of the
// movetext does not matter.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// One scripted game: white's and black's moves, optionally from a FEN, with
// extra referee arguments. Each player gets its own script directory.
struct ScriptedGame {
  std::vector<std::string> white, black;
  std::string white_behaviour = "play", black_behaviour = "play";
  std::vector<std::string> extra;
  TempDir white_dir, black_dir;
  std::string pgn_path() const { return white_dir.path() + "/games.pgn"; }

  MatchRun play(int games = 1) {
    std::vector<std::string> args = {"--engine1", scripted_player(white_dir.path(), white_behaviour, white),
                                     "--engine2", scripted_player(black_dir.path(), black_behaviour, black),
                                     "--games",   std::to_string(games),
                                     "--pgn",     pgn_path()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_match(args);
  }
};

TEST(MatchRules, GameEndingsByTheRules) {
  {
    // Fool's mate: the game ends at the mate, written in algebraic notation.
    ScriptedGame g;
    g.white = {"f2f3", "g2g4"};
    g.black = {"e7e5", "d8h4"};
    MatchRun run = g.play();
    EXPECT_EQ(run.exit_status, 0) << run.output;
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("0-1, checkmate, 4 plies"), std::string::npos) << lines[0];
    EXPECT_NE(run.output.find("games 1: engine 1 wins 0, draws 0, losses 1"), std::string::npos) << run.output;
    std::string pgn = read_file(g.pgn_path());
    EXPECT_NE(pgn.find("1. f3 e5 2. g4 Qh4# {checkmate} 0-1"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[Result \"0-1\"]"), std::string::npos) << pgn;
  }
  {
    // Knights out and back twice: the start position stands for the third
    // time after eight plies.
    ScriptedGame g;
    g.white = {"g1f3", "f3g1", "g1f3", "f3g1"};
    g.black = {"g8f6", "f6g8", "g8f6", "f6g8"};
    MatchRun run = g.play();
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("1/2-1/2, threefold repetition, 8 plies"), std::string::npos) << lines[0];
  }
  {
    // The same shuffle with a cap of three plies.
    ScriptedGame g;
    g.white = {"g1f3", "f3g1"};
    g.black = {"g8f6", "f6g8"};
    g.extra = {"--max-plies", "3"};
    auto lines = match_game_lines(g.play().output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1/2-1/2, ply cap, 3 plies"), std::string::npos) << lines[0];
  }
  {
    // Qe7-f7 leaves the black king on h8 without a move.
    ScriptedGame g;
    g.white = {"e7f7"};
    g.extra = {"--fen", "7k/4Q3/6K1/8/8/8/8/8 w - - 0 1"};
    MatchRun run = g.play();
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("1/2-1/2, stalemate, 1 plies"), std::string::npos) << lines[0];
    std::string pgn = read_file(g.pgn_path());
    EXPECT_NE(pgn.find("[FEN \"7k/4Q3/6K1/8/8/8/8/8 w - - 0 1\"]"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("1. Qf7 {stalemate} 1/2-1/2"), std::string::npos) << pgn;
  }
  {
    // The king takes the last pawn: bare kings.
    ScriptedGame g;
    g.white = {"e1d2"};
    g.extra = {"--fen", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1"};
    auto lines = match_game_lines(g.play().output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1/2-1/2, insufficient material, 1 plies"), std::string::npos) << lines[0];
  }
  {
    // Bishops all on one square colour cannot mate; the game stops as soon
    // as the last pawn goes...
    ScriptedGame g;
    g.white = {"d4e5"};
    g.extra = {"--fen", "1b2k3/8/8/4p3/3B4/8/8/4K3 w - - 0 1"};
    auto lines = match_game_lines(g.play().output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("insufficient material, 1 plies"), std::string::npos) << lines[0];
  }
  {
    // ... but bishops on both colours can, so that game goes on.
    ScriptedGame g;
    g.white = {"d4e5"};
    g.black = {"c6d5"};
    g.extra = {"--fen", "4k3/8/2b5/4p3/3B4/8/8/4K3 w - - 0 1", "--max-plies", "2"};
    auto lines = match_game_lines(g.play().output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ply cap, 2 plies"), std::string::npos) << lines[0];
  }
  {
    // A hundredth quiet half-move draws...
    ScriptedGame g;
    g.white = {"a1a2"};
    g.black = {"e8e7"};
    g.extra = {"--fen", "4k3/8/8/8/8/8/8/R3K3 w - - 99 1"};
    auto lines = match_game_lines(g.play().output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1/2-1/2, fifty-move rule, 1 plies"), std::string::npos) << lines[0];
  }
  {
    // ... unless it mates.
    ScriptedGame g;
    g.white = {"h1h8"};
    g.extra = {"--fen", "k7/8/1K6/8/8/8/8/7R w - - 99 1"};
    MatchRun run = g.play();
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1-0, checkmate, 1 plies"), std::string::npos) << lines[0];
    EXPECT_NE(read_file(g.pgn_path()).find("1. Rh8# {checkmate} 1-0"), std::string::npos);
  }
}

TEST(MatchRules, NotationOfTheGameRecord) {
  // From a set position where each case comes up: knights on b1 and f3 both
  // reach d2 (the file tells them apart), rooks on a1 and a5 both reach a3
  // (the rank does), a double step next to a black pawn, the en-passant
  // capture, castling, a promotion and a check.
  ScriptedGame g;
  g.extra = {"--fen", "4k3/6P1/8/R7/3p4/5N2/4P3/RN2K2R w K - 0 1", "--max-plies", "11"};
  g.white = {"b1d2", "a1a3", "e2e4", "e1g1", "g7g8q", "g8b8"};
  g.black = {"e8d7", "d7c7", "d4e3", "c7b7", "b7b6"};
  MatchRun run = g.play();
  auto lines = match_game_lines(run.output);
  ASSERT_EQ(lines.size(), 1u) << run.output;
  EXPECT_NE(lines[0].find("ply cap, 11 plies"), std::string::npos) << lines[0];
  std::string pgn = read_file(g.pgn_path());
  EXPECT_NE(pgn.find("1. Nbd2 Kd7 2. R1a3 Kc7 3. e4 dxe3 4. O-O Kb7 5. g8=Q Kb6 6. Qb8+ {ply cap} 1/2-1/2"),
            std::string::npos)
      << pgn;
  EXPECT_EQ(run.exit_status, 0) << run.output;
}

TEST(MatchFaultsCaught, IllegalMovesLose) {
  ScriptedGame g;
  g.white = {"e2e4", "d1h5"};
  g.black = {"e7e5", "e8e9"};  // not even a square
  MatchRun run = g.play();
  EXPECT_EQ(run.exit_status, 1) << run.output;
  auto lines = match_game_lines(run.output);
  ASSERT_EQ(lines.size(), 1u) << run.output;
  EXPECT_NE(lines[0].find("1-0, illegal move, 3 plies"), std::string::npos) << lines[0];
  // The report names the move, the position and the commands that led there.
  EXPECT_NE(lines[0].find("engine 2 played the illegal move \"e8e9\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("position startpos moves e2e4 e7e5 d1h5"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("FEN rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2"), std::string::npos)
      << lines[0];
  auto faults = match_faults(run.output);
  ASSERT_TRUE(faults.has_value()) << run.output;
  EXPECT_EQ(faults->illegal, 1);
  EXPECT_EQ(faults->total(), 1);

  // A well-formed move that the position does not allow loses too: the king
  // steps into the queen's diagonal.
  ScriptedGame h;
  h.white = {"e2e4", "d1h5"};
  h.black = {"f7f6", "e8f7"};
  MatchRun run2 = h.play();
  auto lines2 = match_game_lines(run2.output);
  ASSERT_EQ(lines2.size(), 1u) << run2.output;
  EXPECT_NE(lines2[0].find("illegal move \"e8f7\""), std::string::npos) << lines2[0];
  EXPECT_EQ(run2.exit_status, 1);
}

TEST(MatchFaultsCaught, HangsCrashesAndLateMoves) {
  {
    // A player that never answers is killed after its clock and the grace
    // period; the next game starts it afresh (and it hangs again).
    ScriptedGame g;
    g.white = {"e2e4", "d2d4"};
    g.black_behaviour = "hang";
    g.extra = {"--tc", "1000+0", "--grace", "500"};
    MatchRun run = g.play(2);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    auto faults = match_faults(run.output);
    ASSERT_TRUE(faults.has_value()) << run.output;
    EXPECT_EQ(faults->hangs, 2);
    EXPECT_NE(run.output.find("engine 2 gave no bestmove within 1500 ms, killed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("games 2: engine 1 wins 2, draws 0, losses 0"), std::string::npos) << run.output;
  }
  {
    ScriptedGame g;
    g.white = {"e2e4"};
    g.black_behaviour = "crash";
    MatchRun run = g.play();
    EXPECT_EQ(run.exit_status, 1) << run.output;
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("1-0, crash"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("killed by signal 11"), std::string::npos) << lines[0];
    EXPECT_EQ(match_faults(run.output)->crashes, 1);
  }
  {
    // A second and a half on a clock of one second is a loss on time, with
    // both figures reported.
    ScriptedGame g;
    g.white = {"e2e4"};
    g.black = {"e7e5"};
    g.black_behaviour = "slow1.5";
    g.extra = {"--tc", "1000+0", "--tolerance", "50", "--grace", "3000"};
    MatchRun run = g.play();
    EXPECT_EQ(run.exit_status, 1) << run.output;
    auto lines = match_game_lines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("1-0, time forfeit, 1 plies"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("with 1000 ms on its clock"), std::string::npos) << lines[0];
    EXPECT_EQ(match_faults(run.output)->time_losses, 1);
  }
  {
    // Past the flag but within the tolerance: the move counts, the clock
    // stays at zero plus the increment, and the late moves are counted.
    ScriptedGame g;
    g.white = {"f2f3", "g2g4"};
    g.black = {"e7e5", "d8h4"};
    g.white_behaviour = "slow0.1";
    g.extra = {"--tc", "20+0", "--tolerance", "2000", "--grace", "3000"};
    MatchRun run = g.play();
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(match_game_lines(run.output).at(0).find("0-1, checkmate"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("engine 1 faults: crashes 0, illegal moves 0, time losses 0, hangs 0, error output 0; "
                              "moves past the flag within 2000 ms: 2"),
              std::string::npos)
        << run.output;
  }
  {
    // Anything on standard error is reported and counts as a fault.
    ScriptedGame g;
    g.white = {"f2f3", "g2g4"};
    g.black = {"e7e5", "d8h4"};
    g.black_behaviour = "noise";
    MatchRun run = g.play();
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("engine 2 said on stderr: scripted player: something went wrong"), std::string::npos)
        << run.output;
    EXPECT_EQ(match_faults(run.output)->error_output, 2);
  }
  {
    // An engine that cannot be started at all is a crash, not a silent skip.
    TempDir dir;
    MatchRun run = run_match({"--engine1", dir.path() + "/no-such-engine", "--engine2",
                              scripted_player(dir.path(), "play", {"e7e5"}), "--games", "1"});
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find("crashes 1"), std::string::npos) << run.output;
  }
}

TEST(MatchCommandLine, BadArgumentsAreRefused) {
  EXPECT_EQ(run_match({"--engine1", "x"}).exit_status, 2);
  EXPECT_EQ(run_match({"--engine1", "x", "--engine2", "y", "--tc", "fast"}).exit_status, 2);
  EXPECT_EQ(run_match({"--engine1", "x", "--engine2", "y", "--option1", "Hash"}).exit_status, 2);
  EXPECT_EQ(run_match({"--engine1", "x", "--engine2", "y", "--fen", "8/8/8/8/8/8/8/8 w - - 0 1"}).exit_status, 2);
  EXPECT_EQ(run_match({"--engine1", "x", "--engine2", "y", "--colours"}).exit_status, 2);
}

}  // namespace
