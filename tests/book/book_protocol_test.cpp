// The book as a front end meets it over the pipes: a book move is the one
// answer to go, with a single depth-1 info line and no ponder move; analysis,
// pondering, "Max Book Moves", "OwnBook" off and positions out of the book
// get a search; a damaged book never takes the engine down.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "book/book_test_util.h"

namespace {

using namespace book_test;

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// An engine past uci and isready.
class BookProtocol : public ::testing::Test {
 protected:
  void start(const std::string& working_dir = "") {
    EngineProcess::Options options;
    options.working_dir = working_dir;
    engine_ = std::make_unique<EngineProcess>(options);
    ASSERT_TRUE(engine_->started());
    engine_->send("uci");
    ASSERT_TRUE(engine_->expect_line_starting("uciok"));
    ready();
  }
  void set(const std::string& name, const std::string& value) {
    engine_->send("setoption name " + name + " value " + value);
  }
  void ready() {
    ASSERT_TRUE(engine_->send("isready"));
    ASSERT_TRUE(engine_->expect_line_starting("readyok", 10000)) << "no readyok";
  }
  // Sends position and go; the lines up to and including bestmove.
  std::vector<std::string> go(const std::string& position, const std::string& go_command = "go depth 3") {
    size_t from = engine_->lines_seen().size();
    engine_->send(position);
    engine_->send(go_command);
    EXPECT_TRUE(engine_->expect_line_starting("bestmove", 30000)) << "no bestmove after " << go_command;
    return {engine_->lines_seen().begin() + static_cast<long>(from), engine_->lines_seen().end()};
  }
  static std::string best(const std::vector<std::string>& lines) {
    return lines.empty() || !starts_with(lines.back(), "bestmove ") ? "" : lines.back().substr(9);
  }
  // A book answer: one depth line, depth 1, naming the move alone, and the
  // move without a ponder move.
  static bool answered_from_book(const std::vector<std::string>& lines) {
    int depth_lines = 0;
    std::string move = best(lines);
    for (const std::string& line : lines)
      if (starts_with(line, "info depth ") || starts_with(line, "info multipv ")) {
        depth_lines++;
        if (!std::regex_match(line, std::regex("info depth 1 seldepth 0 score cp 0 time \\d+ nodes 0 pv " + move)))
          return false;
      }
    return depth_lines == 1 && move.find(' ') == std::string::npos;
  }
  // A search reports depths beyond the first (on several threads not every
  // depth need have its own line, so any of them counts).
  static bool searched(const std::vector<std::string>& lines) {
    static const std::regex deeper("info (multipv \\d+ )?depth ([2-9]|\\d\\d+)( .*)?");
    for (const std::string& line : lines)
      if (std::regex_match(line, deeper)) return true;
    return false;
  }
  TempDir dir_;
  std::unique_ptr<EngineProcess> engine_;
};

// A book of three positions: the start, after a2a3, after a2a3 h7h6. The
// moves are ones the search would not choose, so the book's hand shows.
std::string three_ply_book() {
  std::vector<Record> records = {
      {position_after({})->key, move_code("a2a3"), 1},
      {position_after({"a2a3"})->key, move_code("h7h6"), 1},
      {position_after({"a2a3", "h7h6"})->key, move_code("h2h3"), 1},
  };
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
  return book_bytes(records);
}

TEST_F(BookProtocol, SystemBookFromTheStartPosition) {
  if (access(SYSTEM_BOOK, R_OK) != 0) GTEST_SKIP() << SYSTEM_BOOK << " is missing (package gnuchess-book)";
  const std::set<std::string> book_moves = {"e2e4", "d2d4", "g1f3", "c2c4", "g2g3", "b2b3", "f2f4",
                                            "b1c3", "b2b4", "e2e3", "d2d3", "g2g4", "a2a3"};
  start();
  set("OwnBook", "true");
  set("BookFile", SYSTEM_BOOK);
  const int n = 400;
  std::map<std::string, int> seen;
  for (int i = 0; i < n; i++) {
    auto lines = go("position startpos", "go wtime 60000 btime 60000");
    ASSERT_TRUE(answered_from_book(lines)) << "go " << i << ": " << lines.back();
    ASSERT_TRUE(book_moves.count(best(lines))) << best(lines);
    seen[best(lines)]++;
  }
  // Five standard deviations around the weights' shares.
  auto expect_share = [&](const std::string& move, double p) {
    EXPECT_NEAR(seen[move], n * p, 5 * std::sqrt(n * p * (1 - p))) << move;
  };
  expect_share("e2e4", 12135.0 / 30797);
  expect_share("d2d4", 11257.0 / 30797);

  // Deep in a main line the book still answers, with the book's own moves.
  // A search there is right only when the chosen record is one the engine
  // cannot play (castling written as king takes rook).
  const std::string bytes = read_whole_file(SYSTEM_BOOK);
  const std::vector<std::string> line = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1"};
  std::string moves;
  int from_book = 0;
  for (size_t plies = 0; plies <= line.size(); plies++) {
    auto pos = position_after({line.begin(), line.begin() + static_cast<long>(plies)});
    std::set<std::string> listed;
    bool unplayable = false;
    for (const Record& r : scan_book(bytes, pos->key)) {
      std::string text = {char('a' + (r.move >> 6) % 8), char('1' + (r.move >> 9) % 8), char('a' + r.move % 8),
                          char('1' + (r.move >> 3) % 8)};
      if (r.weight == 0) continue;
      listed.insert(text);
      unplayable = unplayable || !is_legal_move_text(*pos, text);
    }
    ASSERT_FALSE(listed.empty()) << "ply " << plies << " is in the book";
    for (int i = 0; i < 3; i++) {
      auto lines = go("position startpos moves" + moves, "go depth 4");
      if (answered_from_book(lines)) {
        from_book++;
        EXPECT_TRUE(listed.count(best(lines))) << "ply " << plies << ": " << best(lines);
      } else {
        EXPECT_TRUE(unplayable) << "ply " << plies << ": searched though every record is playable";
      }
    }
    if (plies < line.size()) moves += " " + line[plies];
  }
  EXPECT_GE(from_book, 20);

  // Out of the book the engine searches.
  EXPECT_TRUE(searched(go("position startpos moves a2a4 h7h5 h2h4 a7a5 a1a3")));
}

TEST_F(BookProtocol, WhenTheBookIsAsked) {
  write_file(dir_.path() + "/small.bin", three_ply_book());
  // Relative to the engine's working directory, as a GUI user would expect.
  start(dir_.path());
  set("OwnBook", "true");
  set("BookFile", "small.bin");
  EXPECT_EQ(best(go("position startpos")), "a2a3");
  EXPECT_TRUE(answered_from_book(go("position startpos")));
  EXPECT_TRUE(answered_from_book(go("position startpos moves a2a3")));
  EXPECT_TRUE(answered_from_book(go("position startpos moves a2a3 h7h6")));
  EXPECT_TRUE(searched(go("position startpos moves a2a3 h7h6 h2h3")));

  // Analysis and pondering never take the book's move.
  for (const char* command : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
    size_t from = engine_->lines_seen().size();
    engine_->send("position startpos");
    engine_->send(command);
    ASSERT_TRUE(engine_->expect_line_starting("info depth 3", 30000)) << command;
    engine_->send("stop");
    ASSERT_TRUE(engine_->expect_line_starting("bestmove", 30000)) << command;
    std::vector<std::string> lines(engine_->lines_seen().begin() + static_cast<long>(from), engine_->lines_seen().end());
    EXPECT_FALSE(answered_from_book(lines)) << command;
  }

  // A search restricted to some moves searches those, even where the book
  // knows another.
  auto restricted = go("position startpos", "go depth 3 searchmoves e2e4 d2d4");
  EXPECT_TRUE(searched(restricted));
  std::string restricted_best = best(restricted);
  EXPECT_TRUE(starts_with(restricted_best, "e2e4") || starts_with(restricted_best, "d2d4")) << restricted_best;

  // Options in turn, each followed by positions and whether the book answers.
  struct Step {
    const char* option;  // nullptr: keep the options
    const char* value;
    const char* position;
    bool from_book;
  };
  const Step steps[] = {
      // "Max Book Moves" N: the book answers at plies 0 .. N - 1 of the game.
      {"Max Book Moves", "2", "position startpos", true},
      {nullptr, nullptr, "position startpos moves a2a3", true},
      {nullptr, nullptr, "position startpos moves a2a3 h7h6", false},
      {"Max Book Moves", "0", "position startpos", false},
      {"Max Book Moves", "30", "position startpos", true},
      // OwnBook off, or a missing file: no book.
      {"OwnBook", "false", "position startpos", false},
      {"OwnBook", "true", "position startpos", true},
      {"BookFile", "missing.bin", "position startpos", false},
      {"BookFile", "small.bin", "position startpos", true},
      // On several threads the book move is the same single answer (the
      // helpers are not woken), and a search uses every thread as usual.
      {"Number of Threads", "4", "position startpos", true},
      {nullptr, nullptr, "position startpos moves a2a3 h7h6 h2h3", false},
      {nullptr, nullptr, "position startpos moves a2a3", true},
  };
  for (const Step& step : steps) {
    if (step.option != nullptr) set(step.option, step.value);
    auto lines = go(step.position);
    std::string what = std::string(step.option ? step.option : "") + " " + (step.value ? step.value : "") + ", " +
                       step.position;
    if (step.from_book) {
      EXPECT_TRUE(answered_from_book(lines)) << what;
    } else {
      EXPECT_TRUE(searched(lines)) << what;
    }
  }
  EXPECT_EQ(engine_->stderr_text(), "");
}

// Every kind of damage: the engine answers with a legal move, stays up and
// ends cleanly on quit.
TEST_F(BookProtocol, DamagedBooksNeverBringTheEngineDown) {
  const std::string good = three_ply_book();
  std::mt19937_64 rng(3);
  std::string noise(16 * 2000 + 11, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  const std::string unsorted = book_bytes({{~0ULL, move_code("h2h3"), 1},
                                           {START_KEY, move_code("a2a3"), 1},
                                           {0, move_code("b2b3"), 1}});
  const std::string illegal = book_bytes({{START_KEY, move_code("e2e5"), 9}});

  struct Case {
    const char* what;
    std::string bytes;  // written to book.bin before the engine opens it
    bool searches;      // nothing usable is left, so the engine must search
  };
  const std::vector<Case> cases = {
      {"truncated to an odd length", good.substr(0, good.size() - 3), false},
      {"truncated before its first whole record", good.substr(0, 15), true},
      {"random bytes", noise, true},
      {"records out of order", unsorted, true},
      {"the position's move is not legal", illegal, true},
  };
  auto start_pos = test_position(START_FEN);
  auto check = [&](const std::string& what, bool must_search) {
    auto lines = go("position startpos");
    EXPECT_TRUE(is_legal_move_text(*start_pos, best(lines).substr(0, best(lines).find(' ')))) << what << ": "
                                                                                                << best(lines);
    if (must_search) {
      EXPECT_TRUE(searched(lines)) << what;
    }
    ready();
  };
  for (const Case& c : cases) {
    start();
    write_file(dir_.path() + "/book.bin", c.bytes);
    set("OwnBook", "true");
    set("BookFile", dir_.path() + "/book.bin");
    check(c.what, c.searches);
    engine_->send("quit");
    EXPECT_EQ(engine_->wait_exit(), 0) << c.what;
  }

  // Not a file at all.
  std::filesystem::create_directory(dir_.path() + "/folder");
  ASSERT_EQ(mkfifo((dir_.path() + "/fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "fifo"}) {
    start();
    set("OwnBook", "true");
    set("BookFile", dir_.path() + "/" + std::string(name));
    check(name, true);
  }

  // Changed under the open book: removed (the open file still reads),
  // truncated (the counted records are gone), unreadable (when this user's
  // reads are refused; as root they are not, and the book is used).
  start();
  write_file(dir_.path() + "/book.bin", good);
  set("OwnBook", "true");
  set("BookFile", dir_.path() + "/book.bin");
  ready();
  std::filesystem::remove(dir_.path() + "/book.bin");
  EXPECT_TRUE(answered_from_book(go("position startpos"))) << "removed while open";

  start();
  write_file(dir_.path() + "/book.bin", good);
  set("OwnBook", "true");
  set("BookFile", dir_.path() + "/book.bin");
  ready();
  ASSERT_EQ(truncate((dir_.path() + "/book.bin").c_str(), 21), 0);
  check("truncated while open", false);

  start();
  write_file(dir_.path() + "/locked.bin", good);
  ASSERT_EQ(chmod((dir_.path() + "/locked.bin").c_str(), 0), 0);
  set("OwnBook", "true");
  set("BookFile", dir_.path() + "/locked.bin");
  bool readable = access((dir_.path() + "/locked.bin").c_str(), R_OK) == 0;
  check("without read permission", !readable);
  engine_->send("quit");
  EXPECT_EQ(engine_->wait_exit(), 0);
}

}  // namespace
