// Symmetry of the evaluation over many positions from seeded random
// play-outs. The colour-flipped mirror (ranks mirrored, colours and side to
// move swapped) must score exactly the same for the side to move; every term
// is built for it. The left-right mirror (files mirrored, castling removed)
// must score the same too, since no term prefers one wing.
#include <cctype>
#include <random>
#include <sstream>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "eval_fixture.h"

namespace {

// Splits at whitespace. The flip helpers index the result up to f[5] unchecked, so they need a FEN
// with all six fields: board, side to move, castling, en passant and the two counters.
std::vector<std::string> split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The eight ranks of a FEN board, rank 8 first, each expanded to 8 characters.
std::vector<std::string> expand_board(const std::string& board) {
  // The list starts with one empty rank because '/' only separates ranks. A digit becomes that
  // many dots, so "4k3" expands to "....k..." and each character's index is its file.
  std::vector<std::string> ranks(1);
  for (char ch : board) {
    if (ch == '/') ranks.emplace_back();
    else if (std::isdigit(static_cast<unsigned char>(ch))) ranks.back().append(ch - '0', '.');
    else ranks.back().push_back(ch);
  }
  return ranks;
}

// The inverse of expand_board. A run of dots is written as a digit when a piece ends it or when
// the rank ends, so "r...k..r" gives "r3k2r" and an empty rank gives "8". The count starts again
// for each rank, since a run may not cross a '/'.
std::string compress_board(const std::vector<std::string>& ranks) {
  std::string out;
  for (size_t r = 0; r < ranks.size(); r++) {
    if (r) out += '/';
    int empty = 0;
    for (char ch : ranks[r]) {
      if (ch == '.') {
        empty++;
        continue;
      }
      if (empty) out += static_cast<char>('0' + empty);
      empty = 0;
      out += ch;
    }
    if (empty) out += static_cast<char>('0' + empty);
  }
  return out;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

// Characters that are not letters come back unchanged, so the "-" of an empty castling field
// matches none of the four letters colour_flip looks for.
char swap_case(char ch) {
  return std::isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch))
                                                      : static_cast<char>(std::toupper(ch));
}

std::string colour_flip(const std::string& fen) {
  auto f = split(fen);
  auto ranks = expand_board(f[0]);
  // Reversing the order of the ranks moves rank 1 to rank 8 and leaves every piece on its file.
  std::vector<std::string> flipped(ranks.rbegin(), ranks.rend());
  for (auto& r : flipped)
    for (auto& ch : r)
      if (ch != '.') ch = swap_case(ch);
  std::string castle;
  // Walking the wanted letters in the order KQkq keeps the field in standard order. "Kq" becomes
  // "Qk": Q is taken because q was present, k because K was.
  for (char want : std::string("KQkq"))
    if (f[2].find(swap_case(want)) != std::string::npos) castle += want;
  if (castle.empty()) castle.push_back('-');
  std::string ep = f[3];
  // The en passant square keeps its file and changes between ranks 3 and 6, so e3 becomes e6.
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
  return join({compress_board(flipped), f[1] == "w" ? "b" : "w", castle, ep, f[4], f[5]});
}

std::string file_flip_without_castling(const std::string& fen) {
  auto f = split(fen);
  auto ranks = expand_board(f[0]);
  for (auto& r : ranks) r = std::string(r.rbegin(), r.rend());
  std::string ep = f[3];
  // The file is counted from the other edge: e lies three files from h, so e3 becomes d3.
  if (ep != "-") ep[0] = static_cast<char>('a' + ('h' - ep[0]));
  // The mirror puts a king from e1 on d1, where the castling letters no longer describe the same
  // right, so the field is cleared.
  return join({compress_board(ranks), f[1], "-", ep, f[4], f[5]});
}

// Gives the unmirrored side of the file comparison the same empty castling field, so that a lost
// right cannot cause a difference in score.
std::string without_castling(const std::string& fen) {
  auto f = split(fen);
  return join({f[0], f[1], "-", f[3], f[4], f[5]});
}

}  // namespace

// The round trip alone would also pass for a helper that changed nothing, so the literal results
// pin down the direction. The uneven rights "Kq" and the square e3 make mistakes in those two
// fields visible.
TEST_F(EvalTest, MirrorHelpersRoundTrip) {
  const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq e3 0 1";
  EXPECT_EQ(colour_flip(colour_flip(fen)), fen);
  EXPECT_EQ(colour_flip(fen), "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R w Qk e6 0 1");
  EXPECT_EQ(file_flip_without_castling(fen), "r2k3r/1bpqpp1p/1pnp2nb/3NP3/3P2p1/p1Q2N2/PPPBBPPP/R2K3R b - d3 0 1");
}

TEST_F(EvalTest, ColourFlippedPositionScoresTheSame) {
  auto other = std::make_unique<Position>();
  auto rebuilt = std::make_unique<Position>();
  int failures = 0;
  int n = for_random_positions(12, [&](Position& pos, const std::string& fen) {
    // The score is from the side to move, which is swapped along with the colours, so the two
    // scores must be equal and not opposite in sign.
    int score = eval_full(pos);
    // The incrementally updated position and one set up afresh agree.
    board_from_fen(*rebuilt, fen.c_str());
    int fresh = eval_full(*rebuilt);
    board_from_fen(*other, colour_flip(fen).c_str());
    int flipped = eval_full(*other);
    // The traced evaluation is the same code and gives the same score.
    int traced = trace_full(pos).score;
    // The counter moves only on a mismatch, because && stops before it otherwise. Ten failures are
    // printed, but all are counted for the final check.
    if ((score != flipped || score != fresh || score != traced) && failures++ < 10)
      ADD_FAILURE() << fen << ": " << score << " (fresh " << fresh << ", traced " << traced << ") vs flipped "
                    << flipped;
  });
  // Guards against a pass without evidence, should the play-outs end early and deliver few
  // positions.
  EXPECT_GT(n, 5000);
  EXPECT_EQ(failures, 0);
}

TEST_F(EvalTest, FileMirroredPositionScoresTheSame) {
  auto a = std::make_unique<Position>();
  auto b = std::make_unique<Position>();
  int failures = 0;
  int n = for_random_positions(12, [&](Position&, const std::string& fen) {
    board_from_fen(*a, without_castling(fen).c_str());
    board_from_fen(*b, file_flip_without_castling(fen).c_str());
    int sa = eval_full(*a), sb = eval_full(*b);
    if (sa != sb && failures++ < 10) {
      EvalTrace ta = trace_full(*a), tb = trace_full(*b);
      std::ostringstream terms;
      // Lists just the terms whose opening or endgame part differs, which points to the term that
      // prefers a wing.
      for (int i = 0; i < TERM_COUNT; i++)
        if (ta.term[i].op != tb.term[i].op || ta.term[i].eg != tb.term[i].eg)
          terms << " term " << i << " " << ta.term[i].op << "/" << ta.term[i].eg << " vs " << tb.term[i].op << "/"
                << tb.term[i].eg;
      ADD_FAILURE() << fen << ": " << sa << " vs mirrored " << sb << terms.str();
    }
  });
  EXPECT_GT(n, 5000);
  EXPECT_EQ(failures, 0);
}

TEST_F(EvalTest, SymmetryHoldsWithPawnHolesAndNonDefaultWeights) {
  // These percentages give weights that are not whole multiples of 256, so the truncation in the
  // scaling takes part in the comparison as well.
  eval_test_set_option("Pawn Holes", "true");
  eval_test_set_option("King Attack", "170");
  eval_test_set_option("Piece Activity", "60");
  eval_test_set_option("King Safety", "130");
  auto other = std::make_unique<Position>();
  auto fresh = std::make_unique<Position>();
  int failures = 0;
  for_random_positions(3, [&](Position&, const std::string& fen) {
    // Positions are set up afresh: the piece-square sums follow the new table.
    board_from_fen(*fresh, fen.c_str());
    board_from_fen(*other, colour_flip(fen).c_str());
    int score = eval_full(*fresh), flipped = eval_full(*other);
    if (score != flipped && failures++ < 10) ADD_FAILURE() << fen << ": " << score << " vs flipped " << flipped;
  });
  EXPECT_EQ(failures, 0);
}
