// The option table in-process: rows, defaults, lookups, conversions, listing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// Drives the shared option table through its lookup, store, conversion and listing calls and pins
// the exact results. Tests change values with option_set and read them back as text, number or
// flag; the fixture puts the defaults back around each test, since the table outlives it. The
// listing tests capture what option_list prints and compare single lines by row index, so they
// depend on the order of the rows as well as on their format.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { option_init_defaults(); }
  void TearDown() override { option_init_defaults(); }
};

std::vector<std::string> listing() {
  ::testing::internal::CaptureStdout();
  option_list();
  std::string out = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  std::istringstream in(out);
  // getline drops the newline but keeps trailing blanks, which the check of an empty BookFile line
  // relies on.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(OptionsTest, TableHas45DeclaredRowsAndATerminator) {
  int n = 0;
  while (option_table[n].name != nullptr) {
    EXPECT_TRUE(option_table[n].declared) << option_table[n].name;
    n++;
  }
  // The walk ends at the null name, so the terminator itself is not counted.
  EXPECT_EQ(n, 45);
  EXPECT_EQ(OPTION_COUNT, 45);
}

TEST_F(OptionsTest, DefaultsAreSet) {
  EXPECT_STREQ(option_get("Hash"), "64");
  EXPECT_STREQ(option_get("BookFile"), "performance.bin");
  EXPECT_STREQ(option_get("Bitbases Path"), "c:/egbb/");
  EXPECT_STREQ(option_get("Playing Style"), "Tactical");
  EXPECT_STREQ(option_get("Futility Margin 6"), "300");
  for (int i = 0; option_table[i].name != nullptr; i++)
    EXPECT_STREQ(option_table[i].value, option_table[i].default_value) << option_table[i].name;
}

TEST_F(OptionsTest, FindIsCaseInsensitiveOverTheWholeName) {
  // Comparing addresses also pins the row order: Hash is row 0 and the thread count row 3.
  EXPECT_EQ(option_find("hash"), &option_table[0]);
  EXPECT_EQ(option_find("HASH"), &option_table[0]);
  EXPECT_EQ(option_find("number of threads"), &option_table[3]);
  // "Has" is too short and "Hash " has one blank too many, so neither a prefix nor a padded name
  // may match.
  EXPECT_EQ(option_find("Has"), nullptr);
  EXPECT_EQ(option_find("Hash "), nullptr);
  EXPECT_EQ(option_find(""), nullptr);
  EXPECT_EQ(option_find(nullptr), nullptr);
  EXPECT_EQ(option_find("\xff\x80"), nullptr);  // high bytes must not upset tolower
}

TEST_F(OptionsTest, SetStoresAnyTextUnchanged) {
  EXPECT_TRUE(option_set("hash", "128"));
  EXPECT_STREQ(option_get("Hash"), "128");
  EXPECT_TRUE(option_set("Playing Style", "Nonsense"));
  EXPECT_STREQ(option_get("Playing Style"), "Nonsense");
  // Empty text is a value like any other and does not bring the default back.
  EXPECT_TRUE(option_set("BookFile", ""));
  EXPECT_STREQ(option_get("BookFile"), "");
  // A long value must come back whole, so storage cannot cut it at some fixed length.
  std::string big(100000, 'x');
  EXPECT_TRUE(option_set("BookFile", big.c_str()));
  EXPECT_EQ(std::string(option_get("BookFile")), big);
}

TEST_F(OptionsTest, SetUnknownNameChangesNothing) {
  EXPECT_FALSE(option_set("No Such Option", "1"));
  EXPECT_STREQ(option_get("Hash"), "64");
}

TEST_F(OptionsTest, GetUnknownNamePrintsAndReturnsEmptyText) {
  ::testing::internal::CaptureStderr();
  const char* v = option_get("Bogus");
  std::string err = ::testing::internal::GetCapturedStderr();
  // A fatal check, because the text comparison after it needs a real string.
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "");
  EXPECT_EQ(err, "option_get(): unknown option \"Bogus\"\n");
  ::testing::internal::CaptureStderr();
  // The conversions work on the empty text of the failed lookup, giving 0 and false.
  EXPECT_EQ(option_get_int("Bogus"), 0);
  EXPECT_FALSE(option_get_bool("Bogus"));
  ::testing::internal::GetCapturedStderr();
}

TEST_F(OptionsTest, GetBool) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Only the whole words true and yes, in whatever case, and the single digit 1 count as true.
  // Blanks are not trimmed and "on" is false.
  const Case cases[] = {{"true", true},  {"TRUE", true},  {"True", true},  {"yes", true},  {"Yes", true},
                        {"YES", true},   {"1", true},     {"false", false}, {"no", false},  {"0", false},
                        {"on", false},   {"", false},     {"true ", false}, {" true", false}, {"11", false},
                        {"yess", false}, {"t", false}};
  for (const Case& c : cases) {
    option_set("Ponder", c.text);
    EXPECT_EQ(option_get_bool("Ponder"), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(OptionsTest, GetIntReadsLikeAtoi) {
  struct Case {
    const char* text;
    int expected;
  };
  // Reading stops at the first character that is no digit, so "0x10" gives 0 and "3.9" gives 3.
  // Numbers too large for an int are clamped to its limits, a result that plain atoi does not
  // promise.
  const Case cases[] = {{"128", 128}, {"abc", 0},   {"", 0},        {"  42", 42}, {"-7", -7},
                        {"+9", 9},    {"12abc", 12}, {"0x10", 0},    {"3.9", 3},
                        {"99999999999999999999", 2147483647},         {"-99999999999999999999", -2147483647 - 1}};
  for (const Case& c : cases) {
    option_set("Hash", c.text);
    EXPECT_EQ(option_get_int("Hash"), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(OptionsTest, ListingFormats) {
  auto lines = listing();
  // Fatal, so that the indexes up to 44 below stay inside the vector.
  ASSERT_EQ(lines.size(), 45u);
  EXPECT_EQ(lines[0], "option name Hash type spin default 64 min 16 max 4096");
  EXPECT_EQ(lines[2], "option name Ponder type check default false");
  EXPECT_EQ(lines[7], "option name BookFile type string default performance.bin");
  EXPECT_EQ(lines[11], "option name Playing Style type combo default Tactical var Tactical var Positional var Mixed");
  EXPECT_EQ(lines[44], "option name Futility Margin 6 type spin default 300 min 0 max 900");
}

TEST_F(OptionsTest, ListingShowsCurrentValue) {
  option_set("Hash", "128");
  option_set("BookFile", "");
  auto lines = listing();
  ASSERT_EQ(lines.size(), 45u);
  // The word "default" in a listing is followed by the current value, here 128 instead of 64.
  EXPECT_EQ(lines[0], "option name Hash type spin default 128 min 16 max 4096");
  EXPECT_EQ(lines[7], "option name BookFile type string default ");
}

TEST_F(OptionsTest, TextEqualNoCase) {
  EXPECT_TRUE(text_equal_nocase("Bitbases Path", "bitbases path"));
  // One text is a prefix of the other, so the comparison has to reach the end of both.
  EXPECT_FALSE(text_equal_nocase("Bitbases Path", "bitbases pat"));
  EXPECT_TRUE(text_equal_nocase("", ""));
}

}  // namespace
