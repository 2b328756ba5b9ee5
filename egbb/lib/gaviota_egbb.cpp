#include "egbb/lib/gaviota_egbb.h"

#include <gtb-probe.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gaviota file names end in ".gtb" (uncompressed) or ".gtb.cp1" .. ".gtb.cp4"
// for its four compression schemes; libgaviotatb reads one scheme at a time.
constexpr int SCHEME_COUNT = 5;

int scheme_of(const std::string& name) {
  static const char* const SUFFIX[SCHEME_COUNT] = {".gtb", ".gtb.cp1", ".gtb.cp2", ".gtb.cp3", ".gtb.cp4"};
  for (int s = SCHEME_COUNT - 1; s >= 0; s--) {
    const std::string suffix = SUFFIX[s];
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return s;
  }
  return -1;
}

struct Folder {
  std::string path;
  int tables[SCHEME_COUNT] = {0, 0, 0, 0, 0};
};

void count_tables(const fs::path& dir, std::vector<Folder>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return;
  Folder folder;
  folder.path = dir.string();
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const int s = scheme_of(it->path().filename().string());
    if (s >= 0) folder.tables[s]++;
  }
  out.push_back(folder);
}

// The directory and its immediate subdirectories (links to directories
// included: a Gaviota folder linked in beside this library is found).
std::vector<Folder> find_folders(const char* path) {
  std::vector<Folder> folders;
  const fs::path root(path);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return folders;
  count_tables(root, folders);
  fs::directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sub_ec;
    if (it->is_directory(sub_ec)) count_tables(it->path(), folders);
  }
  return folders;
}

// libgaviotatb state: the list of table folders it was given lives as long
// as the tables are in use.
struct Tables {
  const char** paths = nullptr;
  bool loaded = false;

  void release() {
    if (tbcache_is_on()) tbcache_done();
    if (tb_is_initialized()) tb_done();
    if (paths != nullptr) paths = tbpaths_done(paths);
    loaded = false;
  }
  ~Tables() { release(); }
};

Tables tables;

// libgaviotatb 0.4 locks parts of its cache itself, but not enough: with
// many threads probing while the cache replaces blocks, some answers come
// out wrong. One lock around each probe makes it safe; the search probes
// rarely enough (positions of five men or fewer, near the leaves) that the
// threads seldom wait on it.
std::mutex probe_lock;

// Gaviota's piece kinds in the order of the interface's codes: king, queen,
// rook, bishop, knight, pawn.
constexpr unsigned char GAVIOTA_KIND[6] = {tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};

bool square_ok(int sq) { return sq >= 0 && sq < 64; }

}  // namespace

extern "C" int load_egbb_5men(char* path, int cache_size, int load_options) {
  (void)load_options;
  try {
    std::lock_guard<std::mutex> lock(probe_lock);
    tables.release();
    if (path == nullptr) return 0;
    const std::vector<Folder> folders = find_folders(path);
    // The scheme with the most tables; between equals the later one, cp4
    // being the one Gaviota tables are usually shipped in.
    int total[SCHEME_COUNT] = {0, 0, 0, 0, 0};
    for (const Folder& f : folders)
      for (int s = 0; s < SCHEME_COUNT; s++) total[s] += f.tables[s];
    int scheme = SCHEME_COUNT - 1;
    for (int s = SCHEME_COUNT - 1; s >= 0; s--)
      if (total[s] > total[scheme]) scheme = s;
    if (total[scheme] == 0) return 0;

    tables.paths = tbpaths_init();
    for (const Folder& f : folders)
      if (f.tables[scheme] > 0) tables.paths = tbpaths_add(tables.paths, f.path.c_str());
    if (tables.paths == nullptr) return 0;
    tb_init(0, scheme, tables.paths);
    const size_t cache = cache_size > 0 ? static_cast<size_t>(cache_size) : size_t{1} << 20;
    // The engine probes distances to mate only, so the win/draw/loss part
    // of the cache gets the smallest share.
    tbcache_init(cache, 1);
    if (!tb_is_initialized() || tb_availability() == 0) {
      tables.release();
      return 0;
    }
    tables.loaded = true;
    return 1;
  } catch (...) {
    // Out of memory while listing folders: no tables rather than an
    // exception through a C interface.
    tables.release();
    return 0;
  }
}

extern "C" int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2,
                               int square2, int piece3, int square3) {
  if (!tables.loaded || (side != 0 && side != 1) || !square_ok(white_king) || !square_ok(black_king))
    return GAVIOTA_EGBB_NOT_FOUND;
  // Gaviota's lists: each side's squares and kinds, king first, ended by
  // tb_NOSQUARE / tb_NOPIECE.
  unsigned white_squares[6], black_squares[6];
  unsigned char white_kinds[6], black_kinds[6];
  int nw = 0, nb = 0;
  white_squares[nw] = static_cast<unsigned>(white_king), white_kinds[nw++] = tb_KING;
  black_squares[nb] = static_cast<unsigned>(black_king), black_kinds[nb++] = tb_KING;
  unsigned long long occupied = (1ull << white_king) | (1ull << black_king);
  if (white_king == black_king) return GAVIOTA_EGBB_NOT_FOUND;
  const int piece[3] = {piece1, piece2, piece3};
  const int square[3] = {square1, square2, square3};
  for (int i = 0; i < 3; i++) {
    const int code = piece[i];
    if (code == 0) continue;
    // A second king, an unknown code, a square off the board or taken
    // twice, a pawn on its first or last rank: not a position.
    if (code < 1 || code > 12 || code == 1 || code == 7 || !square_ok(square[i])) return GAVIOTA_EGBB_NOT_FOUND;
    const unsigned long long bit = 1ull << square[i];
    if (occupied & bit) return GAVIOTA_EGBB_NOT_FOUND;
    occupied |= bit;
    const bool white = code <= 6;
    const unsigned char kind = GAVIOTA_KIND[(white ? code : code - 6) - 1];
    if (kind == tb_PAWN && (square[i] < 8 || square[i] >= 56)) return GAVIOTA_EGBB_NOT_FOUND;
    if (white) {
      white_squares[nw] = static_cast<unsigned>(square[i]), white_kinds[nw++] = kind;
    } else {
      black_squares[nb] = static_cast<unsigned>(square[i]), black_kinds[nb++] = kind;
    }
  }
  white_squares[nw] = tb_NOSQUARE, white_kinds[nw] = tb_NOPIECE;
  black_squares[nb] = tb_NOSQUARE, black_kinds[nb] = tb_NOPIECE;

  unsigned info = tb_UNKNOWN, plies = 0;
  std::unique_lock<std::mutex> lock(probe_lock);
  const int ok = tb_probe_hard(side == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE,
                               white_squares, black_squares, white_kinds, black_kinds, &info, &plies);
  lock.unlock();
  if (!ok) return GAVIOTA_EGBB_NOT_FOUND;
  const int win = GAVIOTA_EGBB_WIN - static_cast<int>(plies);
  switch (info) {
    case tb_DRAW:
      return 0;
    case tb_WMATE:
      return side == 0 ? win : -win;
    case tb_BMATE:
      return side == 1 ? win : -win;
    default:  // tb_FORBID (an illegal position) or tb_UNKNOWN
      return GAVIOTA_EGBB_NOT_FOUND;
  }
}
