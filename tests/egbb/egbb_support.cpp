/*
 * Prepares bitbase tests: it links a built library and table folders into a temporary folder,
 * hands that folder to the engine's loader, and turns lists of men into positions. Loading and
 * unloading share the bitbases_loaded flag, set from the loader's result and cleared on unload.
 * position_of relies on piece_attacks to reject touching kings and illegal checks before it writes
 * the board.
 */
#include "egbb/egbb_support.h"

#include <cstdlib>
#include <filesystem>

#include "board/geometry.h"
#include "egbb/egbb.h"
#include "platform/library.h"

namespace fs = std::filesystem;

bool gaviota_library_available() {
#if defined(TW_EGBB_LIBRARY)
  std::error_code ec;
  // One table file of the fourth scheme answers for the whole installation. With ec, a failing
  // lookup gives false instead of an exception.
  return fs::exists(std::string(GAVIOTA_TABLES) + "/gtb4/kqk.gtb.cp4", ec);
#else
  return false;
#endif
}

std::string gaviota_library_file() {
#if defined(TW_EGBB_LIBRARY)
  return TW_EGBB_LIBRARY;
#else
  return "";
#endif
}

LibraryEntries::LibraryEntries(const std::string& file) {
  // The handle must be set first, since symbol() looks names up through it.
  handle = platform_library_open(file.c_str());
  load = reinterpret_cast<BitbaseLoadFn>(symbol("load_egbb_5men"));
  probe = reinterpret_cast<BitbaseProbeFn>(symbol("probe_egbb_5men"));
}

LibraryEntries::~LibraryEntries() { platform_library_close(handle); }

void* LibraryEntries::symbol(const char* name) const { return platform_library_symbol(handle, name); }

BitbaseFolder::BitbaseFolder(const std::string& library, const std::vector<std::string>& table_folders) {
  std::error_code ec;
  if (!library.empty()) fs::create_symlink(library, dir_.path() + "/egbbso64.so", ec);
  // Each link takes the last part of its target's path, so a folder ending in /gtb2 appears as
  // gtb2. A link that cannot be made throws nothing; the entry is just absent.
  for (const std::string& t : table_folders)
    fs::create_symlink(t, dir_.path() + "/" + fs::path(t).filename().string(), ec);
}

std::unique_ptr<BitbaseFolder> gaviota_folder() {
  if (!gaviota_library_available()) return nullptr;
  std::vector<std::string> tables;
  for (int i = 1; i <= 4; i++) tables.push_back(std::string(GAVIOTA_TABLES) + "/gtb" + std::to_string(i));
  return std::make_unique<BitbaseFolder>(gaviota_library_file(), tables);
}

bool gaviota_load() {
  // The folder lives as long as the test process: the library opens its
  // table files through the links when it first needs them.
  static std::unique_ptr<BitbaseFolder> folder = gaviota_folder();
  // The static is filled once, so a null from the first call stays null for later ones.
  if (folder == nullptr) return false;
  bitbases_loaded = bitbase_load(folder->path().c_str(), 16 << 20) == 1;
  return bitbases_loaded;
}

void bitbases_unload() {
  bitbase_load("/nonexistent-folder/", 0);
  bitbases_loaded = false;
}

bool piece_attacks(Piece piece, int from, int to, unsigned long long blockers) {
  const int fx = from % 8, fy = from / 8, tx = to % 8, ty = to / 8;
  const int dx = tx - fx, dy = ty - fy;
  const int adx = std::abs(dx), ady = std::abs(dy);
  // Without this, a king or a slider would count as attacking its own square.
  if (from == to) return false;
  const int kind = piece_kind[piece];
  if (kind == KIND_KNIGHT) return (adx == 1 && ady == 2) || (adx == 2 && ady == 1);
  if (kind == KIND_KING) return adx <= 1 && ady <= 1;
  const bool straight = dx == 0 || dy == 0, diagonal = adx == ady;
  if (!((straight && (kind == KIND_ROOK || kind == KIND_QUEEN)) || (diagonal && (kind == KIND_BISHOP || kind == KIND_QUEEN))))
    return false;
  const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  // Tests only the squares strictly between the ends, so blockers may include both men. A rook
  // from 0 to 56 steps by 8 through 8 to 48.
  for (int x = fx + sx, y = fy + sy; x != tx || y != ty; x += sx, y += sy)
    if (blockers & (1ull << (y * 8 + x))) return false;
  return true;
}

bool position_of(Position& pos, const std::vector<Man>& men, Colour side) {
  unsigned long long occupied = 0;
  int king[2] = {-1, -1};
  for (const Man& m : men) {
    if (occupied & (1ull << m.square)) return false;
    occupied |= 1ull << m.square;
    if (piece_is_pawn(m.piece) && (m.square < 8 || m.square >= 56)) return false;
    if (piece_kind[m.piece] == KIND_KING) king[piece_colour(m.piece)] = m.square;
  }
  if (king[0] < 0 || king[1] < 0 || piece_attacks(WHITE_KING, king[0], king[1], 0)) return false;
  // The side that has just moved cannot have left the other king in check.
  const int target = king[side ^ 1];
  for (const Man& m : men) {
    if (piece_colour(m.piece) != side) continue;
    if (piece_is_pawn(m.piece)) {
      const int fwd = side == WHITE ? 8 : -8, file = m.square % 8;
      // The file tests stop wrap-around: a white pawn on 15 would otherwise attack 24, on the
      // opposite edge.
      if ((file > 0 && m.square + fwd - 1 == target) || (file < 7 && m.square + fwd + 1 == target)) return false;
    } else if (piece_attacks(m.piece, m.square, target, occupied)) {
      return false;
    }
  }
  // The rejections above come before this first write, so they leave pos untouched.
  for (int sq = 0; sq < 256; sq++) pos.cells[sq] = square_is_on_board(sq) ? EMPTY : EDGE;
  for (const Man& m : men) pos.cells[square_from_64[m.square]] = m.piece;
  pos.side_to_move = side;
  pos.castle_flags = 0;
  pos.ep_square = SQUARE_NONE;
  pos.fifty_count = 0;
  return board_init_list(pos);
}
