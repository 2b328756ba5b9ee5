#include "board/see.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "board/move.h"

namespace {

constexpr int KING_VALUE = 10000;
constexpr int PAWN_VALUE = 100;
constexpr int QUEEN_VALUE = 975;
constexpr int PROMOTION_GAIN = QUEEN_VALUE - PAWN_VALUE;
// A list holds a count and its squares; a colour never has more than 16 men,
// and the room beyond is only a guard against a malformed board.
constexpr int LIST_ROOM = 15;

inline int max0(int x) { return x > 0 ? x : 0; }

// The attackers of colour c on target that have a free line to it now, in
// the order of the piece list and then the two pawn squares: that order
// decides which of two equal attackers goes first, and with an x-ray behind
// one of them that can change the result.
//
// The piece list is ordered by code, largest first (king, queens, rooks,
// bishops, knights), and a pawn's code is below every piece's, so into a list
// that starts empty the attackers arrive already in order: each is appended
// where the ordered insertion would have put it, without comparing codes.
void collect_attackers(int* list, const Position& pos, Colour c, Square target) {
  const int t64 = square_to_64[target];
  const uint64_t king = reach_king(t64) & board_kings(pos) & attack_colour_set(pos, c);
  unsigned slots = attack_list_slots(pos, attack_pieces_reaching(pos, c, t64) | king);
  const Square behind = target - PAWN_FORWARD[c];
  if (list[0] == 0) {
    int n = 0;
    // Only a malformed board has more attackers than the list has room for.
    for (; slots && n < LIST_ROOM; slots &= slots - 1) list[++n] = pos.piece_list[c][__builtin_ctz(slots)];
    if (pos.cells[behind + 1] == PAWN_OF[c] && n < LIST_ROOM) list[++n] = behind + 1;
    if (pos.cells[behind - 1] == PAWN_OF[c] && n < LIST_ROOM) list[++n] = behind - 1;
    list[0] = n;
    return;
  }
  for (; slots; slots &= slots - 1) see_insert_attacker(list, pos, pos.piece_list[c][__builtin_ctz(slots)]);
  if (pos.cells[behind + 1] == PAWN_OF[c]) see_insert_attacker(list, pos, behind + 1);
  if (pos.cells[behind - 1] == PAWN_OF[c]) see_insert_attacker(list, pos, behind - 1);
}

// Takes the next (cheapest) attacker off the list.
inline Square take_last(int* list) { return list[list[0]--]; }

}  // namespace

void see_insert_attacker(int* list, const Position& pos, Square sq) {
  int n = list[0];
  if (n >= LIST_ROOM) return;
  int code = pos.cells[sq];
  int i = n;
  // Entries 1..n are ordered by code, largest first; the new square goes
  // after every entry whose code is at least its own.
  while (i >= 1 && pos.cells[list[i]] < code) {
    list[i + 1] = list[i];
    i--;
  }
  list[i + 1] = sq;
  list[0] = n + 1;
}

void see_add_xray(SeeAttackers& att, const Position& pos, Square a, Square target) {
  int s = delta_slider_step(target - a);
  if (s == 0) return;
  Square b = a - s;
  while (pos.cells[b] == EMPTY) b -= s;
  Piece p = pos.cells[b];
  if (p & direction_movers(s)) see_insert_attacker(att.list[piece_colour(p)], pos, b);
}

int see_exchange(SeeAttackers& att, const Position& pos, Colour c, Square target, int value) {
  int* list = att.list[c];
  if (list[0] == 0) return 0;
  Square a = take_last(list);
  see_add_xray(att, pos, a, target);
  if (value == KING_VALUE) return KING_VALUE;  // the king is taken: the exchange ends
  int w = piece_value[pos.cells[a]];
  if (w == PAWN_VALUE && square_is_promotion[target]) {
    value += PROMOTION_GAIN;
    w = QUEEN_VALUE;
  }
  return max0(value - see_exchange(att, pos, c ^ 1, target, w));
}

namespace {

// The exchange value of m, or, once the value is sure to lie below
// threshold, an upper bound of it that also lies below threshold. The bound
// comes from the first recapture: off the promotion squares the mover, worth
// v, is lost for at most the value of the cheapest enemy attacker, which the
// mover's side can at best win back; so the exchange is worth at most
// gain - v + w, and the mover's own attackers need not be gathered.
inline int see_bounded(Move m, const Position& pos, int threshold) {
  Square from = move_from_sq(m), to = move_to_sq(m);
  Piece p = pos.cells[from];
  Colour s = piece_colour(p);
  Colour o = s ^ 1;
  int v = piece_value[move_is_promotion(m) ? move_promotion_piece(m) : p];

  int gain = piece_value[pos.cells[to]];
  if (move_is_promotion(m)) gain += v - PAWN_VALUE;
  if (move_kind(m) == MOVE_EN_PASSANT) gain = PAWN_VALUE;

  // An enemy pawn that takes back is the cheapest recapture there is, so the
  // bound needs nothing more than the two squares it could stand on.
  const bool bounded = v != KING_VALUE && !square_is_promotion[to];
  if (bounded && gain - v + PAWN_VALUE < threshold) {
    const Square behind = to - PAWN_FORWARD[o];
    if (pos.cells[behind + 1] == PAWN_OF[o] || pos.cells[behind - 1] == PAWN_OF[o]) return gain - v + PAWN_VALUE;
  }

  // The sliders behind the mover (and behind a pawn taken en passant) join
  // before anyone else is gathered, so among equal attackers they are used
  // last. An exit above needs neither.
  SeeAttackers att;
  att.list[WHITE][0] = att.list[BLACK][0] = 0;
  see_add_xray(att, pos, from, to);
  if (move_kind(m) == MOVE_EN_PASSANT) see_add_xray(att, pos, to ^ 16, to);
  collect_attackers(att.list[o], pos, o, to);
  if (att.list[o][0] == 0) return gain;
  if (bounded) {
    int bound = gain - v + piece_value[pos.cells[att.list[o][att.list[o][0]]]];
    if (bound < threshold) return bound;
  }
  collect_attackers(att.list[s], pos, s, to);
  // The moving piece already stands on the target.
  int* own = att.list[s];
  for (int i = 1; i <= own[0]; i++) {
    if (own[i] != from) continue;
    for (int j = i; j < own[0]; j++) own[j] = own[j + 1];
    own[0]--;
    break;
  }

  Square a = take_last(att.list[o]);
  see_add_xray(att, pos, a, to);
  int reply;
  if (v == KING_VALUE) {
    reply = KING_VALUE;  // the king moved onto an attacked square
  } else {
    int w = piece_value[pos.cells[a]];
    int start = v;
    if (w == PAWN_VALUE && square_is_promotion[to]) {
      start = v + PROMOTION_GAIN;
      w = QUEEN_VALUE;
    }
    reply = max0(start - see_exchange(att, pos, s, to, w));
  }
  return gain - reply;
}

}  // namespace

int see_move(Move m, const Position& pos) { return see_bounded(m, pos, -KING_VALUE - PROMOTION_GAIN - QUEEN_VALUE); }

bool see_at_least(Move m, const Position& pos, int threshold) { return see_bounded(m, pos, threshold) >= threshold; }
