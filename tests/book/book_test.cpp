// The book reader on books the tests write themselves, on damaged files, and
// on Debian's gnuchess-book: the binary search, the weighted choice, the
// match against the legal moves.
#include "book/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "board/movegen.h"
#include "book/book_test_util.h"
#include "shell/options.h"

namespace {

using namespace book_test;

// A count of n independent draws of probability p lies within five standard
// deviations of n p: a wrong weighting fails, a right one (practically) never.
void expect_frequency(int count, int n, double p, const std::string& what) {
  double sigma = std::sqrt(n * p * (1 - p));
  EXPECT_NEAR(count, n * p, 5 * sigma + 1) << what << ": " << count << " of " << n << ", expected p = " << p;
}

class Book : public ::testing::Test {
 protected:
  void SetUp() override {
    test_init_tables();
    option_init_defaults();
    std::srand(20261222);
  }
  void TearDown() override {
    option_init_defaults();
    book_close();
  }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  // Opens the book the way the engine does: OwnBook on, BookFile, book_close.
  void use_book(const std::string& file) {
    option_set("OwnBook", "true");
    option_set("BookFile", file.c_str());
    book_close();
  }
  void use_records(const std::vector<Record>& records) {
    write_file(path("book.bin"), book_bytes(records));
    use_book(path("book.bin"));
  }
  // Move text -> how often book_move chose it in n probes ("none" for MOVE_NONE).
  std::map<std::string, int> probe(Position& pos, int n) {
    std::map<std::string, int> seen;
    for (int i = 0; i < n; i++) {
      Move m = book_move(pos);
      seen[m == MOVE_NONE ? "none" : test_move_text(m)]++;
    }
    return seen;
  }
  TempDir dir_;
};

TEST_F(Book, WeightedChoiceAmongThePositionsRecords) {
  const uint64_t below = START_KEY - 1, above = START_KEY + 1;
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::map<std::string, double> expected;  // move -> probability
  };
  const std::vector<Case> cases = {
      {"one record of weight 5", {{START_KEY, move_code("e2e4"), 5}}, {{"e2e4", 1.0}}},
      {"weights 1 and 3", {{START_KEY, move_code("e2e4"), 1}, {START_KEY, move_code("d2d4"), 3}},
       {{"e2e4", 0.25}, {"d2d4", 0.75}}},
      {"weights 1, 1, 2 between other positions' records",
       {{below, move_code("a2a3"), 100},
        {START_KEY, move_code("g1f3"), 1},
        {START_KEY, move_code("c2c4"), 1},
        {START_KEY, move_code("b1c3"), 2},
        {above, move_code("h2h3"), 100}},
       {{"g1f3", 0.25}, {"c2c4", 0.25}, {"b1c3", 0.5}}},
      {"a weight 0 among others is never chosen",
       {{START_KEY, move_code("e2e4"), 0}, {START_KEY, move_code("d2d4"), 7}, {START_KEY, move_code("c2c4"), 0}},
       {{"d2d4", 1.0}}},
      {"all weights 0", {{START_KEY, move_code("e2e4"), 0}, {START_KEY, move_code("d2d4"), 0}}, {{"none", 1.0}}},
  };
  auto start = test_position(START_FEN);
  const int n = 20000;
  for (const Case& c : cases) {
    use_records(c.records);
    std::map<std::string, int> seen = probe(*start, n);
    for (const auto& [move, count] : seen)
      EXPECT_TRUE(c.expected.count(move)) << c.what << ": " << move << " was played " << count << " times";
    for (const auto& [move, p] : c.expected) expect_frequency(seen[move], n, p, std::string(c.what) + ", " + move);
  }
}

TEST_F(Book, RecordCountIsTheSizeInWholeRecords) {
  const std::string start_record = book_bytes({{START_KEY, move_code("e2e4"), 1}});
  const std::string low_records = book_bytes({{1, move_code("a2a3"), 1}, {2, move_code("a2a3"), 1}});
  struct Case {
    const char* what;
    std::string bytes;
    int records;
    const char* move;
  };
  const std::vector<Case> cases = {
      {"empty file", "", 0, "none"},
      {"15 bytes: no whole record", start_record.substr(0, 15), 0, "none"},
      {"40 bytes, the tail holds the key: ignored", low_records + start_record.substr(0, 8), 2, "none"},
      {"40 bytes, the second record holds the key", low_records.substr(0, 16) + start_record + "12345678", 2,
       "e2e4"},
      {"the first of nine records holds the key",
       start_record + book_bytes({{START_KEY + 1, 1, 1}, {START_KEY + 2, 1, 1}, {START_KEY + 3, 1, 1},
                                  {START_KEY + 4, 1, 1}, {START_KEY + 5, 1, 1}, {START_KEY + 6, 1, 1},
                                  {START_KEY + 7, 1, 1}, {START_KEY + 8, 1, 1}}),
       9, "e2e4"},
      {"the last of five records holds the key",
       book_bytes({{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}}) + start_record, 5, "e2e4"},
  };
  auto start = test_position(START_FEN);
  for (const Case& c : cases) {
    write_file(path("book.bin"), c.bytes);
    testing::internal::CaptureStderr();
    use_book(path("book.bin"));
    EXPECT_EQ(book_entry_count, c.records) << c.what;
    Move m = book_move(*start);
    EXPECT_EQ(m == MOVE_NONE ? "none" : test_move_text(m), c.move) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": a sound file reads without complaint";
  }
}

TEST_F(Book, BookMoveIsTheMatchingLegalMoveWithItsKind) {
  struct Case {
    const char* fen;
    const char* record;  // UCI text; a fifth letter sets the book's promotion bits
    const char* played;  // the engine's move, or "none"
  };
  const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* promotion = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
  const char* en_passant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
  const Case cases[] = {
      {castling, "e1g1", "e1g1"},       // the king's two-square move is castling
      {castling, "e8c8", "none"},       // not black's turn
      {castling, "e1h1", "none"},       // castling written as king takes rook: not a move here
      {promotion, "e7e8q", "none"},     // promotion bits above bit 11: never played
      {promotion, "e7e8n", "none"},
      {en_passant, "e5d6", "e5d6"},     // the capture carries the en-passant kind
      {START_FEN, "e2e5", "none"},      // no such move
      {START_FEN, "e7e5", "none"},      // the other side's move
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", "none"},  // a pinned bishop
  };
  for (const Case& c : cases) {
    auto pos = test_position(c.fen);
    use_records({{pos->key, move_code(c.record), 10}});
    Move m = book_move(*pos);
    EXPECT_EQ(m == MOVE_NONE ? "none" : test_move_text(m), c.played) << c.fen << " record " << c.record;
    if (m != MOVE_NONE) {
      EXPECT_TRUE(move_is_legal(m, *pos)) << c.fen;
    }
  }
  // The kinds are the engine's own: castling and en passant are coded as such.
  auto pos = test_position(castling);
  use_records({{pos->key, move_code("e1g1"), 1}});
  EXPECT_EQ(book_move(*pos) & MOVE_KIND_MASK, MOVE_CASTLE);
  pos = test_position(en_passant);
  use_records({{pos->key, move_code("e5d6"), 1}});
  EXPECT_EQ(book_move(*pos) & MOVE_KIND_MASK, MOVE_EN_PASSANT);
  // A record of the squares alone matches the first generated promotion.
  pos = test_position(promotion);
  use_records({{pos->key, move_code("e7e8"), 1}});
  Move m = book_move(*pos);
  EXPECT_TRUE(move_is_promotion(m));
  EXPECT_EQ(test_move_text(m).substr(0, 4), "e7e8");
}

TEST_F(Book, RandomNumbersAreUniformOverTheRange) {
  EXPECT_EQ(book_random(0), 0);
  const int n = 7, draws = 70000;
  int counts[n] = {};
  for (int i = 0; i < draws; i++) {
    int32_t r = book_random(n);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, n);
    counts[r]++;
  }
  for (int k = 0; k < n; k++) expect_frequency(counts[k], draws, 1.0 / n, "value " + std::to_string(k));
  for (int i = 0; i < 1000; i++) EXPECT_EQ(book_random(1), 0);
}

TEST_F(Book, IntegersAreBigEndianAndALostByteCountsAsAllOnes) {
  write_file(path("bytes"), std::string("\x12\x34\x56\x78\x9a\xbc\xde\xf0\xab\xcd\x01", 11));
  std::FILE* f = std::fopen(path("bytes").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_integer(f, 8), 0x123456789abcdef0ULL);
  EXPECT_EQ(read_integer(f, 2), 0xabcdU);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_integer(f, 8), ~0ULL) << "one byte left, then the end of the file";
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("read_integer(): fgetc(): EOF reached\n"), std::string::npos) << err;
  std::fclose(f);
}

TEST_F(Book, OwnBookOffOpensNothing) {
  write_file(path("book.bin"), book_bytes({{START_KEY, move_code("e2e4"), 1}}));
  option_set("BookFile", path("book.bin").c_str());
  option_set("OwnBook", "false");
  book_close();
  EXPECT_EQ(book_file, nullptr);
  auto start = test_position(START_FEN);
  EXPECT_EQ(book_move(*start), MOVE_NONE);
  option_set("OwnBook", "true");
  book_close();
  EXPECT_NE(book_file, nullptr);
  EXPECT_EQ(test_move_text(book_move(*start)), "e2e4");
}

TEST_F(Book, MaxBookMovesIsThePlyWhereTheBookEnds) {
  const struct {
    const char* value;
    int last_book_ply;  // -1: never
  } cases[] = {{"0", -1}, {"1", 0}, {"30", 29}, {"40", 39}};
  for (const auto& c : cases) {
    option_set("Max Book Moves", c.value);
    book_close();
    for (int ply = 0; ply < 45; ply++)
      EXPECT_EQ(book_ply_allowed(ply), ply <= c.last_book_ply) << c.value << " ply " << ply;
  }
}

// A damaged or unusable book never yields a move that is not legal, and never
// brings the engine down; where nothing usable is left, there is no book move.
TEST_F(Book, DamagedBooksGiveNoBadMove) {
  auto start = test_position(START_FEN);
  const std::string sound = book_bytes({{1, move_code("a2a3"), 1}, {START_KEY, move_code("e2e4"), 1},
                                        {START_KEY + 1, move_code("h2h3"), 1}});

  // Missing file, a directory, a named pipe without a writer: no book, quietly.
  for (const std::string& name : {path("missing.bin"), dir_.path(), path("fifo")}) {
    if (name == path("fifo")) {
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    }
    testing::internal::CaptureStderr();
    use_book(name);
    EXPECT_EQ(book_file, nullptr) << name;
    EXPECT_EQ(book_move(*start), MOVE_NONE) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
  }

  // Cut through the position's record: the whole records before it stay.
  write_file(path("cut.bin"), sound.substr(0, 16 + 9));
  use_book(path("cut.bin"));
  EXPECT_EQ(book_entry_count, 1);
  EXPECT_EQ(book_move(*start), MOVE_NONE);

  // Records out of order: the search may miss the position (no book move) but
  // never plays a wrong one.
  write_file(path("unsorted.bin"), book_bytes({{~0ULL, move_code("h2h3"), 1}, {START_KEY, move_code("e2e4"), 1},
                                               {0, move_code("a2a3"), 1}}));
  use_book(path("unsorted.bin"));
  EXPECT_EQ(book_move(*start), MOVE_NONE);

  // The position's own record with a move of the wrong side or no move at all.
  for (const char* bad : {"e7e5", "a1a1", "h8h1"}) {
    use_records({{START_KEY, move_code(bad), 50}});
    EXPECT_EQ(book_move(*start), MOVE_NONE) << bad;
  }
  use_records({{START_KEY, 0xFFFF, 50}});
  EXPECT_EQ(book_move(*start), MOVE_NONE);

  // Random bytes: every answer for positions along a few games is legal.
  std::mt19937_64 rng(7);
  std::string noise(16 * 4096 + 5, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  write_file(path("noise.bin"), noise);
  use_book(path("noise.bin"));
  EXPECT_EQ(book_entry_count, 4096);
  for (const char* fen : {START_FEN, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}) {
    auto pos = test_position(fen);
    for (int i = 0; i < 20; i++) {
      Move m = book_move(*pos);
      if (m != MOVE_NONE) {
        EXPECT_TRUE(move_is_legal(m, *pos)) << fen;
      }
    }
  }
}

TEST_F(Book, FileChangedUnderTheOpenBook) {
  auto start = test_position(START_FEN);
  const std::string bytes = book_bytes({{1, move_code("a2a3"), 1}, {START_KEY, move_code("e2e4"), 1},
                                        {START_KEY + 1, move_code("h2h3"), 1}});

  // Removed while open: the open file still reads, and the book still answers.
  write_file(path("removed.bin"), bytes);
  use_book(path("removed.bin"));
  ASSERT_TRUE(std::filesystem::remove(path("removed.bin")));
  EXPECT_EQ(test_move_text(book_move(*start)), "e2e4");

  // Truncated while open: the records counted at the open are gone; the
  // failed reads are reported and nothing is played.
  write_file(path("shrunk.bin"), bytes);
  use_book(path("shrunk.bin"));
  ASSERT_EQ(book_entry_count, 3);
  ASSERT_EQ(truncate(path("shrunk.bin").c_str(), 7), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(book_move(*start), MOVE_NONE);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("read_integer(): fgetc(): EOF reached\n"), std::string::npos) << err;
}

TEST_F(Book, UnreadableFileIsNoBook) {
  write_file(path("locked.bin"), book_bytes({{START_KEY, move_code("e2e4"), 1}}));
  ASSERT_EQ(chmod(path("locked.bin").c_str(), 0), 0);
  auto check = [&] {
    use_book(path("locked.bin"));
    auto start = test_position(START_FEN);
    return book_file == nullptr && book_move(*start) == MOVE_NONE;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // Root reads files whatever their permission bits say: the check runs in a
  // child process that first becomes the unprivileged user "nobody".
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(2);
        std::_Exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "as nobody, a file without read permission must be no book";
}

// ---- Debian's gnuchess-book ----

class SystemBook : public Book {
 protected:
  void SetUp() override {
    Book::SetUp();
    if (access(SYSTEM_BOOK, R_OK) != 0) GTEST_SKIP() << SYSTEM_BOOK << " is missing (package gnuchess-book)";
    bytes_ = read_whole_file(SYSTEM_BOOK);
    use_book(SYSTEM_BOOK);
  }
  // The moves a position's records name, by a scan of the whole file, as the
  // engine would play them: the squares of a legal move, nothing more.
  std::map<std::string, int> playable_records(Position& pos) {
    std::map<std::string, int> playable;
    MoveList legal;
    gen_legal(legal, pos);
    for (const Record& r : scan_book(bytes_, pos.key))
      for (int k = 0; k < legal.count; k++)
        if ((legal.moves[k] & 0x0FFF) == r.move && r.weight > 0) playable[test_move_text(legal.moves[k])] += r.weight;
    return playable;
  }
  std::string bytes_;
};

TEST_F(SystemBook, StartPositionMovesByTheirWeights) {
  // The 13 records of the start position, read from the file with a separate
  // script: 30797 in all.
  const std::map<std::string, int> weights = {
      {"e2e4", 12135}, {"d2d4", 11257}, {"g1f3", 3745}, {"c2c4", 3294}, {"g2g3", 243}, {"b2b3", 38}, {"f2f4", 35},
      {"b1c3", 16},    {"b2b4", 16},    {"e2e3", 7},    {"d2d3", 5},    {"g2g4", 4},   {"a2a3", 2}};
  auto start = test_position(START_FEN);
  EXPECT_EQ(playable_records(*start), weights);
  const int n = 20000;
  std::map<std::string, int> seen = probe(*start, n);
  for (const auto& [move, count] : seen) EXPECT_TRUE(weights.count(move)) << move << " played " << count << " times";
  expect_frequency(seen["e2e4"], n, 12135.0 / 30797, "e2e4");
  expect_frequency(seen["d2d4"], n, 11257.0 / 30797, "d2d4");
  expect_frequency(seen["g1f3"], n, 3745.0 / 30797, "g1f3");
}

// Walks through the book by its own moves: at every position the answer is
// one of the position's playable records, and a position the book has no
// playable record for gets none.
TEST_F(SystemBook, AnswersDeepIntoTheBookAndNothingOutside) {
  int deepest = 0;
  for (int game = 0; game < 60; game++) {
    auto pos = test_position(START_FEN);
    for (int ply = 0; ply < 40; ply++) {
      std::map<std::string, int> playable = playable_records(*pos);
      Move m = book_move(*pos);
      if (playable.empty()) {
        EXPECT_EQ(m, MOVE_NONE) << "ply " << ply << ": " << test_move_text(m) << " is not in the book";
        break;
      }
      if (m != MOVE_NONE) {
        EXPECT_TRUE(playable.count(test_move_text(m))) << "ply " << ply << ": " << test_move_text(m);
      } else {
        // Only a chosen record the engine cannot play (castling written as
        // king takes rook) leaves a booked position without a move.
        EXPECT_LT(playable.size(), scan_book(bytes_, pos->key).size()) << "ply " << ply;
        m = move_from_text(*pos, playable.begin()->first.c_str());
      }
      deepest = std::max(deepest, ply);
      UndoRecord undo;
      board_make_move(*pos, m, undo);
    }
  }
  EXPECT_GE(deepest, 10) << "the walks reach well into the book";

  // A main line, ply by ply: the Ruy Lopez to move 6.
  const std::vector<std::string> line = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "d2d3"};
  for (size_t plies = 0; plies < line.size(); plies++) {
    auto pos = position_after({line.begin(), line.begin() + plies});
    std::map<std::string, int> playable = playable_records(*pos);
    ASSERT_FALSE(playable.empty()) << "ply " << plies;
    Move m = book_move(*pos);
    EXPECT_TRUE(m == MOVE_NONE || playable.count(test_move_text(m))) << "ply " << plies;
  }

  // Out of the book.
  auto out = position_after({"a2a4", "h7h5", "h2h4", "a7a5", "a1a3"});
  EXPECT_TRUE(scan_book(bytes_, out->key).empty());
  EXPECT_EQ(book_move(*out), MOVE_NONE);
}

}  // namespace
