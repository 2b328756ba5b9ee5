#include "book/book.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/movegen.h"
#include "platform/file.h"
#include "shell/options.h"
#include "shell/output.h"

std::FILE* book_file = nullptr;
int32_t book_entry_count = 0;
int book_max_moves = 30;

namespace {

constexpr long ENTRY_SIZE = 16;
// The stream reads one record at a time: a probe touches a few records far
// apart, so a larger buffer would only read bytes that are never used, and a
// file changed on disk is seen as it is now.
char stream_buffer[ENTRY_SIZE];
// A book move names only its squares; a legal move matches on those bits.
constexpr Move SQUARES_MASK = 0x0FFF;

}  // namespace

void book_init() {
  book_file = nullptr;
  book_entry_count = 0;
}

void book_close() {
  if (book_file != nullptr) {
    if (std::fclose(book_file) != 0) print_error("book_close(): fclose(): %s\n", std::strerror(errno));
    book_file = nullptr;
  }
  book_entry_count = 0;
  if (option_get_bool("OwnBook")) book_open(option_get("BookFile"));
  book_max_moves = option_get_int("Max Book Moves");
}

void book_open(const char* name) {
  book_entry_count = 0;
  book_file = platform_open_regular_file(name);
  if (book_file == nullptr) return;
  std::setvbuf(book_file, stream_buffer, _IOFBF, sizeof stream_buffer);
  if (std::fseek(book_file, 0, SEEK_END) != 0) print_error("book_open(): fseek(): %s\n", std::strerror(errno));
  long size = std::ftell(book_file);
  if (size < 0) {
    print_error("book_open(): ftell(): %s\n", std::strerror(errno));
    return;
  }
  long count = size / ENTRY_SIZE;
  book_entry_count = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

uint64_t read_integer(std::FILE* file, int n) {
  uint64_t value = 0;
  for (int i = 0; i < n; i++) {
    int c = std::fgetc(file);
    if (c == EOF) {
      if (std::feof(file))
        print_error("read_integer(): fgetc(): EOF reached\n");
      else
        print_error("read_integer(): fgetc(): %s\n", std::strerror(errno));
      // A lost byte makes the whole number so far unusable: all ones, which
      // as a key sorts after every real key and as a move matches nothing.
      value = ~uint64_t{0} >> (64 - 8 * (i + 1));
    } else {
      value = (value << 8) | static_cast<uint64_t>(c);
    }
  }
  return value;
}

void read_entry(BookEntry& entry, int32_t index) {
  if (std::fseek(book_file, static_cast<long>(index) * ENTRY_SIZE, SEEK_SET) != 0)
    print_error("read_entry(): fseek(): %s\n", std::strerror(errno));
  entry.key = read_integer(book_file, 8);
  entry.move = static_cast<uint16_t>(read_integer(book_file, 2));
  entry.weight = static_cast<uint16_t>(read_integer(book_file, 2));
  entry.learn1 = static_cast<uint16_t>(read_integer(book_file, 2));
  entry.learn2 = static_cast<uint16_t>(read_integer(book_file, 2));
}

int32_t book_find_first(HashKey key) {
  if (book_entry_count <= 0) return book_entry_count;
  BookEntry entry;
  int32_t lo = 0, hi = book_entry_count - 1;
  // Narrow to the leftmost record whose key is not below the one sought.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    read_entry(entry, mid);
    if (key <= entry.key)
      hi = mid;
    else
      lo = mid + 1;
  }
  read_entry(entry, lo);
  return entry.key == key ? lo : book_entry_count;
}

int32_t book_random(int32_t n) {
  // 15 random bits, whatever the C library's RAND_MAX is.
  int r = std::rand() / (RAND_MAX / 32768 + 1);
  return static_cast<int32_t>(std::floor(static_cast<double>(r) / 32768.0 * n));
}

bool book_ply_allowed(int ply) { return ply < book_max_moves; }

Move book_move(Position& pos) {
  if (book_file == nullptr || book_entry_count <= 0) return MOVE_NONE;
  int32_t i = book_find_first(pos.key);
  if (i >= book_entry_count) return MOVE_NONE;

  // One pass over the position's records: record k replaces the choice with
  // probability weight_k / (sum of weights up to k), which leaves every
  // record chosen with probability weight / total. Weight 0 is never chosen.
  Move chosen = MOVE_NONE;
  uint32_t total = 0;
  BookEntry entry;
  for (; i < book_entry_count; i++) {
    read_entry(entry, i);
    if (entry.key != pos.key) break;
    total += entry.weight;
    if (book_random(static_cast<int32_t>(total)) < entry.weight) chosen = entry.move;
  }
  if (chosen == MOVE_NONE) return MOVE_NONE;

  // The record names squares only; the legal move carries the kind bits.
  MoveList list;
  gen_legal(list, pos);
  for (int k = 0; k < list.count; k++)
    if ((list.moves[k] & SQUARES_MASK) == chosen) return list.moves[k];
  return MOVE_NONE;
}
