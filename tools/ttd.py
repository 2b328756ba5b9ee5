#!/usr/bin/env python3
"""Time to depth, depth in a fixed time and node rate, on one or more threads.

Node rate alone can hide work that several threads duplicate; the time to
reach a depth cannot. For every thread count and "Threads Per Depth" setting
the engine (default build/tarnwhistle) gets `go depth N` on each position of a
set, from a fresh table (ucinewgame); the wall time from `go` to `bestmove`,
the depth it played and the nodes of its last line are recorded, and with
several thread counts the speed-up over one thread follows, with its
geometric mean over the positions. With --fixed MS it sends `go movetime MS`
instead and records the depth reached and the node rate.

Two sets of positions: "threads" (default: the start position d16, a
middlegame d14, a Sicilian d14, a queen ending d12, Kiwipete d11 and a rook
ending d14) and "middlegames" (five middlegames, each at --depth, default 16).

    taskset -c 7-14 tools/ttd.py --threads 1,2,4,8 --tpd 1 --repeat 3
    taskset -c 7-14 tools/ttd.py --threads 1,8 --tpd 1,2,n --fixed 5000
    tools/ttd.py --set middlegames --threads 1 --depth 16 --core-list 6

--repeat R runs every cell R times and keeps the median time (all times are
shown; depth and nodes come from the run at or just below the median).
"""
import argparse
import math
import os
import re
import time

from uci_engine import UciEngine

THREADS_SET = [
    # name, FEN, depth
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 16),
    ("middlegame", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8", 14),
    ("sicilian", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6", 14),
    ("queen-pawn", "8/5pk1/6p1/3Q4/8/6P1/5PK1/3q4 w - - 0 1", 12),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 11),
    ("rook-end", "8/1p3pk1/p5p1/3r4/8/P4PP1/1P3K1P/3R4 w - - 0 1", 14),
]

MIDDLEGAMES_SET = [
    ("mg1", "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2QK2R w KQ - 3 9", 16),
    ("mg2", "r1b2rk1/2qnbppp/p2ppn2/1p6/3NPP2/2N1B3/PPPQB1PP/R4RK1 w - - 0 12", 16),
    ("mg3", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 16),
    ("mg4", "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB1QBPPP/2R2RK1 w - - 4 12", 16),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 16),
]

SETS = {"threads": THREADS_SET, "middlegames": MIDDLEGAMES_SET}


def played_depth(lines):
    """The depth of the last line with a score, and the largest node count."""
    depth, nodes = 0, 0
    for line in lines:
        m = re.match(r"info depth (\d+) seldepth \d+ score ", line)
        if m:
            depth = int(m.group(1))
        m = re.search(r"\bnodes (\d+)", line)
        if m and line.startswith("info"):
            nodes = max(nodes, int(m.group(1)))
    return depth, nodes


def run(engine, fen, threads, tpd, go, style):
    engine.send("setoption name Number of Threads value %d" % threads)
    engine.send("setoption name Threads Per Depth value %d" % tpd)
    if style:
        engine.send("setoption name Playing Style value %s" % style)
    engine.send("ucinewgame")
    engine.ready()
    engine.send("position fen " + fen)
    engine.ready()
    start = time.monotonic()
    engine.send(go)
    lines = engine.until("bestmove")
    if lines is None:
        raise SystemExit("engine ended")
    wall = time.monotonic() - start
    depth, nodes = played_depth(lines)
    return wall, depth, nodes, lines[-1]


def geomean(vals):
    return math.exp(sum(map(math.log, vals)) / len(vals)) if vals else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine", default="build/tarnwhistle")
    ap.add_argument("--core-list", default=None, help="run the engine under taskset -c LIST, e.g. 6 or 7-14")
    ap.add_argument("--hash", type=int, default=0, help="Hash in MB (default: the engine's)")
    ap.add_argument("--threads", default="1", help="comma list of thread counts, e.g. 1,2,4,8")
    ap.add_argument("--tpd", default="1", help="comma list of Threads Per Depth; n = the thread count")
    ap.add_argument("--style", default="", help="Playing Style (default: the engine's)")
    ap.add_argument("--set", default="threads", choices=sorted(SETS), help="which positions")
    ap.add_argument("--positions", default="", help="comma list of names from the set, or a count of the first ones")
    ap.add_argument("--depth", type=int, default=0, help="one depth for every position instead of its own")
    ap.add_argument("--depth-offset", type=int, default=0, help="added to every position's depth")
    ap.add_argument("--fixed", type=int, default=0, help="go movetime MS instead of go depth")
    ap.add_argument("--repeat", type=int, default=1, help="runs per cell; the median is kept")
    args = ap.parse_args()

    threads = [int(t) for t in args.threads.split(",")]
    tpds = args.tpd.split(",")
    positions = SETS[args.set]
    if args.positions.isdigit():
        positions = positions[:int(args.positions)]
    elif args.positions:
        names = args.positions.split(",")
        positions = [p for p in positions if p[0] in names]

    cmd = [args.engine]
    if args.core_list:
        cmd = ["taskset", "-c", args.core_list] + cmd
    engine = UciEngine(cmd)
    if args.hash:
        engine.send("setoption name Hash value %d" % args.hash)

    results = {}
    for name, fen, depth in positions:
        depth = (args.depth or depth) + args.depth_offset
        go = "go movetime %d" % args.fixed if args.fixed else "go depth %d" % depth
        for tpd in tpds:
            for t in threads:
                tp = t if tpd == "n" else int(tpd)
                if t == 1 and (name, tpds[0], 1) in results:
                    results[(name, tpd, 1)] = results[(name, tpds[0], 1)]  # one thread: the setting does not matter
                    continue
                runs = [run(engine, fen, t, tp, go, args.style) for _ in range(args.repeat)]
                ordered = sorted(runs, key=lambda r: r[0])
                _, d, nodes, best = ordered[(len(ordered) - 1) // 2]
                mid = len(ordered) // 2  # the median time; of an even count, the mean of the middle two
                wall = ordered[mid][0] if len(ordered) % 2 else (ordered[mid - 1][0] + ordered[mid][0]) / 2
                results[(name, tpd, t)] = (wall, d, nodes)
                every = "/".join("%.2f" % r[0] for r in runs)
                print("%-11s tpd=%-2s threads=%-2d time=%7.2fs depth=%2d nodes=%10d knps=%7.0f  runs %s  %s" %
                      (name, tpd, t, wall, d, nodes, nodes / wall / 1000 if wall > 0 else 0, every, best),
                      flush=True)
    engine.quit()

    print()
    total = sum(r[0] for r in results.values())
    print("total wall time of the kept runs %.2f s" % total)
    for tpd in tpds:
        print()
        print("tpd=%-2s " % tpd + "".join("%9s" % ("%dT" % t) for t in threads))
        for name, _, _ in positions:
            row = "%-7s" % name[:7]
            base = results.get((name, tpd, 1))
            for t in threads:
                r = results.get((name, tpd, t))
                if r is None:
                    row += "%9s" % "-"
                elif args.fixed:  # depth reached / node rate
                    row += "%9s" % ("d%d/%.0fk" % (r[1], r[2] / r[0] / 1000))
                elif base:  # speed-up over one thread
                    row += "%9.2f" % (base[0] / r[0])
                else:  # no one-thread run: the time
                    row += "%8.2fs" % r[0]
            print(row)
        if not args.fixed and 1 in threads:
            row = "geomean"
            for t in threads:
                vals = [results[(n, tpd, 1)][0] / results[(n, tpd, t)][0] for n, _, _ in positions
                        if (n, tpd, 1) in results and (n, tpd, t) in results]
                row += "%9.2f" % geomean(vals)
            print(row)


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C")
    main()
