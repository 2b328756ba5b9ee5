// The quiescence search and its quiet-check generator. See search/qsearch.h.
#include "search/qsearch.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/rays.h"
#include "board/reach.h"
#include "board/recog.h"
#include "eval/eval.h"
#include "search/params.h"
#include "search/search.h"
#include "search/sort.h"

namespace {

// Plies in check in a row, both sides alternately, after which the
// quiescence search stops answering checks.
constexpr int QS_CROSS_CHECK_PLIES = 8;

inline void add_move(MoveList& list, int code) {
  if (list.count < MOVE_LIST_SIZE) list.moves[list.count++] = static_cast<Move>(code);
}

inline bool list_holds(const MoveList& list, Move m) {
  for (int i = 0; i < list.count; i++)
    if (list.moves[i] == m) return true;
  return false;
}

inline bool is_slider(Piece p) { return (p & (BISHOP_FLAG | ROOK_FLAG)) != 0; }

// Is to on the segment strictly between a slider at from and the king at K,
// whose unit step (from -> K) is s?
inline bool on_segment(Square from, Square K, int s, Square to) {
  return to != from && delta_slider_step(K - to) == s && delta_slider_step(to - from) == s;
}

// Per square, the squares a bishop, rook or queen sees on an empty board
// (64-index sets, a1 = 0); a knight's jumps are its reach (board/reach.h).
struct CheckReach {
  uint64_t bishop[64], rook[64], queen[64];
};

constexpr CheckReach check_reach_build() {
  CheckReach r{};
  for (int sq = 0; sq < 64; sq++) {
    for (int dir : RAYS_BISHOP) r.bishop[sq] |= RAYS.mask[dir][sq];
    for (int dir : RAYS_ROOK) r.rook[sq] |= RAYS.mask[dir][sq];
    r.queen[sq] = r.bishop[sq] | r.rook[sq];
  }
  return r;
}
constexpr CheckReach CHECK_REACH = check_reach_build();

// A friendly piece standing alone between one of our sliders and the enemy
// king: moving it off the line uncovers a check.
struct Discoverer {
  Square square;
  Square slider;
  int step;  // from the slider towards the king
};

}  // namespace

bool lone_king_cornered(const Position& pos, Colour c) {
  if (pos.pawn_count[c] != 0) return false;
  Square k = board_king_square(pos, c);
  if (k != SQUARE_A1 && k != SQUARE_H1 && k != SQUARE_A8 && k != SQUARE_H8) return false;
  const int enemy_flag = (c ^ 1) + 1;
  for (const int* d = QUEEN_DELTAS; *d; d++) {
    Square n = k + *d;
    int code = pos.cells[n];
    if (code == EDGE) continue;
    if (code != EMPTY && !(code & enemy_flag)) continue;
    if (!attack_is_attacked(pos, n, c ^ 1)) return false;
  }
  return true;
}

void add_castle_if_check(MoveList& list, Move m, Position& pos) {
  Colour us = pos.side_to_move;
  Square enemy_king = board_king_square(pos, us ^ 1);
  UndoRecord undo;
  board_make_move(pos, m, undo);
  bool check = attack_is_attacked(pos, enemy_king, us);
  board_unmake_move(pos, m, undo);
  if (check) add_move(list, m);
}

void gen_quiet_checks(MoveList& list, Position& pos) {
  const Colour us = pos.side_to_move;
  const Square K = board_king_square(pos, us ^ 1);
  const int us_flag = us + 1;
  const int fwd = PAWN_FORWARD[us];
  const Piece our_pawn = PAWN_OF[us];

  // The piece list holds our men in runs of a kind (king, queens, rooks,
  // bishops, knights), so each kind gets its own loop below and no man is
  // asked for his kind.
  const PieceRuns runs = gen_piece_runs(pos, us);

  // Discovered checks: find the lone friendly blockers on our sliders' lines.
  // Only a slider can be uncovered; a rook or bishop only along its own kind
  // of line.
  Discoverer disc[16];
  int disc_count = 0;
  uint64_t disc_set = 0;  // the discoverers' squares (64-index)
  for (const int* s = runs.kings_end; s < runs.bishops_end; s++) {
    Square from = *s;
    int step = delta_slider_step(K - from);
    if (step == 0 || (s >= runs.queens_end && !(pos.cells[from] & direction_movers(step)))) continue;
    Square x = from + step;
    while (pos.cells[x] == EMPTY) x += step;
    if (x == K || !(pos.cells[x] & us_flag)) continue;
    Square blocker = x;
    x += step;
    while (pos.cells[x] == EMPTY) x += step;
    if (x != K || disc_count >= 16) continue;
    disc[disc_count++] = {blocker, from, step};
    disc_set |= uint64_t{1} << square_to_64[blocker];
  }

  for (int i = 0; i < disc_count; i++) {
    const Discoverer& dc = disc[i];
    Square from = dc.square;
    Piece p = pos.cells[from];
    if (piece_is_pawn(p)) {
      int rank = square_relative_rank(from, us);
      if (rank == RANK_7) continue;  // its push would promote
      Square ahead = from + fwd;
      if (pos.cells[ahead] != EMPTY || fwd == dc.step || fwd == -dc.step) continue;
      add_move(list, move_make(from, ahead));
      if (rank == RANK_2 && pos.cells[ahead + fwd] == EMPTY) add_move(list, move_make(from, ahead + fwd));
    } else if (is_slider(p)) {
      for (const int* d = piece_deltas[p]; *d; d++)
        for (Square to = from + *d; pos.cells[to] == EMPTY; to += *d) add_move(list, move_make(from, to));
    } else {
      for (const int* d = piece_deltas[p]; *d; d++) {
        Square to = from + *d;
        if (pos.cells[to] != EMPTY || on_segment(dc.slider, K, dc.step, to)) continue;
        add_move(list, move_make(from, to));
      }
    }
  }

  // Direct checks by the pieces that are not discoverers. A slider checks
  // from the empty squares that see the king along a diagonal (bishop, queen)
  // or a line (rook, queen): the squares before the first man on each of the
  // king's rays. Those among the squares a slider can reach on each of its
  // own rays are its checks, written in the order of the walk, nearest first.
  // The king's rays are only looked at for a kind of line some slider of
  // ours moves along.
  const uint64_t occ = pos.occupied;
  const int k64 = square_to_64[K];
  // The squares before the first man on each of the rays in dirs from sq.
  auto open_squares = [&occ]<int N>(int sq, const int (&dirs)[N]) {
    uint64_t open = 0;
    for (int dir : dirs) {
      const uint64_t ray = RAYS.mask[dir][sq];
      open |= ray_before_first(ray, occ & ray, dir);
    }
    return open;
  };
  const bool queens = runs.queens_end != runs.kings_end;
  const uint64_t diagonal_checks =
      queens || runs.bishops_end != runs.rooks_end ? open_squares(k64, RAYS_BISHOP) : 0;
  const uint64_t line_checks = queens || runs.rooks_end != runs.queens_end ? open_squares(k64, RAYS_ROOK) : 0;
  auto add_slider_checks = [&]<int N>(int from64, const int (&dirs)[N], uint64_t targets) {
    for (int dir : dirs) {
      const uint64_t ray = RAYS.mask[dir][from64];
      // Most of a slider's rays meet no checking square even unblocked.
      if (!(ray & targets)) continue;
      uint64_t hits = ray_before_first(ray, occ & ray, dir) & targets;
      while (hits) {
        const int to64 = ray_first(hits, dir);
        hits &= ~(uint64_t{1} << to64);
        add_move(list, static_cast<Move>((from64 << 6) | to64));
      }
    }
  };
  // A slider whose lines would not meet a checking square even on an empty
  // board has no check to walk for (the common case).
  const int* s = runs.kings_end;
  for (; s < runs.queens_end; s++) {
    const int from64 = square_to_64[*s];
    if ((disc_set >> from64) & 1) continue;
    if (CHECK_REACH.queen[from64] & (diagonal_checks | line_checks))
      add_slider_checks(from64, RAYS_QUEEN, diagonal_checks | line_checks);
  }
  for (; s < runs.rooks_end; s++) {
    const int from64 = square_to_64[*s];
    if ((disc_set >> from64) & 1) continue;
    if (CHECK_REACH.rook[from64] & line_checks) add_slider_checks(from64, RAYS_ROOK, line_checks);
  }
  for (; s < runs.bishops_end; s++) {
    const int from64 = square_to_64[*s];
    if ((disc_set >> from64) & 1) continue;
    if (CHECK_REACH.bishop[from64] & diagonal_checks) add_slider_checks(from64, RAYS_BISHOP, diagonal_checks);
  }
  // A knight: the empty squares both of its jumps and of the king's knight
  // jumps, in the order of the knight's deltas (they ascend, as the squares
  // do).
  if (s < runs.knights_end) {
    const uint64_t knight_checks = reach_knight(k64) & ~occ;
    for (; s < runs.knights_end; s++) {
      const int from64 = square_to_64[*s];
      if ((disc_set >> from64) & 1) continue;
      uint64_t hits = reach_knight(from64) & knight_checks;
      while (hits) {
        const int to64 = __builtin_ctzll(hits);
        hits &= hits - 1;
        add_move(list, static_cast<Move>((from64 << 6) | to64));
      }
    }
  }

  // Pawn pushes onto the two squares from which a pawn attacks the king.
  auto add_pawn_check = [&](Square t) {
    if (pos.cells[t] != EMPTY) return;
    Square one = t - fwd;
    Move m = MOVE_NONE;
    if (pos.cells[one] == our_pawn) {
      m = move_make(one, t);
    } else if (pos.cells[one] == EMPTY) {
      Square two = one - fwd;
      if (pos.cells[two] == our_pawn && square_relative_rank(two, us) == RANK_2) m = move_make(two, t);
    }
    // A discovering pawn's push may already be in the list.
    if (m != MOVE_NONE && !list_holds(list, m)) add_move(list, m);
  };
  add_pawn_check(K - fwd - 1);
  add_pawn_check(K - fwd + 1);

  // Castling whose rook gives the check. Nothing else can give it: a king
  // never checks, and the squares king and rook leave open no line but the
  // first rank (beyond them lies the board's edge). So only a king on the
  // file of the rook's new square (d or f) or on our first rank can be in
  // check; for any other the castling moves are not even generated.
  const int castle_rights = us == WHITE ? CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN : CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN;
  if (!(pos.castle_flags & castle_rights)) return;
  if (square_file(K) != FILE_D && square_file(K) != FILE_F && square_relative_rank(K, us) != RANK_1) return;
  MoveList castles;
  castles.count = 0;
  gen_castling(castles, pos);
  for (int i = 0; i < castles.count; i++) add_castle_if_check(list, castles.moves[i], pos);
}

int qsearch_delta_gain(const Position& pos, Move m, int opt) {
  const Colour us = pos.side_to_move;
  const Square from = move_from_sq(m), to = move_to_sq(m);
  const Piece mover = pos.cells[from];
  // An en-passant capture counts as taking a pawn on its to-square.
  const bool en_passant = move_kind(m) == MOVE_EN_PASSANT;
  const Piece victim = en_passant ? PAWN_OF[us ^ 1] : pos.cells[to];
  if (piece_is_pawn(mover) && square_relative_rank(to, us) >= RANK_7) return QS_DELTA_EXEMPT;
  if (victim != EMPTY) {
    if (piece_kind[victim] == KIND_QUEEN) return QS_DELTA_EXEMPT;
    if (piece_is_pawn(victim) && square_relative_rank(to, us) <= RANK_2) return QS_DELTA_EXEMPT;
  }
  int gain = opt + (en_passant ? 100 : piece_value[victim]);
  if (move_is_promotion(m)) gain += piece_value[move_promotion_piece(m)] - 100;
  return gain;
}

int qsearch(Position& pos, int alpha, int beta, int depth, int height, ThreadId thread) {
  // Node bookkeeping and the input poll.
  search_node_enter(thread, height);

  // Draws by the fifty-move rule (a mate on the hundredth half-move still
  // counts) and by repetition.
  if (pos.fifty_count > 100) return 0;
  if (pos.fifty_count == 100 && !attack_is_mated(pos)) return 0;
  if (search_repetition(pos)) return 0;

  // Recognised draws with few men.
  if (pos.piece_total <= 4 && endgame_is_recognised_draw(pos, thread)) return 0;

  // Mate-distance bounds: no line from here can beat a mate found nearer
  // the root.
  if (alpha < height - 29998) {
    if (attack_is_mated(pos))
      alpha = alpha > height - VALUE_MATE ? alpha : height - VALUE_MATE;
    else
      alpha = height - 29998;
    if (alpha >= beta) return alpha;
  }
  if (29999 - height < beta) {
    beta = 29999 - height;
    if (alpha >= beta) return beta;
  }

  // In check a ply is given back.
  Checkers checkers = search_checkers(pos, height, thread);
  const bool in_check = checkers.count > 0;
  if (in_check) depth += 1;

  // The deepest heights only evaluate.
  if (height >= SEARCH_HEIGHT_LIMIT) return eval_position(pos, alpha, beta, thread);

  // In check every evasion is searched and the ply is given back, so a line
  // of checks answered by counter-checks (queens cross-checking) would
  // never come to an end before the height limit, and the tree grows with
  // every such ply. After QS_CROSS_CHECK_PLIES plies in check in a row the
  // static evaluation stands instead.
  PlyRecord& ply = ply_records[thread];
  ply.in_check[height] = in_check;
  if (in_check && height >= QS_CROSS_CHECK_PLIES) {
    bool chain = true;
    for (int h = height - QS_CROSS_CHECK_PLIES + 1; h < height && chain; h++) chain = ply.in_check[h];
    if (chain) return eval_position(pos, alpha, beta, thread);
  }

  const SearchParams& params = search_params[thread];
  int best = VALUE_NONE;
  int opt = VALUE_MATE;
  const int alpha_entry = alpha;
  const Colour us = pos.side_to_move;

  // Stand pat: outside check the side to move may keep the static score
  // (a lone king cornered without a move is stalemated instead).
  if (!in_check) {
    if (pos.piece_count[us] == 1 && lone_king_cornered(pos, us)) return 0;
    int v = eval_position(pos, alpha, beta, thread);
    best = v;
    if (v > alpha) {
      if (v >= beta) return v;
      alpha = v;
    }
    if (params.delta_pruning) opt = v + params.delta_margin;
  }

  // The picker: evasions, or captures with or without quiet checks.
  SortState sort;
  sort_init_qs(sort, pos, checkers, !in_check && depth >= params.qs_check_limit);

  const bool delta_node = params.delta_pruning && beta == alpha_entry + 1 && !in_check;
  // A capture that delta pruning would skip without raising best needs no
  // exchange or legality test: the picker drops it at once.
  if (delta_node) {
    sort.delta_best = &best;
    sort.delta_opt = opt;
  }
  for (Move m; (m = sort_next_qs(sort)) != MOVE_NONE;) {
    // Delta pruning at null-window nodes: a capture that cannot lift the
    // score to alpha even with the margin is not made. Checks, pawns reaching
    // the seventh or eighth rank, queen captures and captures of far
    // advanced pawns may gain more than their material and are exempt.
    const bool check = move_gives_check(pos, m);
    if (delta_node && !check) {
      // The picker has the value already for every capture.
      const int gain = sort.delta_gain != QS_DELTA_UNKNOWN ? sort.delta_gain : qsearch_delta_gain(pos, m, opt);
      if (gain <= alpha) {
        if (gain > best) best = gain;
        continue;
      }
    }

    // The child learns that it is not in check, which spares it the
    // search for checkers (most captures give none).
    UndoRecord undo;
    board_make_move(pos, m, undo);
    ply.no_check[height + 1] = !check;
    int v = -qsearch(pos, -beta, -alpha, depth - 1, height + 1, thread);
    ply.no_check[height + 1] = false;
    board_unmake_move(pos, m, undo);
    // A stopped search unwinds at once; its values are not used.
    if (search_stopped(thread)) return v;

    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        if (v >= beta) return v;
      }
    }
  }

  // In check without a legal move: mated here.
  if (best == VALUE_NONE) return height - VALUE_MATE;
  return best;
}
