// The platform layer: processor count, clocks and the input test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/input.h"
#include "support/test_support.h"

namespace {

TEST(PlatformCpu, CountMatchesTheAffinityMask) {
  int n = platform_cpu_count();
  EXPECT_GE(n, 1);
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(n, CPU_COUNT(&set));
  EXPECT_LE(n, sysconf(_SC_NPROCESSORS_ONLN));
}

TEST(PlatformCpu, CountFollowsARestrictedMask) {
  cpu_set_t old_set;
  CPU_ZERO(&old_set);
  ASSERT_EQ(sched_getaffinity(0, sizeof old_set, &old_set), 0);
  int first = -1;
  for (int i = 0; i < CPU_SETSIZE; i++)
    if (CPU_ISSET(i, &old_set)) {
      first = i;
      break;
    }
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // The mask of the calling thread is what sched_getaffinity(0) reports.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  int n = platform_cpu_count();
  sched_setaffinity(0, sizeof old_set, &old_set);
  EXPECT_EQ(n, 1);
}

TEST(PlatformClock, MillisecondsAreMonotonicAndAdvance) {
  uint64_t a = platform_time_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint64_t b = platform_time_ms();
  EXPECT_GE(b, a + 25);
  EXPECT_LT(b, a + 5000);
}

TEST(PlatformClock, CpuSecondsGrowWithWorkNotWithSleep) {
  double a = platform_cpu_seconds();
  EXPECT_GE(a, 0.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  double b = platform_cpu_seconds();
  EXPECT_LT(b - a, 0.08);
  // Spin until 50 ms of processor time show up; a loaded machine may take
  // longer in wall time, so only a generous wall limit applies.
  volatile uint64_t x = 0;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  double c = b;
  while (c - b < 0.05 && std::chrono::steady_clock::now() < limit) {
    for (int i = 0; i < 100000; i++) x = x + 1;
    c = platform_cpu_seconds();
  }
  EXPECT_GE(c - b, 0.05);
}

// Puts the read end of a pipe in place of standard input for one test.
class StdinPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_standard_descriptors_open();
    saved_ = dup(STDIN_FILENO);
    ASSERT_EQ(pipe(fds_), 0);
    ASSERT_EQ(dup2(fds_[0], STDIN_FILENO), STDIN_FILENO);
    close(fds_[0]);
    std::clearerr(stdin);
  }
  void TearDown() override {
    if (fds_[1] >= 0) close(fds_[1]);
    // Drop whatever stdio still holds of the pipe before stdin returns.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    std::clearerr(stdin);
  }
  void write_text(const char* s) { ASSERT_EQ(write(fds_[1], s, strlen(s)), static_cast<ssize_t>(strlen(s))); }
  int saved_ = -1;
  int fds_[2] = {-1, -1};
};

TEST_F(StdinPipe, NothingWaiting) { EXPECT_FALSE(platform_input_waiting()); }

TEST_F(StdinPipe, BytesWaiting) {
  write_text("stop\n");
  EXPECT_TRUE(platform_input_waiting());
}

TEST_F(StdinPipe, EndOfInputCountsAsInput) {
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_TRUE(platform_input_waiting());
}

TEST_F(StdinPipe, CharactersInTheStdioBufferCountAsInput) {
  static char buffer[256];
  ASSERT_EQ(std::setvbuf(stdin, buffer, _IOFBF, sizeof buffer), 0);
  write_text("isready\nstop\n");
  // One getc makes stdio read everything the pipe holds into its buffer.
  ASSERT_EQ(std::getc(stdin), 'i');
  char rest[64];
  ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
  EXPECT_STREQ(rest, "sready\n");
  // The pipe is empty now; "stop\n" waits only inside stdio.
  EXPECT_TRUE(platform_input_waiting());
  ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
  EXPECT_STREQ(rest, "stop\n");
  EXPECT_FALSE(platform_input_waiting());
}

TEST_F(StdinPipe, WaitReturnsWhenInputArrives) {
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    write_text("x");
  });
  auto start = std::chrono::steady_clock::now();
  platform_input_wait(5000);
  auto waited = std::chrono::steady_clock::now() - start;
  writer.join();
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  EXPECT_TRUE(platform_input_waiting());
}

TEST(PlatformInput, TransientErrors) {
  EXPECT_TRUE(platform_read_error_is_transient(EAGAIN));
  EXPECT_TRUE(platform_read_error_is_transient(EINTR));
  EXPECT_FALSE(platform_read_error_is_transient(EBADF));
  EXPECT_FALSE(platform_read_error_is_transient(EIO));
}

}  // namespace
