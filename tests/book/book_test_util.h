// Small books written by the tests, and a plain reader of book files that
// scans every record, as a judge independent of the engine's binary search.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support/test_support.h"

namespace book_test {

constexpr uint64_t START_KEY = 0x463b96181691fc9cULL;  // tests/data/book_keys.txt
constexpr const char* SYSTEM_BOOK = "/usr/share/games/gnuchess/book.bin";

struct Record {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
};

// The book's move field for UCI text: from-square << 6 | to-square, squares
// a1 = 0 .. h8 = 63; a fifth letter (promotion) goes into bits 12-14 as
// knight 1, bishop 2, rook 3, queen 4.
inline uint16_t move_code(const std::string& uci) {
  auto sq = [&](int i) { return (uci[i] - 'a') + 8 * (uci[i + 1] - '1'); };
  int code = sq(0) << 6 | sq(2);
  if (uci.size() == 5) code |= (1 + static_cast<int>(std::string("nbrq").find(uci[4]))) << 12;
  return static_cast<uint16_t>(code);
}

inline void put_big_endian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The records in the given order (the caller sorts when it wants a sound
// book). The learn fields carry noise: they must not matter.
inline std::string book_bytes(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) {
    put_big_endian(out, r.key, 8);
    put_big_endian(out, r.move, 2);
    put_big_endian(out, r.weight, 2);
    put_big_endian(out, 0xBEEF, 2);
    put_big_endian(out, 0xF00D, 2);
  }
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every record of key in the file, by a scan from the first record to the last.
inline std::vector<Record> scan_book(const std::string& bytes, uint64_t key) {
  std::vector<Record> found;
  auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])); };
  for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
    uint64_t k = 0;
    for (int i = 0; i < 8; i++) k = k << 8 | byte(at + i);
    if (k != key) continue;
    found.push_back({k, static_cast<uint16_t>(byte(at + 8) << 8 | byte(at + 9)),
                     static_cast<uint16_t>(byte(at + 10) << 8 | byte(at + 11))});
  }
  return found;
}

// The position after the UCI moves from fen.
inline std::unique_ptr<Position> position_after(const std::vector<std::string>& moves,
                                                const char* fen = START_FEN) {
  std::unique_ptr<Position> pos = test_position(fen);
  for (const std::string& text : moves) {
    UndoRecord undo;
    board_make_move(*pos, move_from_text(*pos, text.c_str()), undo);
  }
  return pos;
}

}  // namespace book_test

namespace book_test {

// Whether text names a legal move of pos.
inline bool is_legal_move_text(Position& pos, const std::string& text) {
  MoveList list;
  gen_legal(list, pos);
  Move m = move_from_text(pos, text.c_str());
  for (int i = 0; i < list.count; i++)
    if (list.moves[i] == m && test_move_text(m) == text) return true;
  return false;
}

}  // namespace book_test
