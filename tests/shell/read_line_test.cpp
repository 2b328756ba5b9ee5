// my_file_read_line: one line per call without its line feed, false only at
// the end of input, and lines longer than the buffer cut without overflow.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shell/uci.h"

namespace {

// Lets unique_ptr close the stream even when an ASSERT leaves the test early. Closing a tmpfile()
// stream also deletes its file.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

std::unique_ptr<FILE, FileCloser> file_with(const std::string& content) {
  FILE* f = std::tmpfile();
  // Written by length and not as a C string, so that content with NUL bytes arrives whole.
  std::fwrite(content.data(), 1, content.size(), f);
  // Back to the start for the reader; C also demands a repositioning call between writing and
  // reading on the same stream.
  std::rewind(f);
  return std::unique_ptr<FILE, FileCloser>(f);
}

TEST(ReadLine, LinesWithoutLineFeeds) {
  auto f = file_with("uci\nisready\n\nquit");
  std::vector<char> buf(INPUT_BUFFER_SIZE);
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "uci");
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "isready");
  // The empty line between "isready" and "quit" gives true and an empty string, which keeps it
  // apart from the end of input.
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "");
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "quit");  // the last line needs no line feed
  EXPECT_FALSE(my_file_read_line(f.get(), buf.data()));
  // The end is reported again on each further call, not just once.
  EXPECT_FALSE(my_file_read_line(f.get(), buf.data()));
}

TEST(ReadLine, EmptyInputIsTheEnd) {
  auto f = file_with("");
  std::vector<char> buf(INPUT_BUFFER_SIZE);
  EXPECT_FALSE(my_file_read_line(f.get(), buf.data()));
}

TEST(ReadLine, CarriageReturnBeforeLineFeedIsDropped) {
  // The input ends in "stop\r" with no line feed, so a carriage return right before the end of
  // input must be dropped as well.
  auto f = file_with("isready\r\nisready \r\n\r\nstop\r");
  std::vector<char> buf(INPUT_BUFFER_SIZE);
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "isready");
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "isready ");  // other blanks stay
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "");
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "stop");
}

TEST(ReadLine, LongestLineThatFits) {
  // One byte of the buffer is left for the closing NUL. The line feed needs no room, so this line
  // is neither cut nor reported.
  std::string line(INPUT_BUFFER_SIZE - 1, 'a');
  auto f = file_with(line + "\nnext\n");
  std::vector<char> buf(INPUT_BUFFER_SIZE);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(std::string(buf.data()), line);
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "next");
}

TEST(ReadLine, OverlongLineIsCutAndItsRestDropped) {
  // Guard bytes after the buffer catch any write past its end.
  std::vector<char> storage(INPUT_BUFFER_SIZE + 64, '#');
  // The line exceeds the buffer by 1004 characters and ends in "quit", so a remainder that was
  // kept would show up in the next call.
  std::string line = std::string(INPUT_BUFFER_SIZE + 1000, 'b') + "quit";
  auto f = file_with(line + "\nisready\n");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(my_file_read_line(f.get(), storage.data()));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("my_file_read_line(): line longer than 65535 characters"), std::string::npos);
  // The first INPUT_BUFFER_SIZE - 1 characters are kept, the same length that just fits in the
  // test above.
  EXPECT_EQ(std::string(storage.data()), std::string(INPUT_BUFFER_SIZE - 1, 'b'));
  for (int i = INPUT_BUFFER_SIZE; i < INPUT_BUFFER_SIZE + 64; i++) ASSERT_EQ(storage[i], '#');
  // The tail of the long line ("...bbbquit") is not taken for a command.
  ASSERT_TRUE(my_file_read_line(f.get(), storage.data()));
  EXPECT_STREQ(storage.data(), "isready");
}

TEST(ReadLine, NulBytesDoNotUpsetTheReader) {
  std::string content("is\0ready\nuci\n", 13);
  auto f = file_with(content);
  std::vector<char> buf(INPUT_BUFFER_SIZE);
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  // The caller sees the text up to the NUL only; "ready" is still consumed with its line, so the
  // next call starts at "uci".
  EXPECT_STREQ(buf.data(), "is");
  ASSERT_TRUE(my_file_read_line(f.get(), buf.data()));
  EXPECT_STREQ(buf.data(), "uci");
}

}  // namespace
