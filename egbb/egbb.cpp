#include "egbb/egbb.h"

#include <cstring>

#include "board/geometry.h"
#include "board/position.h"
#include "platform/library.h"

std::atomic<bool> bitbases_loaded{false};

namespace {

void* bitbase_library = nullptr;
// Read by every search thread at once; written only between searches.
std::atomic<BitbaseProbeFn> bitbase_probe{nullptr};

void bitbase_unload() {
  bitbase_probe.store(nullptr, std::memory_order_relaxed);
  platform_library_close(bitbase_library);
  bitbase_library = nullptr;
}

// Library piece code of a man of colour c: the piece indices run pawn,
// knight, bishop, rook, queen, king in pairs (white even, black odd), the
// codes king, queen, rook, bishop, knight, pawn from 1 (White) and 7 (Black).
inline int bitbase_code(Piece p, Colour c) { return (c == WHITE ? 6 : 12) - piece_to_12[p] / 2; }

}  // namespace

int bitbase_load(const char* path, int cache_bytes) {
  char name[BITBASE_NAME_SIZE];
  // A name without a directory part would send the loader through the
  // system's library search path; "./" keeps it in the working directory,
  // where a relative path is meant to start.
  const bool has_directory = std::strpbrk(path, "/\\") != nullptr;
  const char* prefix = has_directory ? "" : "./";
  const size_t length = std::strlen(prefix) + std::strlen(path) + std::strlen(PLATFORM_BITBASE_LIBRARY);

  bitbase_unload();
  if (length + 1 > sizeof name) return 0;
  std::strcpy(name, prefix);
  std::strcat(name, path);
  std::strcat(name, PLATFORM_BITBASE_LIBRARY);

  bitbase_library = platform_library_open(name);
  if (bitbase_library == nullptr) return 0;
  auto load = reinterpret_cast<BitbaseLoadFn>(platform_library_symbol(bitbase_library, "load_egbb_5men"));
  auto probe = reinterpret_cast<BitbaseProbeFn>(platform_library_symbol(bitbase_library, "probe_egbb_5men"));
  if (load == nullptr || probe == nullptr) {
    bitbase_unload();
    return 0;
  }
  // The library keeps its own copy of the path; it gets one it may write to.
  char path_copy[BITBASE_NAME_SIZE];
  std::strcpy(path_copy, path);
  if (load(path_copy, cache_bytes, 1) == 0) {
    bitbase_unload();
    return 0;
  }
  bitbase_probe.store(probe, std::memory_order_relaxed);
  return 1;
}

bool bitbase_probe_position(const Position& pos, int& value) {
  const BitbaseProbeFn probe = bitbase_probe.load(std::memory_order_relaxed);
  if (probe == nullptr || pos.piece_total > 5) return false;
  // The interface has no en-passant square and no castle rights: a table
  // answer for such a position could miss the one capture or castle that
  // changes the result, so it is not asked.
  if (pos.ep_square != SQUARE_NONE || pos.castle_flags != 0) return false;
  // White's pieces after the king, White's pawns, then Black's the same way.
  int piece[3] = {0, 0, 0}, square[3] = {0, 0, 0};
  int n = 0;
  for (Colour c = WHITE; c <= BLACK; c++) {
    for (int i = 1; i < pos.piece_count[c] && n < 3; i++, n++) {
      const Square sq = pos.piece_list[c][i];
      piece[n] = bitbase_code(pos.cells[sq], c);
      square[n] = square_to_64[sq];
    }
    for (int i = 0; i < pos.pawn_count[c] && n < 3; i++, n++) {
      const Square sq = pos.pawn_list[c][i];
      piece[n] = bitbase_code(pos.cells[sq], c);
      square[n] = square_to_64[sq];
    }
  }
  value = probe(pos.side_to_move, square_to_64[board_king_square(pos, WHITE)],
                square_to_64[board_king_square(pos, BLACK)], piece[0], square[0], piece[1], square[1], piece[2],
                square[2]);
  return value != BITBASE_NOT_FOUND;
}
