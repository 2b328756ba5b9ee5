#include "search/sort.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "board/geometry.h"
#include "board/move.h"
#include "board/see.h"
#include "search/qsearch.h"
#include "shell/resources.h"

SortTables sort_tables[MAX_THREADS];

// A capture that loses at most this much in the exchange may still be tried
// early at a PV node when it lands next to the enemy king or takes an
// advanced pawn.
constexpr int SEE_TOLERABLE_LOSS = 325;

// Score offsets of the lists: good captures above everything quiet, losing
// ones below, quiet moves by their ordering history.
constexpr int SCORE_HASH_MOVE = 32766;
constexpr int SCORE_GOOD = 4000;
constexpr int SCORE_BAD = -28000;
constexpr int SCORE_QUIET = -24000;
// En passant is a pawn taking a pawn.
constexpr int SCORE_EN_PASSANT = capture_victim_score(KIND_PAWN) + capture_mover_score(KIND_PAWN);

// 16384 * hits / tries in floating point, truncated: 16384 for a move never
// tried. Computed when the counters change, read with every quiet move.
static uint16_t success_rate(int32_t hit, int32_t total) {
  return static_cast<uint16_t>(16384.0 * hit / total);
}

// ---- resets ----

void sort_reset_thread(ThreadId thread) {
  SortTables& t = sort_tables[thread];
  for (int h = 0; h < KILLER_HEIGHTS; h++) t.killers[h][0] = t.killers[h][1] = MOVE_NONE;
  for (int i = 0; i < HISTORY_SIZE; i++) {
    t.history[i] = 0;
    t.history_hit[i] = HISTORY_COUNT_START;
    t.history_total[i] = HISTORY_COUNT_START;
    t.history_rate[i] = success_rate(HISTORY_COUNT_START, HISTORY_COUNT_START);
  }
}

void sort_reset_tables() {
  for (ThreadId t = 0; t < thread_count && t < MAX_THREADS; t++) sort_reset_thread(t);
}

// ---- scoring and sorting ----

void sort_list(MoveList& list) {
  for (int i = list.count - 2; i >= 0; i--) {
    Move m = list.moves[i];
    int16_t s = list.scores[i];
    int j = i;
    while (j + 1 < list.count && list.scores[j + 1] > s) {
      list.moves[j] = list.moves[j + 1];
      list.scores[j] = list.scores[j + 1];
      j++;
    }
    list.moves[j] = m;
    list.scores[j] = s;
  }
}

static inline Piece mover_of(Move m, const Position& pos) { return pos.cells[move_from_sq(m)]; }
static inline Piece victim_of(Move m, const Position& pos) { return pos.cells[move_to_sq(m)]; }

// Most valuable victim first, then least valuable attacker; a promotion
// without capture by the piece it makes.
static int capture_score(Move m, const Position& pos) {
  if (move_kind(m) == MOVE_EN_PASSANT) return SCORE_EN_PASSANT;
  Piece victim = victim_of(m, pos);
  if (victim == EMPTY) return promotion_order_score(piece_kind[move_promotion_piece(m)]);
  return capture_victim_score(piece_kind[victim]) + capture_mover_score(piece_kind[mover_of(m, pos)]);
}

// What a capture's score says: it is 6 * victim kind - mover kind + 5 (5
// also for en passant, a pawn taking a pawn), so the score alone names the
// victim and the mover. The pickers reach most captures only to test them
// by these two (is the victim worth the mover, the delta-pruning value), and
// need not read the board's cells again.
struct CaptureKinds {
  int16_t value[36];   // the victim's value per score
  uint8_t victim[36];  // the victim's kind per score
  uint8_t mover[36];   // the mover's kind per score
  bool even[36];       // the victim is worth at least the mover
};
constexpr CaptureKinds capture_kinds_build() {
  CaptureKinds t{};
  for (int score = 0; score < 36; score++) {
    const int victim = score / 6, mover = 6 * victim + 5 - score;
    t.victim[score] = static_cast<uint8_t>(victim);
    t.mover[score] = static_cast<uint8_t>(mover);
    t.value[score] = static_cast<int16_t>(KIND_VALUE[victim]);
    t.even[score] = KIND_VALUE[victim] >= KIND_VALUE[mover];
  }
  return t;
}
constexpr CaptureKinds CAPTURE_KINDS = capture_kinds_build();

// Capture lists are not sorted but picked from: most quiescence nodes, and
// many full-width ones, end on their first or second capture, so ordering
// the rest would be wasted. Each move gets a key, (KEY_TOP - score) * 256
// plus its list index, and the picker hands out the move of the smallest key
// left: the highest score, and among equal scores the one generated first,
// which is exactly the order of the stable descending sort. The key names
// its move, so the smallest key is all a pick has to find, and a taken key
// becomes KEY_TAKEN. Scores run from -5 (a quiet evasion) to 35.
constexpr int KEY_TOP = 35;
constexpr uint16_t KEY_TAKEN = 0xFFFF;
constexpr int KEY_QUIET_EVASION = -5;

inline uint16_t* pick_keys(MoveList& list) { return reinterpret_cast<uint16_t*>(list.scores); }

inline uint16_t pick_key(int score, int index) { return static_cast<uint16_t>(((KEY_TOP - score) << 8) | index); }

// The keys are padded with KEY_TAKEN to a whole number of eight, so the
// search for the smallest runs in whole vectors.
inline void pick_pad(MoveList& list) {
#if defined(__SSE4_1__)
  uint16_t* keys = pick_keys(list);
  if (list.count <= MOVE_LIST_SIZE - 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + list.count), _mm_set1_epi16(-1));
  else
    for (int i = list.count; i < MOVE_LIST_SIZE; i++) keys[i] = KEY_TAKEN;
#else
  (void)list;
#endif
}

// Takes the smallest key left (the list must hold one) and returns it.
inline int pick_take(MoveList& list) {
  uint16_t* keys = pick_keys(list);
#if defined(__SSE4_1__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
  for (int i = 8; i < list.count; i += 8)
    v = _mm_min_epu16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i)));
  const int key = _mm_cvtsi128_si32(_mm_minpos_epu16(v)) & 0xFFFF;
#else
  int key = keys[0];
  for (int i = 1; i < list.count; i++) key = keys[i] < key ? keys[i] : key;
#endif
  keys[key & 255] = KEY_TAKEN;
  return key;
}

inline int pick_score(int key) { return KEY_TOP - (key >> 8); }

// The captures of a position with their scores (capture_score gives the
// same): gen_captures scores its own, the en-passant captures after them
// score SCORE_EN_PASSANT, like any pawn taking a pawn.
inline void gen_scored_captures(MoveList& list, const Position& pos) {
  gen_captures(list, pos);
  if (pos.ep_square != SQUARE_NONE) {
    const int first = list.count;
    gen_en_passant(list, pos, pos.ep_square);
    for (int i = first; i < list.count; i++) list.scores[i] = SCORE_EN_PASSANT;
  }
}

// The keys of a scored list: (KEY_TOP << 8 | index) - (score << 8), taken
// eight at a time.
inline void key_captures(MoveList& list) {
  uint16_t* keys = pick_keys(list);
#if defined(__SSE4_1__)
  __m128i base = _mm_setr_epi16(KEY_TOP << 8, (KEY_TOP << 8) | 1, (KEY_TOP << 8) | 2, (KEY_TOP << 8) | 3,
                                (KEY_TOP << 8) | 4, (KEY_TOP << 8) | 5, (KEY_TOP << 8) | 6, (KEY_TOP << 8) | 7);
  for (int i = 0; i < list.count; i += 8) {
    __m128i* at = reinterpret_cast<__m128i*>(keys + i);
    _mm_storeu_si128(at, _mm_sub_epi16(base, _mm_slli_epi16(_mm_loadu_si128(at), 8)));
    base = _mm_add_epi16(base, _mm_set1_epi16(8));
  }
#else
  for (int i = 0; i < list.count; i++) keys[i] = pick_key(list.scores[i], i);
#endif
  pick_pad(list);
}

// Quiet moves by ordering history, in the order of the stable insertion sort
// (sort_list) but found in another way. A move without history has the
// lowest score there is, so the stable sort puts all of those last in
// generation order: they are set aside at once (usually about half of the
// list). The moves with history are placed by rank: a key of history and
// reversed list index is unique and orders exactly as the stable sort does,
// so a move's place is the number of keys above its own. The counting runs
// without a branch the processor could mispredict, and in vector lanes,
// where the insertion sort pays a mispredicted loop exit per move.
static void sort_quiet(MoveList& list, const Position& pos, const uint16_t* hist) {
  Move hot_moves[MOVE_LIST_SIZE], cold[MOVE_LIST_SIZE];
  int32_t key[MOVE_LIST_SIZE];
  const int n = list.count;
  int hot = 0, cold_count = 0;
  for (int i = 0; i < n; i++) {
    Move m = list.moves[i];
    int h = hist[history_index(m, pos)];
    hot_moves[hot] = m;
    key[hot] = (h << 8) | (255 - hot);  // a list holds at most 256 moves
    cold[cold_count] = m;
    hot += h != 0;
    cold_count += h == 0;
  }
  for (int i = 0; i < hot; i++) {
    const int32_t k = key[i];
    int place = 0;
    for (int j = 0; j < hot; j++) place += key[j] > k;
    list.moves[place] = hot_moves[i];
    list.scores[place] = static_cast<int16_t>((k >> 8) + SCORE_QUIET);
  }
  for (int i = 0; i < cold_count; i++) {
    list.moves[hot + i] = cold[i];
    list.scores[hot + i] = SCORE_QUIET;
  }
}

static bool is_queen_promotion(Move m) { return (m & 0xF000) == MOVE_PROMOTE_QUEEN; }
static bool is_under_promotion(Move m) { return move_is_promotion(m) && !is_queen_promotion(m); }

static int evasion_score(Move m, const SortState& s, const Position& pos, ThreadId thread) {
  if (m == s.trans_move) return SCORE_HASH_MOVE;
  if (sort_is_quiet(m, pos)) {
    if (m == s.killer_slots[0]) return 4;
    if (m == s.killer_slots[2]) return 2;
    if (s.height > 2) {
      if (m == s.killer_slots[1]) return 3;
      if (m == s.killer_slots[3]) return 1;
    }
    return sort_tables[thread].history[history_index(m, pos)] + SCORE_QUIET;
  }
  if (move_kind(m) == MOVE_EN_PASSANT) return SCORE_EN_PASSANT + SCORE_GOOD;
  int base = capture_score(m, pos);
  Piece victim = victim_of(m, pos);
  bool bad;
  if (is_under_promotion(m)) {
    bad = true;
  } else if (move_is_promotion(m)) {
    // A queen promotion that captures always pays; one onto an empty
    // square only if the new queen survives the exchange there.
    bad = victim == EMPTY && !see_at_least(m, pos, 0);
  } else {
    bad = piece_value[victim] < piece_value[mover_of(m, pos)] && !see_at_least(m, pos, 0);
  }
  return base + (bad ? SCORE_BAD : SCORE_GOOD);
}

// ---- full-width picker ----

void sort_init(SortState& s, Position& pos, const Checkers& checkers, int height, Move trans_move, bool is_pv,
               ThreadId thread) {
  s.position = &pos;
  s.checkers = &checkers;
  s.height = height;
  s.trans_move = trans_move;
  s.is_pv = is_pv;
  s.value = MOVE_VALUE_GOOD;
  s.bad_count = 0;

  const SortTables& t = sort_tables[thread];
  int h = height < 0 ? 0 : (height >= KILLER_HEIGHTS ? KILLER_HEIGHTS - 1 : height);
  Move k1 = t.killers[h][0], k2 = t.killers[h][1];
  Move p1 = MOVE_NONE, p2 = MOVE_NONE;
  if (h >= 3) {
    p1 = t.killers[h - 2][0];
    p2 = t.killers[h - 2][1];
  }
  // Each killer is tried once even when two plies share it.
  if (k1 != MOVE_NONE) {
    if (p1 == k1) p1 = MOVE_NONE;
    if (k2 == k1) k2 = MOVE_NONE;
    if (p2 == k1) p2 = MOVE_NONE;
  }
  if (p1 != MOVE_NONE) {
    if (k2 == p1) k2 = MOVE_NONE;
    if (p2 == p1) p2 = MOVE_NONE;
  }
  if (p2 == k2) p2 = MOVE_NONE;
  s.killer_slots[0] = k1;
  s.killer_slots[1] = p1;
  s.killer_slots[2] = k2;
  s.killer_slots[3] = p2;

  s.list.count = 0;
  if (checkers.count == 0) {
    s.list_kind = LIST_NONE;
    s.stage_index = STAGE_START_NORMAL;
  } else {
    gen_evasions(s.list, pos, checkers, true, false);
    for (int i = 0; i < s.list.count; i++)
      s.list.scores[i] = static_cast<int16_t>(evasion_score(s.list.moves[i], s, pos, thread));
    sort_list(s.list);
    s.list_kind = LIST_EVASIONS;
    s.stage_index = STAGE_START_EVASIONS + 1;
  }
  s.list_pos = 0;
}

// Whether a capture from the capture stage is tried now (true) or deferred
// until after the quiet moves (false).
static bool capture_is_good(Move m, int score, const SortState& s, const Position& pos) {
  if (move_kind(m) == MOVE_EN_PASSANT) return true;
  if (is_under_promotion(m)) return false;
  if (is_queen_promotion(m) && s.is_pv) return true;
  // A queen promotion scores below 0 exactly when it takes nothing.
  if (move_is_promotion(m) ? score >= 0 : CAPTURE_KINDS.even[score]) return true;
  Piece victim = victim_of(m, pos);
  // Only the exchange's side of 0 (and at a PV node of -SEE_TOLERABLE_LOSS)
  // matters, which the threshold test often settles without gathering the
  // mover's own attackers.
  if (see_at_least(m, pos, 0)) return true;
  if (victim == EMPTY || !s.is_pv || !see_at_least(m, pos, 1 - SEE_TOLERABLE_LOSS)) return false;
  // A small loss may still be worth trying first at a PV node: close to the
  // enemy king the exchange opens lines, and a far-advanced pawn must go.
  Square to = move_to_sq(m);
  Square king = board_king_square(pos, pos.side_to_move ^ 1);
  if (square_distance(king - to) <= 2 && square_taxi_distance(king - to) <= 3) return true;
  return piece_is_pawn(victim) && square_relative_rank(to, piece_colour(victim)) >= RANK_6;
}

// A killer comes from another position at the same height: it is played
// only if it is still a quiet move of this one.
static bool killer_is_playable(Move m, const Position& pos) {
  if ((m & MOVE_KIND_MASK) == MOVE_CASTLE) {
    MoveList castles;
    castles.count = 0;
    gen_castling(castles, pos);
    for (int i = 0; i < castles.count; i++)
      if (castles.moves[i] == m) return true;
    return false;
  }
  if (m & MOVE_KIND_MASK) return false;
  Colour us = pos.side_to_move;
  Square from = move_from_sq(m), to = move_to_sq(m);
  Piece p = pos.cells[from];
  if (!piece_is_colour(p, us) || pos.cells[to] != EMPTY) return false;
  if (piece_is_pawn(p)) {
    if (square_is_promotion[to]) return false;
    int fwd = PAWN_FORWARD[us];
    if (to - from == fwd) return true;
    return to - from == 2 * fwd && square_relative_rank(from, us) == RANK_2 && pos.cells[from + fwd] == EMPTY;
  }
  int diff = to - from;
  return (delta_attackers(diff) & p & ~PAWN_FLAGS) && attack_walk(pos, from, to, delta_step(diff));
}

static bool is_killer(Move m, const SortState& s) {
  return m == s.killer_slots[0] || m == s.killer_slots[1] || m == s.killer_slots[2] || m == s.killer_slots[3];
}

Move sort_next(SortState& s, ThreadId thread) {
  Position& pos = *s.position;
  for (;;) {
    while (s.list_pos < s.list.count) {
      Move m;
      int score = 0;
      if (s.list_kind == LIST_CAPTURES) {
        const int key = pick_take(s.list);
        m = s.list.moves[key & 255];
        score = pick_score(key);
        s.list_pos++;
      } else {
        m = s.list.moves[s.list_pos++];
      }
      s.value = MOVE_VALUE_GOOD;
      switch (s.list_kind) {
        case LIST_EVASIONS:
          return m;
        case LIST_HASH:
          if (move_is_pseudo_legal(m, pos) && move_is_legal(m, pos)) return m;
          break;
        case LIST_CAPTURES:
          if (m == s.trans_move) break;
          if (!capture_is_good(m, score, s, pos)) {
            s.bad_list[s.bad_count++] = m;
            break;
          }
          if (move_is_legal(m, pos)) return m;
          break;
        case LIST_BAD_CAPTURES:
          if (move_is_legal(m, pos)) {
            s.value = MOVE_VALUE_BAD_CAPTURE;
            return m;
          }
          break;
        case LIST_KILLERS:
          if (m == s.trans_move) break;
          if (killer_is_playable(m, pos) && move_is_legal(m, pos)) return m;
          break;
        case LIST_QUIET:
          if (m == s.trans_move || is_killer(m, s)) break;
          if (move_is_legal(m, pos)) {
            s.value = history_success_value(m, pos, thread);
            return m;
          }
          break;
        default:
          break;
      }
    }

    if (s.stage_index >= STAGE_TABLE_SIZE) return MOVE_NONE;
    int code = STAGE_TABLE[s.stage_index++];
    s.list.count = 0;
    switch (code) {
      case STAGE_HASH:
        if (s.trans_move != MOVE_NONE) {
          s.list.moves[0] = s.trans_move;
          s.list.scores[0] = 0;
          s.list.count = 1;
        }
        s.list_kind = LIST_HASH;
        break;
      case STAGE_CAPTURES:
        gen_scored_captures(s.list, pos);
        key_captures(s.list);
        s.bad_count = 0;
        s.list_kind = LIST_CAPTURES;
        break;
      case STAGE_BAD_CAPTURES:
        for (int i = 0; i < s.bad_count; i++) {
          s.list.moves[i] = s.bad_list[i];
          s.list.scores[i] = 0;
        }
        s.list.count = s.bad_count;
        s.list_kind = LIST_BAD_CAPTURES;
        break;
      case STAGE_KILLERS:
        for (Move k : s.killer_slots)
          if (k != MOVE_NONE) {
            s.list.moves[s.list.count] = k;
            s.list.scores[s.list.count] = 0;
            s.list.count++;
          }
        s.list_kind = LIST_KILLERS;
        break;
      case STAGE_QUIET: {
        gen_quiet(s.list, pos);
        gen_castling(s.list, pos);
        sort_quiet(s.list, pos, sort_tables[thread].history);
        s.list_kind = LIST_QUIET;
        break;
      }
      default:
        s.stage_index = STAGE_TABLE_SIZE;
        s.list_kind = LIST_NONE;
        return MOVE_NONE;
    }
    s.list_pos = 0;
  }
}

// ---- quiescence picker ----

// Only what the quiescence stages read is set: they know no hash move, no
// killers and no deferred captures, and every move they hand out has the
// same value. Most quiescence nodes that get this far end on their first
// capture or two, so the picker's set-up is a fair share of their cost.
void sort_init_qs(SortState& s, Position& pos, const Checkers& checkers, bool checks) {
  s.position = &pos;
  s.checkers = &checkers;
  s.delta_best = nullptr;
  s.delta_opt = 0;
  s.delta_gain = QS_DELTA_UNKNOWN;
  s.value = MOVE_VALUE_GOOD;
  s.list_kind = LIST_NONE;
  s.list.count = 0;
  s.list_pos = 0;
  if (checkers.count > 0)
    s.stage_index = STAGE_START_QS_EVASIONS;
  else
    s.stage_index = checks ? STAGE_START_QS_CHECKS : STAGE_START_QS_CAPTURES;
}

// Which captures delta pruning never skips, by capture score (offset by
// DELTA_SCORE_BASE) and the rank of the to-square from the mover's side (bit
// 0 = his first rank): any capture of a queen, a pawn's capture onto the
// seventh or eighth rank (every capturing promotion among them), a capture
// of a pawn on his first two ranks, and every promotion onto an empty square
// (the scores below 0).
constexpr int DELTA_SCORE_BASE = 5;
struct DeltaExempt {
  uint8_t ranks[DELTA_SCORE_BASE + 36];
};
constexpr DeltaExempt delta_exempt_build() {
  DeltaExempt t{};
  for (int score = -DELTA_SCORE_BASE; score < 36; score++) {
    uint8_t r = 0;
    if (score < 0) {
      r = 0xFF;
    } else {
      if (CAPTURE_KINDS.victim[score] == KIND_QUEEN) r |= 0xFF;
      if (CAPTURE_KINDS.mover[score] == KIND_PAWN) r |= 0xC0;
      if (CAPTURE_KINDS.victim[score] == KIND_PAWN) r |= 0x03;
    }
    t.ranks[score + DELTA_SCORE_BASE] = r;
  }
  return t;
}
constexpr DeltaExempt DELTA_EXEMPT = delta_exempt_build();

// The delta-pruning value of a capture (qsearch_delta_gain) from its score
// and the rank of its to-square, without a branch: which rule exempts a
// capture is as hard to foresee as the capture itself.
static inline int capture_delta_gain(Move m, int score, Colour us, int opt) {
  const int rank = ((m & 63) >> 3) ^ (7 * us);  // 0 = our first rank
  const bool exempt = (DELTA_EXEMPT.ranks[score + DELTA_SCORE_BASE] >> rank) & 1;
  return exempt ? QS_DELTA_EXEMPT : opt + CAPTURE_KINDS.value[score < 0 ? 0 : score];
}

// The quiescence search only plays captures that do not lose material:
// no under-promotions, and an exchange that could lose is tested first.
// The capture's score tells what it takes and with what.
static bool qs_capture_is_wanted(Move m, int score, const Position& pos) {
  if (is_under_promotion(m)) return false;
  if (move_kind(m) == MOVE_EN_PASSANT) return true;
  // A queen promotion scores below 0 exactly when it takes nothing.
  bool may_lose = move_is_promotion(m) ? score < 0 : !CAPTURE_KINDS.even[score];
  return !may_lose || see_at_least(m, pos, 0);
}

Move sort_next_qs(SortState& s) {
  Position& pos = *s.position;
  for (;;) {
    while (s.list_pos < s.list.count) {
      switch (s.list_kind) {
        case LIST_QS_EVASIONS: {
          s.list_pos++;
          const Move m = s.list.moves[pick_take(s.list) & 255];
          if (move_is_legal(m, pos)) return m;
          break;
        }
        case LIST_QS_CAPTURES: {
          s.list_pos++;
          const int key = pick_take(s.list);
          const Move m = s.list.moves[key & 255];
          const int score = pick_score(key);
          if (s.delta_best) {
            s.delta_gain = capture_delta_gain(m, score, pos.side_to_move, s.delta_opt);
            if (s.delta_gain <= *s.delta_best && !move_gives_check(pos, m)) break;
          }
          if (qs_capture_is_wanted(m, score, pos) && move_is_legal(m, pos)) return m;
          break;
        }
        case LIST_QS_CHECKS: {
          const Move m = s.list.moves[s.list_pos++];
          s.delta_gain = QS_DELTA_UNKNOWN;
          if (see_at_least(m, pos, 0) && move_is_legal(m, pos)) return m;
          break;
        }
        default:
          s.list_pos++;
          break;
      }
    }

    if (s.stage_index >= STAGE_TABLE_SIZE) return MOVE_NONE;
    int code = STAGE_TABLE[s.stage_index++];
    s.list.count = 0;
    switch (code) {
      case STAGE_QS_EVASIONS:
        gen_evasions(s.list, pos, *s.checkers, false, false);
        // Quiet evasions come after every capture, in generation order.
        for (int i = 0; i < s.list.count; i++) {
          Move m = s.list.moves[i];
          bool quiet = move_kind(m) != MOVE_EN_PASSANT && !move_is_promotion(m) && victim_of(m, pos) == EMPTY;
          pick_keys(s.list)[i] = pick_key(quiet ? KEY_QUIET_EVASION : capture_score(m, pos), i);
        }
        pick_pad(s.list);
        s.list_kind = LIST_QS_EVASIONS;
        break;
      case STAGE_QS_CAPTURES:
        gen_scored_captures(s.list, pos);
        key_captures(s.list);
        s.list_kind = LIST_QS_CAPTURES;
        break;
      case STAGE_QS_CHECKS:
        gen_quiet_checks(s.list, pos);
        s.list_kind = LIST_QS_CHECKS;
        break;
      default:
        s.stage_index = STAGE_TABLE_SIZE;
        s.list_kind = LIST_NONE;
        return MOVE_NONE;
    }
    s.list_pos = 0;
  }
}

// ---- history ----

int history_success_value(Move m, const Position& pos, ThreadId thread) {
  int i = history_index(m, pos);
  return sort_tables[thread].history_rate[i];
}

void history_good(Move m, const Position& pos, int depth, int height, ThreadId thread) {
  if (!sort_is_quiet(m, pos)) return;
  SortTables& t = sort_tables[thread];
  if (height >= 0 && height < KILLER_HEIGHTS && m != t.killers[height][0]) {
    t.killers[height][1] = t.killers[height][0];
    t.killers[height][0] = m;
  }
  int i = history_index(m, pos);
  // The sum is kept in int so a deep search cannot wrap the 16-bit entry
  // round to a small value; it is halved below before it is stored long.
  int sum = t.history[i] + depth * depth;
  t.history[i] = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
  // Halving every entry keeps the order and leaves room to grow.
  if (sum >= HISTORY_MAX)
    for (int j = 0; j < HISTORY_SIZE; j++) t.history[j] = static_cast<uint16_t>((t.history[j] + 1) / 2);
}

void history_success(Move m, const Position& pos, int inc, ThreadId thread) {
  SortTables& t = sort_tables[thread];
  int i = history_index(m, pos);
  int64_t hit = static_cast<int64_t>(t.history_hit[i]) + inc;
  int64_t total = static_cast<int64_t>(t.history_total[i]) + inc;
  if (total >= HISTORY_COUNT_LIMIT) {
    hit = (hit + 1) / 2;
    total = (total + 1) / 2;
  }
  t.history_hit[i] = static_cast<int32_t>(hit);
  t.history_total[i] = static_cast<int32_t>(total);
  t.history_rate[i] = success_rate(t.history_hit[i], t.history_total[i]);
}

void history_failure(Move m, const Position& pos, int inc, ThreadId thread) {
  SortTables& t = sort_tables[thread];
  int i = history_index(m, pos);
  int64_t total = static_cast<int64_t>(t.history_total[i]) + inc;
  if (total >= HISTORY_COUNT_LIMIT) {
    t.history_hit[i] = (t.history_hit[i] + 1) / 2;
    total = (total + 1) / 2;
  }
  t.history_total[i] = static_cast<int32_t>(total);
  t.history_rate[i] = success_rate(t.history_hit[i], t.history_total[i]);
}
