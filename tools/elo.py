#!/usr/bin/env python3
"""Elo difference and its 95 % interval from tw_match reports.

Counts the "game N: ..." lines of one or more reports from engine 1's side
(a match stopped early still counts its finished games; an unfinished game,
result "*", is left out), adds any --wdl W,D,L counts from elsewhere, and
prints wins, draws, losses, the score and the Elo figure with the bounds
that the score's 95 % interval gives (normal approximation with the
observed spread of the results, so draws narrow it):

    tools/elo.py build/smp-match-8.txt [more reports] [--wdl 17,10,3]
"""
import argparse
import math
import re

GAME = re.compile(r"^game \d+: .* \(engine (\d)\) - .* \(engine (\d)\): (1-0|0-1|1/2-1/2|\*),")


def elo(score):
    score = min(max(score, 1e-9), 1 - 1e-9)
    return -400.0 * math.log10(1.0 / score - 1.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("reports", nargs="*")
    ap.add_argument("--wdl", action="append", default=[], help="W,D,L of engine 1 to add")
    args = ap.parse_args()
    w = d = l = 0
    for name in args.reports:
        with open(name) as f:
            for line in f:
                m = GAME.match(line)
                if not m or m.group(3) == "*":
                    continue
                first_is_white = m.group(1) == "1"
                if m.group(3) == "1/2-1/2":
                    d += 1
                elif (m.group(3) == "1-0") == first_is_white:
                    w += 1
                else:
                    l += 1
    for extra in args.wdl:
        a, b, c = (int(x) for x in extra.split(","))
        w, d, l = w + a, d + b, l + c
    n = w + d + l
    if n == 0:
        raise SystemExit("no games")
    s = (w + 0.5 * d) / n
    var = (w + 0.25 * d) / n - s * s
    half = 1.96 * math.sqrt(var / n)
    lo, hi = elo(s - half), elo(s + half)
    e = elo(s)
    print("games %d: +%d =%d -%d, score %.3f, Elo %+.0f (95 %%: %+.0f to %+.0f, i.e. -%.0f/+%.0f)" %
          (n, w, d, l, s, e, lo, hi, e - lo, hi - e))


if __name__ == "__main__":
    main()
