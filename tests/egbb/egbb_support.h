// Helpers of the bitbase tests: folders that hold a bitbase library (the
// real one over Gaviota tables, or a stand-in) the way a user sets one up,
// and small endgame positions built from squares.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"
#include "egbb/egbb.h"
#include "support/test_support.h"

// Debian's gaviotatb package: the 3-man tables in four compression schemes,
// one folder each (gtb1 .. gtb4).
constexpr const char GAVIOTA_TABLES[] = "/usr/share/gaviotatb";

// True when the real library was built and the tables are installed.
bool gaviota_library_available();
// The built library file; empty when it was not built.
std::string gaviota_library_file();

// A library's two entry points called directly, without the engine's probe
// in between. Opening a file that is loaded already gives the loaded copy.
struct LibraryEntries {
  void* handle = nullptr;
  BitbaseLoadFn load = nullptr;
  BitbaseProbeFn probe = nullptr;
  explicit LibraryEntries(const std::string& file);
  ~LibraryEntries();
  LibraryEntries(const LibraryEntries&) = delete;
  LibraryEntries& operator=(const LibraryEntries&) = delete;
  // The extra entry point name, or nullptr.
  void* symbol(const char* name) const;
};

// A temporary folder holding a library as egbbso64.so (a link to library;
// none when library is empty) and links to the table folders given.
// path() ends in a slash, ready for "Bitbases Path".
class BitbaseFolder {
 public:
  explicit BitbaseFolder(const std::string& library, const std::vector<std::string>& table_folders = {});
  std::string path() const { return dir_.path() + "/"; }
  std::string dir() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// The real library beside Debian's tables (all four folders linked in).
std::unique_ptr<BitbaseFolder> gaviota_folder();
// Loads the real library through the engine's loader; false when it failed.
bool gaviota_load();
// The engine back to no bitbases.
void bitbases_unload();

// A man for position_of: a piece code of the board and a 64-index square.
struct Man {
  Piece piece;
  int square;
};
// The position with these men (kings included) and side to move, or false
// when it is not one a game can reach: men on one square, kings next to each
// other, a pawn on the first or last rank, the side not to move in check.
bool position_of(Position& pos, const std::vector<Man>& men, Colour side);
// Does a piece (not a pawn) on square from attack square to, with only the
// squares in blockers (64-bit set) occupied? An independent check for the
// test's own legality filter.
bool piece_attacks(Piece piece, int from, int to, unsigned long long blockers);
