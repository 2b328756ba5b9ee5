// Input polling during a search. The command loop cannot read input while
// the main thread searches, so every search thread calls search_poll once
// per POLL_INTERVAL nodes. The poll refreshes the thread's clock, sends the
// once-a-second status lines, runs waiting UCI commands through loop_step
// (so stop, ponderhit, isready and quit are served while the engine
// thinks), applies the time budgets of the running go, and turns stop
// requests into the global stop.
//
// Only thread 0 reads standard input: a command acts on every thread
// through the shared flags anyway, and two threads reading at once could
// leave one of them waiting for a line that never comes. End of input
// counts as input, so loop_step sees it and ends the process.
#pragma once

#include "board/types.h"

void search_poll(ThreadId thread);
// The depth the search's latest decision rests on: the last completed
// depth, or in a mixed search the tactical threads' own when it is deeper.
int search_latest_complete_depth();
// Where the extended-time rule may stop the search, judged over all its
// threads: some thread has begun the depth after the latest completed one,
// none has yet finished a root move there (it has no result), and none of
// the threads on it has run into trouble. Stopping then throws away
// nothing that could be played.
bool search_next_iteration_fresh();
// Whether a loop_step would find input (or the end of input) without waiting.
bool input_available();
// Clock refresh of the thread and, for thread 0 at most once a second, the
// "info time ... nodes ... nps ... cpuload ..." and "info hashfull ..." lines.
void search_status_report(ThreadId thread);
// Whether the poll reads commands from standard input at all (on by
// default). The bench turns it off: its input may be a terminal or nothing,
// and neither may change the search.
void search_poll_read_input(bool on);
