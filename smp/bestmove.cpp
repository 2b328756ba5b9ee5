#include "smp/bestmove.h"

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "search/params.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/report.h"
#include "smp/state.h"

namespace {

// Scratch copy of the root for the legality tests; used by the main thread
// only, while no helper searches.
Position legality_position;

// The pv's second move, when the pv starts with the record's move.
Move record_reply(const SearchBest& r, const Move* pv) {
  if (pv[0] == MOVE_NONE || pv[0] != r.move) return MOVE_NONE;
  return pv[1];
}

// Whether the record's move is legal in the root and its reply legal after it.
bool record_legal(const SearchBest& r, bool need_reply) {
  Move pv[PV_MAX];
  pv_copy(pv, r.pv);
  if (!move_is_valid(static_cast<int>(r.move)) || pv[0] != r.move) return false;
  Position& pos = legality_position;
  pos = root_position;
  Move m = static_cast<Move>(r.move);
  if (!bestmove_is_legal(pos, m)) return false;
  if (!need_reply) return true;
  Move reply = pv[1];
  if (!move_is_valid(reply)) return false;
  UndoRecord undo;
  board_make_move(pos, m, undo);
  bool ok = bestmove_is_legal(pos, reply);
  board_unmake_move(pos, m, undo);
  return ok;
}

}  // namespace

bool bestmove_is_legal(Position& pos, Move m) {
  if (!move_is_valid(m)) return false;
  MoveList list;
  gen_legal(list, pos);
  for (int i = 0; i < list.count; i++)
    if (list.moves[i] == m) return true;
  return false;
}

bool best_and_ponder_legal(int depth) {
  if (depth < 0 || depth >= MAX_DEPTH) return false;
  return record_legal(SearchBestAtDepth[depth], true);
}

int bestmove_choose_depth() {
  int complete = last_complete_depth.load(std::memory_order_relaxed);
  if (complete < 0) complete = 0;
  if (complete > MAX_DEPTH - 1) complete = MAX_DEPTH - 1;
  // In mixed style the tactical threads may finish the depth limit while the
  // positional ones still work on a shallow depth, and the search ends then:
  // the depth the tactical threads completed is the finished result, not the
  // shallow one both kinds happen to share.
  if (thread_count >= 2 && search_params[0].mixed_multi) {
    int tactical = last_complete_depth_tactical.load(std::memory_order_relaxed);
    if (tactical > complete && tactical < MAX_DEPTH && best_and_ponder_legal(tactical)) complete = tactical;
  }
  int best_depth = complete;

  // A deeper depth finished by some thread, at least as good, is played
  // when its move and reply are both legal.
  if (thread_count >= 2) {
    for (int idepth = complete + 1; idepth <= complete + 16 && idepth < MAX_DEPTH; idepth++) {
      const SearchBest& r = SearchBestAtDepth[idepth];
      if (r.value < SearchBestAtDepth[best_depth].value) continue;
      if (best_and_ponder_legal(idepth)) {
        best_depth = idepth;
      } else {
        debug_log_write(" \n\r");
        debug_log_write("UseBetterDeeper, !best_and_ponder_legal(idepth) \n\r");
        debug_log_write("UseBetterDeeper, idepth == %d\n\r", idepth);
        debug_log_write("UseBetterDeeper, SearchBestAtDepth[idepth]->move  == %d\n\r", static_cast<int>(r.move));
        debug_log_write("UseBetterDeeper, SearchBestAtDepth[idepth]->pv[0] == %d\n\r", static_cast<int>(r.pv[0]));
        debug_log_write("UseBetterDeeper, SearchBestAtDepth[idepth]->pv[1] == %d\n\r", static_cast<int>(r.pv[1]));
      }
    }
  }

  // The line must name a legal move: fall back to the deepest shallower
  // depth whose move is legal.
  for (int d = best_depth; d >= 0; d--)
    if (SearchBestAtDepth[d].bound != BOUND_NONE && record_legal(SearchBestAtDepth[d], false)) return d;
  return -1;
}

void send_best_move() {
  report_send_status();

  char best_text[8] = "0000";
  char ponder_text[8] = "";
  bool have_ponder = false;

  Position& pos = legality_position;
  const bool searchable = root_position.legal_kings;
  int best_depth = searchable ? bestmove_choose_depth() : -1;

  if (best_depth >= 0) {
    search_send_SearchBestAtDepth(best_depth);
    const SearchBest& r = SearchBestAtDepth[best_depth];
    if (r.value > MATE_THRESHOLD) {
      last_best_was_mate = true;
    } else {
      if (last_best_was_mate)
        debug_log_write(
            "after search_send_SearchBestAtDepth(best_depth), last_best_was_mate going from true to false...\n\r");
      last_best_was_mate = false;
    }
    Move pv[PV_MAX];
    pv_copy(pv, r.pv);
    const Move best = static_cast<Move>(r.move);
    move_to_text(best, best_text, sizeof best_text);
    // The expected reply is worth pondering on only when it can be played.
    Move reply = record_reply(r, pv);
    if (move_is_valid(reply)) {
      pos = root_position;
      UndoRecord undo;
      board_make_move(pos, best, undo);
      have_ponder = bestmove_is_legal(pos, reply);
      board_unmake_move(pos, best, undo);
      if (have_ponder) move_to_text(reply, ponder_text, sizeof ponder_text);
    }
  } else if (searchable) {
    // No depth holds a legal move (the search was stopped before its first
    // result): play the first legal move, if there is one.
    pos = root_position;
    MoveList list;
    gen_legal(list, pos);
    go_restrict_root_moves(list);
    if (list.count > 0) move_to_text(list.moves[0], best_text, sizeof best_text);
    last_best_was_mate = false;
  }

  if (have_ponder) {
    send_line("bestmove %s ponder %s", best_text, ponder_text);
    debug_log_write("send_best_move() after sending best and ponder, bestmove %s ponder %s\n\r", best_text,
                    ponder_text);
  } else {
    send_line("bestmove %s", best_text);
    debug_log_write("send_best_move() after sending only best, bestmove %s\n\r", best_text);
  }
  if (best_depth >= 0 && !best_and_ponder_legal(best_depth))
    debug_log_write("send_best_move(), ILLEGAL bestmove %s ponder %s\n\r", best_text, ponder_text);
}
