#!/usr/bin/env python3
"""Time used per move under a game clock, next to the engine's three budgets.

For each position the engine gets "ucinewgame", "position fen ..." and
"go wtime W btime W winc I binc I"; the time from sending go to reading
bestmove is recorded with the deepest completed depth. The normal, extended
and maximum budgets printed beside it are worked out here from the clock
(32 moves to go, no pondering), the way the engine allocates them; the
allocation's one-off factor after a setoption is used up first by a go whose
clock gives no time at all.

  tools/move_times.py [--engine build/tarnwhistle] [--threads 1] [--tpd 1]
                      [--wtime 300000] [--inc 2000] [--epd FILE]

Positions come from --epd (one FEN per line, ";" comments allowed), or else
from a few middlegames built in below.
"""
import argparse
import statistics
import sys
import time

from uci_engine import UciEngine

MIDDLEGAMES = [
    "r2q1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 10",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R4RK1 w - - 0 10",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 8 12",
]


def budgets(time_ms, inc_ms):
    """normal, extended, maximum seconds for 32 moves to go."""
    t, inc, mtg = time_ms / 1000.0, max(inc_ms / 1000.0, 0.0), 32
    a = max(0.95 * t - 5.0, 0.0)
    b = a + inc * (mtg - 1)
    x = b / mtg
    m = max(x, b / 6.6)
    return min(x, a / 24), min(1.5 * x, a / 16), min(m, a / 5)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default="build/tarnwhistle")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--tpd", type=int, default=1, help='"Threads Per Depth"')
    ap.add_argument("--wtime", type=int, default=300000)
    ap.add_argument("--inc", type=int, default=2000)
    ap.add_argument("--epd")
    a = ap.parse_args()
    fens = MIDDLEGAMES
    if a.epd:
        with open(a.epd) as f:
            fens = [l.split(";")[0].strip() for l in f if l.strip() and not l.startswith("#")]
    normal, extended, maximum = budgets(a.wtime, a.inc)
    engine = UciEngine([a.engine])
    send = engine.send
    send("setoption name Number of Threads value %d" % a.threads)
    send("setoption name Threads Per Depth value %d" % a.tpd)
    engine.ready()
    send("go wtime 0 btime 0")  # no time: spends the factor a setoption earns
    engine.until("bestmove", 30)
    print("threads %d (%d per depth), clock %d+%d ms: budgets normal %.1f s, extended %.1f s, max %.1f s"
          % (a.threads, a.tpd, a.wtime, a.inc, normal, extended, maximum))
    used = []
    for fen in fens:
        send("ucinewgame")
        send("position fen " + fen)
        engine.ready()
        start = time.monotonic()
        send("go wtime %d btime %d winc %d binc %d" % (a.wtime, a.wtime, a.inc, a.inc))
        lines = engine.until("bestmove", maximum + 30)
        s = time.monotonic() - start
        if lines is None:
            print("no bestmove: %s" % fen)
            return 1
        depth = 0
        for l in lines:
            w = l.split()
            if len(w) >= 3 and w[:2] == ["info", "depth"] and "time" in w:
                depth = max(depth, int(w[2]))
        used.append(s)
        print("%6.1f s  depth %2d  %s  %s" % (s, depth, lines[-1], fen))
    print("median %.1f s, range %.1f - %.1f s" % (statistics.median(used), min(used), max(used)))
    engine.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
