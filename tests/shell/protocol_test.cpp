// The engine over its pipes, as a front end sees it: banner, identity and
// option listing, setoption, ignored lines, isready, the debug log, position,
// held bestmoves, the two ways to end, and input that must not crash it.
// Front-end habits too: tabs between words, a blank after an option value, a
// FIFO where the log would be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const char* const EXPECTED_OPTIONS[45] = {
    "option name Hash type spin default 64 min 16 max 4096",
    "option name MultiPV type spin default 1 min 1 max 40",
    "option name Ponder type check default false",
    "option name Number of Threads type spin default 1 min 1 max 16",
    "option name Threads Per Depth type spin default 1 min 1 max 16",
    "option name Root Alpha type check default false",
    "option name OwnBook type check default false",
    "option name BookFile type string default performance.bin",
    "option name Max Book Moves type spin default 30 min 0 max 40",
    "option name Bitbases Path type string default c:/egbb/",
    "option name Bitbases Cache Size type spin default 16 min 4 max 1024",
    "option name Playing Style type combo default Tactical var Tactical var Positional var Mixed",
    "option name Tactical History Value type spin default 80 min 50 max 100",
    "option name Positional History Value type spin default 75 min 50 max 100",
    "option name History Drop type check default true",
    "option name Tactical Depth type spin default 14 min 0 max 64",
    "option name Drop Brix's Hangers type check default false",
    "option name Reduce Brix's Hangers type check default true",
    "option name WSD type check default false",
    "option name King Attack type spin default 100 min 0 max 200",
    "option name King Safety type spin default 100 min 0 max 200",
    "option name Pawn Structure type spin default 100 min 0 max 200",
    "option name Passed Pawns type spin default 100 min 0 max 200",
    "option name Piece Square Tables type spin default 100 min 0 max 200",
    "option name Piece Activity type spin default 100 min 0 max 200",
    "option name Material type spin default 100 min 0 max 200",
    "option name Exchange Bonus type spin default 15 min 0 max 50",
    "option name Bishop Pair Opening type spin default 50 min 0 max 100",
    "option name Bishop Pair Endgame type spin default 70 min 0 max 100",
    "option name King Centre Endgame type spin default 5 min 0 max 15",
    "option name King Escape Endgame type spin default 2 min 0 max 15",
    "option name Pawn Holes type check default false",
    "option name Debug type check default false",
    "option name Search Time type spin default 0 min 0 max 3600000",
    "option name Search Depth type spin default 0 min 0 max 30",
    "option name Quiescence Check Plies type spin default 1 min 0 max 2",
    "option name Delta Pruning type check default true",
    "option name Delta Margin type spin default 50 min 0 max 500",
    "option name Futility Depth type spin default 5 min 0 max 6",
    "option name Futility Margin 1 type spin default 105 min 0 max 300",
    "option name Futility Margin 2 type spin default 215 min 0 max 500",
    "option name Futility Margin 3 type spin default 300 min 0 max 600",
    "option name Futility Margin 4 type spin default 300 min 0 max 700",
    "option name Futility Margin 5 type spin default 300 min 0 max 800",
    "option name Futility Margin 6 type spin default 300 min 0 max 900",
};

// Digits only, so a sign, a blank or an empty string fails. The banner test relies on this before
// it hands the text to std::stoi, which throws on text that does not start with a number.
bool is_number(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "bestmove e2e4" or "bestmove e7e8q", optionally followed by " ponder ...".
bool is_bestmove_of_a_move(const std::string& line) {
  const std::string prefix = "bestmove ";
  // rfind with start position 0 can only match at the very beginning, so this is a plain "starts
  // with" test; the same idiom is used throughout the file.
  if (line.rfind(prefix, 0) != 0) return false;
  std::string move = line.substr(prefix.size());
  size_t blank = move.find(' ');
  if (blank != std::string::npos) {
    // The comparison takes exactly 8 characters, both blanks included, so "e2e4 ponder" without a
    // following blank is refused. What comes after " ponder " is not looked at.
    if (move.compare(blank, 8, " ponder ") != 0) return false;
    move.resize(blank);
  }
  // The length is checked before any indexing: the tests below read move[0] to move[3], and
  // move[4] only when there are five characters.
  if (move.size() != 4 && move.size() != 5) return false;
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  if (!file(move[0]) || !rank(move[1]) || !file(move[2]) || !rank(move[3])) return false;
  // A fifth character must be a promotion piece in small letters: "e7e8q" passes, "e7e8Q" does
  // not. The null move "0000" has already failed above, because '0' is no file letter.
  return move.size() == 4 || std::string("nbrq").find(move[4]) != std::string::npos;
}

// Sends uci and returns the lines from "id name" to "uciok", both included.
std::vector<std::string> uci_reply(EngineProcess& engine) {
  // Lines before "id name" are skipped, so this works with the banner still unread and with
  // bitbase messages from earlier setoption lines in the way. If "id name" never comes the result
  // is empty, and if the output stops early it lacks "uciok"; callers catch both by checking the
  // size before they index.
  engine.send("uci");
  std::vector<std::string> reply;
  auto first = engine.expect_line_starting("id name ");
  if (!first) return reply;
  reply.push_back(*first);
  while (auto line = engine.read_line()) {
    reply.push_back(*line);
    if (*line == "uciok") break;
  }
  return reply;
}

// The option line of the given name from a uci reply ("" when missing).
std::string option_line(const std::vector<std::string>& reply, const std::string& name) {
  // The " type " after the name makes the match exact: asking for "King" does not find "King
  // Attack". The name must be spelled as the engine lists it, letter case included.
  for (const auto& line : reply)
    if (line.rfind("option name " + name + " type ", 0) == 0) return line;
  return "";
}

// The next line that is not a search's info line.
std::optional<std::string> read_reply(EngineProcess& engine, int timeout_ms = 5000) {
  // The timeout applies to each line and not to the whole wait, so a search that keeps sending
  // info lines can hold this longer than timeout_ms. An empty result means that one single read
  // gave no line.
  auto line = engine.read_line(timeout_ms);
  while (line && line->rfind("info ", 0) == 0) line = engine.read_line(timeout_ms);
  return line;
}

// isready answered with readyok as the very next line: nothing else was sent
// (apart from the info lines of a running search).
void expect_ready(EngineProcess& engine, int timeout_ms = 5000) {
  // Besides checking the reply, this is the tests' way to synchronise: commands are handled in
  // order, so once readyok arrives the lines sent before it have been dealt with. A failing ASSERT
  // here leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(engine.send("isready"));
  auto line = read_reply(engine, timeout_ms);
  ASSERT_TRUE(line.has_value()) << "no reply to isready";
  EXPECT_EQ(*line, "readyok");
}

TEST(Protocol, BannerComesBeforeAnyCommand) {
  EngineProcess engine;
  ASSERT_TRUE(engine.started());
  // Nothing sent yet: the banner is printed before the first line is read.
  auto last = engine.expect_line_starting("EgbbProbe ");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last, "EgbbProbe NOT Loaded!");
  const auto& banner = engine.lines_seen();
  // lines_seen() also keeps the lines that expect_line_starting read past, so the whole banner can
  // be indexed here. The count is asserted because the checks below use fixed indexes.
  ASSERT_EQ(banner.size(), 16u);  // 3 + 2 + 10 banner lines, then the bitbase line
  EXPECT_NE(banner[0].find("Tarnwhistle"), std::string::npos);
  const std::string cpu_prefix = "Number of cpu's                 = ";
  ASSERT_EQ(banner[3].rfind(cpu_prefix, 0), 0u) << banner[3];
  // At least one digit plus the three closing characters ".  " must follow the prefix; otherwise
  // the length computed for the digits below would be empty or wrap around.
  ASSERT_GE(banner[3].size(), cpu_prefix.size() + 4);
  ASSERT_EQ(banner[3].substr(banner[3].size() - 3), ".  ") << banner[3];
  // What is left between prefix and tail. With 8 processors the line has 34 + 1 + 3 = 38
  // characters, and 38 - 3 - 34 = 1 character, "8", is taken.
  std::string digits = banner[3].substr(cpu_prefix.size(), banner[3].size() - 3 - cpu_prefix.size());
  ASSERT_TRUE(is_number(digits)) << banner[3];
  int cpus = std::stoi(digits);
  EXPECT_GE(cpus, 1);
  // The same upper limit as the Number of Threads option in the table above.
  EXPECT_LE(cpus, 16);
  EXPECT_EQ(banner[4], "Number of Threads actually used = 1.  ");
  // Both labels are padded to 32 characters, so the equals signs stand under each other.
  EXPECT_EQ(banner[3].find('='), 32u);
  EXPECT_EQ(banner[4].find('='), 32u);
}

TEST(Protocol, UciListsIdentityAnd45OptionsInOrder) {
  EngineProcess engine;
  // The banner is deliberately not skipped first: uci_reply reads past it, and lines_seen() still
  // starts at the first banner line for the checks at the end.
  auto reply = uci_reply(engine);
  // Two id lines, 45 options and uciok. A wrong count stops the test here, before the loop could
  // index past the end of the reply.
  ASSERT_EQ(reply.size(), 2u + 45u + 1u);
  EXPECT_EQ(reply[0], "id name Tarnwhistle 1.6.51 Qo");
  EXPECT_EQ(reply[1].rfind("id author ", 0), 0u);
  // Only the presence of some author text is required, not its wording.
  EXPECT_GT(reply[1].size(), std::string("id author ").size());
  for (int i = 0; i < 45; i++) EXPECT_EQ(reply[2 + i], EXPECTED_OPTIONS[i]) << "option " << i + 1;
  EXPECT_EQ(reply.back(), "uciok");
  // The banner came before the reply.
  const auto& seen = engine.lines_seen();
  // Indexes 15 and 16 are neighbours: the last of the 16 banner lines is followed directly by the
  // first line of the reply, with nothing in between.
  EXPECT_EQ(seen[15], "EgbbProbe NOT Loaded!");
  EXPECT_EQ(seen[16], "id name Tarnwhistle 1.6.51 Qo");
}

TEST(Protocol, SetoptionChangesTheListing) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  engine.send("setoption name hash value 128");           // name in small letters
  engine.send("setoption name Ponder");                   // no value part: ignored
  engine.send("setoption name Ponder value");             // "value" without its blank: ignored
  engine.send("setoption value true name Ponder");        // value before name: ignored
  engine.send("setoption name BookFile value my book.bin");
  engine.send("setoption name PLAYING STYLE value Mixed");
  engine.send("setoption name Futility Margin 6 value 123");
  engine.send("setoption name No Such Option value 5");   // changes nothing
  engine.send("setoption name Bitbases Path value /nonexistent/");
  auto reply = uci_reply(engine);
  ASSERT_EQ(reply.size(), 48u);
  // The "default" field of the listing shows the current value, not the built-in one, which is
  // what lets this test read back each setting.
  EXPECT_EQ(option_line(reply, "Hash"), "option name Hash type spin default 128 min 16 max 4096");
  // Still false, so none of the three malformed Ponder lines took effect, including the one that
  // carries "true" ahead of the name.
  EXPECT_EQ(option_line(reply, "Ponder"), "option name Ponder type check default false");
  // Everything after "value " belongs to the value, so the blank inside "my book.bin" is kept.
  EXPECT_EQ(option_line(reply, "BookFile"), "option name BookFile type string default my book.bin");
  // The command wrote the name in capitals, yet the listing keeps the engine's own spelling: names
  // are matched without regard to letter case.
  EXPECT_EQ(option_line(reply, "Playing Style"),
            "option name Playing Style type combo default Mixed var Tactical var Positional var Mixed");
  EXPECT_EQ(option_line(reply, "Futility Margin 6"),
            "option name Futility Margin 6 type spin default 123 min 0 max 900");
  EXPECT_EQ(option_line(reply, "Bitbases Path"), "option name Bitbases Path type string default /nonexistent/");
  // Changing a bitbase option reloads the library and says so.
  bool reloaded = false;
  for (const auto& line : engine.lines_seen())
    if (line == "EgbbProbe NOT Loaded!") reloaded = true;
  EXPECT_TRUE(reloaded);
  // The flag above is already true from the start-up message alone; the exact count is what shows
  // a reload. Two also means that none of the other setoption lines, such as Hash or the unknown
  // name, caused one.
  int loads = 0;
  for (const auto& line : engine.lines_seen()) loads += line == "EgbbProbe NOT Loaded!";
  EXPECT_EQ(loads, 2);  // start-up and the setoption
}

TEST(Protocol, SetoptionNumberOfThreadsKeepsTheEngineWorking) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  // In range, below, above, not a number, then both ends of the range. Asking for readyok after
  // each value ties a crash or a stray line to the value that caused it.
  for (const char* v : {"4", "0", "-3", "999", "abc", "16", "1"}) {
    engine.send(std::string("setoption name Number of Threads value ") + v);
    expect_ready(engine);
  }
  // Out-of-range numbers, sent without waiting in between. The second does not fit in 32 bits, and
  // the comment below tells what size it ends up as.
  engine.send("setoption name Hash value 0");
  engine.send("setoption name Hash value 99999999999999");
  engine.send("setoption name MultiPV value -5");
  // The table is now rebuilt at the largest size, 4096 MB, and cleared: in a
  // sanitizer build, under a loaded test run, that takes a while.
  expect_ready(engine, 120000);
}

TEST(Protocol, IgnoredLinesGetNoReply) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  // Two kinds of line are mixed here: near misses of real commands (another letter case, a blank
  // too many, missing arguments) and commands that have nothing to say, such as ucinewgame, or
  // stop and ponderhit with no search running.
  for (const char* line : {"go", "isready ", "UCI", "uci ", " uci", "position", "setoption", "Isready",
                           "", "   ", "ucinewgame", "stop", "ponderhit", "debug", "quit ", "Quit",
                           "hello world", "setoption name", "ucinewgame "})
    engine.send(line);
  expect_ready(engine);
  // With a timeout of 0 this only polls, and -1 stands for "has not exited". It matters because
  // "quit " and "Quit" were among the lines and must not end the engine.
  EXPECT_EQ(engine.wait_exit(0), -1);  // still running
}

TEST(Protocol, IsreadyAnswersReadyok) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  expect_ready(engine);
  expect_ready(engine);
  // send_raw writes the bytes as given and adds no line end, so the CR LF is exactly what the
  // engine receives.
  engine.send_raw("isready\r\n");  // a CR LF line end works too
  auto line = engine.read_line();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "readyok");
}

TEST(Protocol, UcinewgameBeforeAndAfterInit) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  // The engine sets itself up at the first isready, so this ucinewgame meets an engine without its
  // table, and the one further down meets a finished one. Neither may produce output.
  engine.send("ucinewgame");
  expect_ready(engine);
  engine.send("ucinewgame");
  expect_ready(engine);
}

TEST(Protocol, QuitExitsWithZero) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  // A reply first, so that quit ends an engine that has finished its set-up and not one still
  // starting.
  expect_ready(engine);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Protocol, EndOfInputExitsWithZero) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  expect_ready(engine);
  // Closing the pipe gives the engine end of file, which has to end it just as quit does, with
  // status 0.
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Protocol, LastLineWithoutLineFeedIsStillCarriedOut) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  // No line feed follows, so the engine sees the end of the line only as the end of its input. It
  // must still answer before that same end of input makes it exit.
  engine.send_raw("isready");
  engine.close_input();
  auto line = engine.expect_line_starting("readyok");
  EXPECT_TRUE(line.has_value());
  EXPECT_EQ(engine.wait_exit(), 0);
}

// ---- debug log ----

TEST(DebugLog, DebugOnCreatesTheLogWithTheCommandLine) {
  TempDir dir;
  // The engine is started with the temporary directory, and vask.log appears there, so runs of
  // different tests do not share a log.
  EngineProcess engine({{}, dir.path()});
  ASSERT_TRUE(engine.skip_banner());
  EXPECT_FALSE(dir.read_file("vask.log").has_value());
  engine.send("debug on");
  expect_ready(engine);  // isready itself is not logged
  EXPECT_EQ(dir.read_file("vask.log").value_or("<none>"), "debug on\n\r");
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  // quit adds two records, the command itself and the closing EXIT_SUCCESS; the file is read after
  // the exit so that both are there.
  EXPECT_EQ(dir.read_file("vask.log").value_or("<none>"), "debug on\n\rquit\n\rEXIT_SUCCESS\n\r");
}

TEST(DebugLog, QuitWritesTheClosingLinesAfterDebugWasSwitchedOff) {
  TempDir dir;
  EngineProcess engine({{}, dir.path()});
  ASSERT_TRUE(engine.skip_banner());
  engine.send("Debug On");
  engine.send("debug off");
  engine.send("DEBUG ON");  // the log is open already: not written again
  engine.send("debug off");
  engine.send("setoption name Hash value 32");  // logged even with debugging off
  expect_ready(engine);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  // Of the five lines sent before isready only the first and the setoption are recorded, since
  // later debug lines leave no trace. The "UCI_debug is false" line comes in because debugging is
  // off when quit arrives; the test above, which quits with debugging on, does not have it.
  EXPECT_EQ(dir.read_file("vask.log").value_or("<none>"),
            "Debug On\n\rsetoption name Hash value 32\n\rinfo - UCI_debug is false.\n\rquit\n\rEXIT_SUCCESS\n\r");
}

TEST(DebugLog, TheLogIsAppendedTo) {
  TempDir dir;
  {
    // Each engine lives in a block of its own and has exited before the next one starts, so the
    // two never write to the log at the same time.
    EngineProcess engine({{}, dir.path()});
    ASSERT_TRUE(engine.skip_banner());
    engine.send("debug on");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  {
    EngineProcess engine({{}, dir.path()});
    ASSERT_TRUE(engine.skip_banner());
    engine.send("debug ON");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  // The first run's three records come first and unchanged. The two spellings, "debug on" and
  // "debug ON", show which run wrote which part.
  EXPECT_EQ(dir.read_file("vask.log").value_or("<none>"),
            "debug on\n\rquit\n\rEXIT_SUCCESS\n\rdebug ON\n\rquit\n\rEXIT_SUCCESS\n\r");
}

TEST(DebugLog, OtherSpellingsSwitchDebuggingOffAndOpenNoLog) {
  TempDir dir;
  EngineProcess engine({{}, dir.path()});
  ASSERT_TRUE(engine.skip_banner());
  // Not every mix of letter cases is accepted. The other tests open a log with "debug on", "Debug
  // On" and "debug ON"; "debug On" and "DEBUG on" do not count as switching it on.
  engine.send("debug On");
  engine.send("DEBUG on");
  engine.send("debug off");
  expect_ready(engine);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_FALSE(dir.read_file("vask.log").has_value());
}

TEST(DebugLog, TheDebugOptionSwitchesDebuggingOn) {
  TempDir dir;
  EngineProcess engine({{}, dir.path()});
  ASSERT_TRUE(engine.skip_banner());
  engine.send("setoption name Debug value true");
  expect_ready(engine);
  // The setoption line that turns debugging on is itself the first record, so the log is opened
  // before the line is written to it.
  EXPECT_EQ(dir.read_file("vask.log").value_or("<none>"), "setoption name Debug value true\n\r");
  engine.send("debug off");  // the option keeps it on
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  // Neither "debug off" nor the "UCI_debug is false" line shows up: with the option set, debugging
  // is still on when quit arrives.
  EXPECT_EQ(dir.read_file("vask.log").value_or("<none>"),
            "setoption name Debug value true\n\rquit\n\rEXIT_SUCCESS\n\r");
}

TEST(DebugLog, NoLogWithoutDebugging) {
  TempDir dir;
  EngineProcess engine({{}, dir.path()});
  ASSERT_TRUE(engine.skip_banner());
  expect_ready(engine);
  engine.send("quit");
  // Waiting for the exit first makes the check below cover quit too, which writes closing lines
  // only to a log that is open.
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_FALSE(dir.read_file("vask.log").has_value());
}

TEST(DebugLog, AFifoNamedLikeTheLogIsNotOpened) {
  // Only a regular file (or a new one) becomes the log. A FIFO would block
  // the opening, or, opened, block the engine once its pipe is full (about
  // 64 KB, here from three long setoption lines, which the log records).
  TempDir dir;
  // Nobody reads from this FIFO, so opening it for writing in the normal blocking way would wait
  // forever, and the readyok below would never come.
  ASSERT_EQ(mkfifo((dir.path() + "/vask.log").c_str(), 0600), 0);
  EngineProcess engine({{}, dir.path()});
  ASSERT_TRUE(engine.skip_banner());
  engine.send("debug on");
  expect_ready(engine);
  // With the command in front, a line stays below the 65535 characters the reader accepts, so it
  // is not cut. Three of them make about 180 KB, well over what the pipe holds.
  const std::string long_value(60000, 'x');
  for (int i = 0; i < 3; i++) engine.send("setoption name Nothing Like It value " + long_value);
  expect_ready(engine, 5000);
  engine.send("position startpos");
  // A short search shows that the engine still does real work and does not merely answer isready.
  engine.send("go depth 2");
  EXPECT_TRUE(engine.expect_line_starting("bestmove ", 10000).has_value());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// ---- front-end habits ----

TEST(Protocol, TrailingBlanksAndTabsAreNotPartOfAnOptionValue) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  // If the blank were kept, the value would be "true " and not "true", and the listing below could
  // still say false.
  engine.send("setoption name Ponder value true ");
  // Only the end is trimmed; the blank between "my" and "book.bin" has to survive.
  engine.send("setoption name BookFile value my book.bin\t \t");
  engine.send("setoption name Playing Style value Mixed \t");
  auto reply = uci_reply(engine);
  EXPECT_EQ(option_line(reply, "Ponder"), "option name Ponder type check default true");
  EXPECT_EQ(option_line(reply, "BookFile"), "option name BookFile type string default my book.bin");
  EXPECT_EQ(option_line(reply, "Playing Style"),
            "option name Playing Style type combo default Mixed var Tactical var Positional var Mixed");
}

// ---- position and go ----

TEST(Position, TabsSeparateWordsLikeBlanks) {
  // Each position leaves Black to move; had the list stopped early, White
  // would be to move and the bestmove a White move.
  struct Case {
    // The three position lines describe the same position, 1.e4 e5 2.Nf3, so one check on the
    // answer fits them all.
    const char* position;
    const char* go;
  } cases[] = {
      {"position startpos moves e2e4\te7e5\tg1f3", "go depth 2"},
      {"position\tstartpos\tmoves\te2e4 \t e7e5\t\tg1f3", "go\tdepth\t2"},
      {"position\tfen\trnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR\tw\tKQkq\t-\t0\t2\tmoves\tg1f3",
       "go depth\t2"},
  };
  for (const Case& c : cases) {
    // A fresh engine for each case, so a position left over from the case before cannot hide a
    // line that was misread.
    EngineProcess engine;
    ASSERT_TRUE(engine.skip_banner());
    engine.send(c.position);
    engine.send(c.go);
    auto line = engine.expect_line_starting("bestmove ", 20000);
    ASSERT_TRUE(line.has_value()) << c.position << " / " << c.go;
    // Black's moves from the position after 1.e4 e5 2.Nf3 start on ranks 7 and 8.
    ASSERT_GE(line->size(), 11u);
    // "bestmove " fills indexes 0 to 8, so index 9 is the file and index 10 the rank the move
    // starts from: '8' in "bestmove b8c6". The size check above keeps this index inside the line.
    EXPECT_TRUE((*line)[10] == '7' || (*line)[10] == '8') << c.position << ": " << *line;
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
    // Looked at after the exit, when the engine can write nothing more.
    EXPECT_EQ(engine.stderr_text().find("illegal move"), std::string::npos) << engine.stderr_text();
  }
}

TEST(Position, IllegalMoveIsReportedOnStderr) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  engine.send("position startpos moves e2e4 e7e5 e1e3 g1f3");
  expect_ready(engine);
  // stderr is a pipe of its own, so readyok on stdout does not prove that the message has arrived
  // yet; hence the wait. That expect_ready passed shows the message did not go to stdout as well.
  EXPECT_TRUE(engine.wait_stderr_containing("uci_position(): illegal move \"e1e3\"\n"));
  engine.send("position startpos moves e2e4 xyz");
  expect_ready(engine);
  EXPECT_TRUE(engine.wait_stderr_containing("uci_position(): illegal move \"xyz\"\n"));
  // After two faulty move lists the engine must still have a position it can search.
  engine.send("go depth 1");
  EXPECT_TRUE(engine.expect_line_starting("bestmove ").has_value());
}

TEST(Position, GoAnswersWithABestmove) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  engine.send("position startpos");
  engine.send("go depth 1");
  auto line = engine.expect_line_starting("bestmove ");
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(is_bestmove_of_a_move(*line)) << *line;
  // Checkmated side: no legal move.
  engine.send("position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  engine.send("go depth 1");
  line = engine.expect_line_starting("bestmove ");
  ASSERT_TRUE(line.has_value());
  // Fool's mate: the queen on h4 checks the king on e1 and White has no legal answer. The engine
  // still owes a bestmove and sends the null move 0000.
  EXPECT_EQ(*line, "bestmove 0000");
}

TEST(Position, GoInfiniteHoldsTheBestmoveUntilStop) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  engine.send("position startpos moves e2e4");
  engine.send("go infinite");
  // Passes only if nothing but info lines comes before readyok, so a search that ended by itself
  // must keep its move back.
  expect_ready(engine);  // no bestmove before the stop
  engine.send("stop");
  // read_reply skips info lines only, so the first other line after stop has to be the held
  // bestmove.
  auto line = read_reply(engine);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->rfind("bestmove ", 0), 0u) << *line;
  engine.send("stop");  // a second stop sends nothing
  expect_ready(engine);
}

TEST(Position, GoPonderHoldsTheBestmoveUntilPonderhit) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  engine.send("position startpos");
  engine.send("go ponder wtime 1000 btime 1000");
  expect_ready(engine);
  // While the move is held, position, setoption and go are ignored.
  engine.send("go depth 1");
  engine.send("position startpos moves e2e4");
  engine.send("setoption name Hash value 32");
  // The ignored "go depth 1" would have shown itself here as a bestmove ahead of readyok.
  expect_ready(engine);
  engine.send("ponderhit");
  auto line = read_reply(engine);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->rfind("bestmove ", 0), 0u) << *line;
  engine.send("ponderhit");
  // Two things are covered: a second ponderhit sends nothing, and the commands ignored during the
  // ponder search were dropped and not kept for later, since a delayed go would put its bestmove
  // before this readyok.
  expect_ready(engine);
}

// ---- input that must not crash ----

TEST(Robustness, FiveThousandMovePositionLine) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  std::string line = "position startpos moves";
  // Both knights go out and come back, so each round of four legal moves restores the start
  // position. 1250 rounds make 5000 moves in about 25,000 characters, which still fits in one
  // input line.
  for (int i = 0; i < 1250; i++) line += " g1f3 g8f6 f3g1 f6g8";
  engine.send(line);
  expect_ready(engine);
  engine.send("go depth 1");
  EXPECT_TRUE(engine.expect_line_starting("bestmove ", 10000).has_value());
  // An empty stderr means that no move of the list was reported as illegal and the line was not
  // cut.
  EXPECT_EQ(engine.stderr_text(), "");
}

TEST(Robustness, LinesLongerThanTheBuffer) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  engine.send(std::string(200000, 'x'));
  // The cut falls inside the run of blanks, so the reader gets "position startpos moves" with
  // nothing but blanks after it, and the move is lost.
  engine.send("position startpos moves" + std::string(100000, ' ') + "e2e4");
  std::string many = "position startpos moves";
  for (int i = 0; i < 5000; i++) many += " g1f3 g8f6 f3g1 f6g8";  // 20000 moves, about 100 kB
  engine.send(many);
  engine.send(std::string(70000, 'a') + "quit");  // the cut tail is no command
  // All four lines above are over the limit. The next line being readyok shows that none of their
  // remains was carried out as a command with a reply, and that the engine did not quit.
  expect_ready(engine);
  EXPECT_TRUE(engine.wait_stderr_containing("my_file_read_line(): line longer than 65535 characters"));
}

TEST(Robustness, GarbageDoesNotCrash) {
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  const char* lines[] = {
      "position fen",
      "position fen ",
      "position fen moves",
      "position fen 9/9/9/9/9/9/9/9 w - - 0 1 moves e2e4",
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4",
      "position fen kkkkkkkk/kkkkkkkk/kkkkkkkk/kkkkkkkk/KKKKKKKK/KKKKKKKK/KKKKKKKK/KKKKKKKK w - - 0 1",
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999999 1 moves e2e4",
      "position fen \x01\x02\x7f\xff\xfe",
      "position startpos moves e7e8Q e2e4",
      "setoption name value",
      "setoption name  value ",
      "setoption namevalue",
      "setoption name Hash value \xff\xfe",
      "setoption name \xff value 1",
      "debug \xff",
      "go \xff \xfe",
      "go wtime",
      "go depth -5",
      "go movetime 99999999999999999999",
      "\x1b[A\x1b[B",
  };
  for (const char* l : lines) {
    engine.send(l);
    // Some of these go lines set no limit at all: stop ends such a search.
    if (std::string(l).rfind("go ", 0) == 0) {
      // Sent after each go line, whether or not its search ends by itself. Reading the bestmove
      // before going on keeps it from being mistaken for a later reply, and "<< l" names the line
      // that got no answer.
      engine.send("stop");
      ASSERT_TRUE(engine.expect_line_starting("bestmove ").has_value()) << l;
    }
  }
  // The length is given because the literal contains a NUL, at which a plain conversion to string
  // would stop: 7 + 1 + 7 + 1 = 16 bytes, the line feed included.
  engine.send_raw(std::string("isready\0garbage\n", 16));  // a NUL ends the command text
  // read_line and not read_reply: every go above has had its bestmove read, so nothing at all may
  // come before readyok.
  auto line = engine.read_line();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "readyok");
  // A position without kings still answers go.
  engine.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1");
  engine.send("go depth 1");
  EXPECT_TRUE(engine.expect_line_starting("bestmove ").has_value());
  expect_ready(engine);
  engine.send("quit");
  // After all of the lines above, the engine must still end in the ordinary way with status 0 and
  // not by a signal.
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
