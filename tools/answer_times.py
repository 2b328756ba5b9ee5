#!/usr/bin/env python3
"""Answer times of "go movetime T" over the positions of an EPD file.

For each position the engine gets "position fen ..." and "isready", then
"go movetime T"; the time from sending go to reading bestmove is recorded.
Prints, per T, the median, the 95th percentile and the worst case with its
position, and exits non-zero when an answer took longer than T plus the
allowed slack or never came (10 s).

  tools/answer_times.py [--engine build/tarnwhistle] [--epd tests/data/perftsuite.epd]
                        [--slack-ms 50] [--rounds 1] T [T ...]
"""
import argparse
import sys
import time

from uci_engine import UciEngine


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default="build/tarnwhistle")
    ap.add_argument("--epd", default="tests/data/perftsuite.epd")
    ap.add_argument("--slack-ms", type=float, default=50.0)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("movetimes", nargs="+", type=int)
    a = ap.parse_args()
    fens = []
    with open(a.epd) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                fens.append(line.split(";")[0].strip())
    engine = UciEngine([a.engine])
    send = engine.send
    status = 0
    for t in a.movetimes:
        times = []
        for _ in range(a.rounds):
            for fen in fens:
                send("position fen " + fen)
                send("isready")
                engine.ready()
                start = time.monotonic()
                send("go movetime %d" % t)
                line = engine.until("bestmove", 10)
                ms = (time.monotonic() - start) * 1000.0
                if line is None:
                    print("no answer within 10 s: %s" % fen)
                    status = 1
                    send("stop")
                    engine.until("bestmove", 5)
                times.append((ms, fen))
        times.sort()
        n = len(times)
        worst = times[-1]
        late = sum(1 for ms, _ in times if ms > t + a.slack_ms)
        print("movetime %d: %d answers, median %.1f ms, 95%% %.1f ms, worst %.1f ms (%s), %d later than %d ms"
              % (t, n, times[n // 2][0], times[int(n * 0.95)][0], worst[0], worst[1], late, t + a.slack_ms))
        if late:
            status = 1
    engine.quit()
    return status


if __name__ == "__main__":
    sys.exit(main())
