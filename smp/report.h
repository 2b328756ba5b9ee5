// Search reporting: merging every thread's root results into one best result
// per depth, and the UCI info lines that tell the front end about them.
//
// Each thread records its own results in thread_best[thread][depth]; the
// merge copies a record into SearchBestAtDepth[depth] when its value is at
// least the merged one (ties replace, so a later thread with an equal score
// but another move takes over). The merge and everything that follows it,
// including the line that reports it, is one critical section under
// report_lock, so merges of different threads never interleave.
//
// Only thread 0 sends result lines. A helper that finds a new best at the
// depth being reported leaves a note (pending_report, pending_depth) that
// thread 0 sends from its next input poll. Results of depths deeper than the
// one just above last_complete_depth are merged silently: they reach the
// output only if the best-move choice later plays that depth.
//
// Scores are from the root side's view. A value beyond the mate threshold is
// reported as "score mate N" (moves, negative when the root side is mated),
// anything else as centipawns. Lines are formatted into fixed buffers; node
// counts are 64-bit sums over the threads' own counters, printed as signed
// 64-bit decimals.
#pragma once

#include <cstdint>

#include "board/types.h"

// Room for a principal variation's text: at most REPORT_PV_TEXT_MAX - 1
// characters; moves that do not fit are left out.
constexpr int REPORT_PV_TEXT_MAX = 512;
// Room for any whole info line.
constexpr int REPORT_LINE_MAX = 1024;

// ---- the figures the lines carry ----
// Sum of the node counters of threads 0 .. thread_count - 1.
uint64_t search_nodes_total();
// Largest seldepth over threads 0 .. thread_count - 1.
int search_seldepth_max();
// Nodes per second; 0 while elapsed is 0.5 s or less.
double report_nps(uint64_t nodes, double elapsed);
// Mate distance in moves of a value: 0 when it is no mate score.
int report_mate_moves(int value);
// "cp V" or "mate N", followed by " lowerbound" / " upperbound" for the
// bounds; false (nothing written) for bound 0, which is reported by no line.
bool report_score_text(int value, int bound, char* out, int size);
// The moves of a 0-terminated pv (stopping at MOVE_NULL as well) in UCI text,
// separated by single blanks. A pv without a terminator within PV_MAX moves
// gives a single blank. Returns false in that case.
bool report_pv_text(const Move* pv, char* out, int size);

// ---- line formatters (no line end); false when the record makes no line ----
// "info multipv M depth D seldepth S score ... time T nodes N pv ..."
bool report_format_merge_line(char* out, int size, int multipv, int depth, int seldepth, int value, int bound,
                              double time_ms, uint64_t nodes, const char* pv_text);
// "info depth D seldepth S score ... time T nodes N pv ..."
bool report_format_depth_line(char* out, int size, int depth, int seldepth, int value, int bound, double time_ms,
                              uint64_t nodes, const char* pv_text);

// ---- reports ----
// Merges thread_best[thread][depth] into SearchBestAtDepth[depth] and reports
// it when it concerns the depth just above last_complete_depth.
void search_report_and_update_best(int depth, ThreadId thread);
// After every helper has stopped: merges every thread's records again, depth
// by depth and thread by thread, and recomputes last_complete_depth. Sends
// nothing.
void redo_search_report_and_update_best();
// Multi-PV on several threads. Each thread searches the first "MultiPV"
// moves of its own list, and the lists differ, so neither one thread's
// numbering nor its lines say which moves are the best k. Every result of a
// depth is kept per root move instead (the best "MultiPV" distinct moves,
// the latest result of a move replacing its older one), and when a depth is
// complete its lines are sent once, best first, numbered by rank.
// Forgets the lines of every depth; the driver calls it before a search.
void report_multipv_clear();
// Sends the lines of depth `complete` unless a depth as deep was sent
// already in this search. Any thread may call it, with its own number; the
// time is that thread's.
void search_report_multipv_complete(int complete, ThreadId thread);

// The depth-result line of SearchBestAtDepth[depth] (nothing for bound 0).
void search_send_SearchBestAtDepth(int depth);
// "info currmove M currmovenumber N" for thread 0's current root move, once
// the search has run long enough for the front end to care.
void search_report_currmove(ThreadId thread);
// The status line "info time T nodes N nps X cpuload L" of thread 0's
// figures, then "info hashfull H".
void report_send_status();
