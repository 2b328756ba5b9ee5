#!/usr/bin/env python3
"""Time to depth, depth in a fixed time and node rate for several thread counts.

Runs the engine (default build/tarnwhistle) on a set of positions: for every
thread count and "Threads Per Depth" setting it sends `go depth N`, measures the
wall time until `bestmove` and the depth the engine played, then the speed-up
over one thread (geometric mean over the positions). With --fixed T it instead
sends `go movetime T` and records the depth reached and the node rate.

    taskset -c 7-14 tools/smp_ttd.py --threads 1,2,4,8 --tpd 1
    taskset -c 7-14 tools/smp_ttd.py --threads 1,8 --tpd 1,2,n --fixed 5000
"""
import argparse, math, re, subprocess, sys, time

POSITIONS = [
    # name, FEN, depth
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 16),
    ("middlegame", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8", 14),
    ("sicilian", "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6", 14),
    ("queen-pawn", "8/5pk1/6p1/3Q4/8/6P1/5PK1/3q4 w - - 0 1", 12),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 11),
    ("rook-end", "8/1p3pk1/p5p1/3r4/8/P4PP1/1P3K1P/3R4 w - - 0 1", 14),
]


class Engine:
    def __init__(self, cmd):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            lines.append(line.strip())
            if line.startswith(word):
                return lines

    def ready(self):
        self.send("isready")
        self.wait("readyok")

    def quit(self):
        self.send("quit")
        self.p.wait()


def played_depth(lines):
    depth, nodes = 0, 0
    for l in lines:
        m = re.match(r"info depth (\d+) seldepth \d+ score .* nodes (\d+)", l)
        if m:
            depth = int(m.group(1))
        m = re.search(r" nodes (\d+)", l)
        if m:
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
    start = time.time()
    engine.send(go)
    lines = engine.wait("bestmove")
    wall = time.time() - start
    depth, nodes = played_depth(lines)
    return wall, depth, nodes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default="./build/tarnwhistle")
    ap.add_argument("--threads", default="1,2,4,8,16")
    ap.add_argument("--tpd", default="1", help="comma list; n = the thread count")
    ap.add_argument("--positions", default="", help="comma list of names (default all)")
    ap.add_argument("--depth-offset", type=int, default=0, help="added to every position's depth")
    ap.add_argument("--fixed", type=int, default=0, help="movetime in ms instead of go depth")
    ap.add_argument("--style", default="")
    ap.add_argument("--repeat", type=int, default=1, help="runs per cell; the median is kept")
    args = ap.parse_args()

    threads = [int(t) for t in args.threads.split(",")]
    tpds = args.tpd.split(",")
    names = args.positions.split(",") if args.positions else [p[0] for p in POSITIONS]
    positions = [p for p in POSITIONS if p[0] in names]

    engine = Engine(args.engine.split())
    results = {}
    for name, fen, depth in positions:
        depth += args.depth_offset
        go = "go movetime %d" % args.fixed if args.fixed else "go depth %d" % depth
        for tpd in tpds:
            for t in threads:
                tp = t if tpd == "n" else int(tpd)
                if t == 1 and (name, tpds[0], 1) in results:
                    results[(name, tpd, 1)] = results[(name, tpds[0], 1)]  # one thread: the setting does not matter
                    continue
                runs = sorted(run(engine, fen, t, tp, go, args.style) for _ in range(args.repeat))
                wall, d, nodes = runs[len(runs) // 2]
                results[(name, tpd, t)] = (wall, d, nodes)
                print("%-11s tpd=%-2s threads=%-2d time=%7.2fs depth=%2d nodes=%10d knps=%7.0f" %
                      (name, tpd, t, wall, d, nodes, nodes / wall / 1000 if wall > 0 else 0), flush=True)
    engine.quit()

    print()
    for tpd in tpds:
        head = "tpd=%-2s " % tpd + "".join("%9s" % ("%dT" % t) for t in threads)
        print(head)
        key = "depth" if args.fixed else "speed-up"
        for name, _, _ in positions:
            row = "%-7s" % name[:7]
            base = results.get((name, tpd, 1))
            for t in threads:
                r = results.get((name, tpd, t))
                if r is None:
                    row += "%9s" % "-"
                elif args.fixed:  # depth reached / node rate
                    row += "%9s" % ("d%d/%.0fk" % (r[1], r[2] / r[0] / 1000))
                else:
                    row += "%9.2f" % (base[0] / r[0])
            print(row)
        if not args.fixed:
            row = "geomean"
            for t in threads:
                vals = []
                for name, _, _ in positions:
                    base = results.get((name, tpd, 1))
                    r = results.get((name, tpd, t))
                    if base and r:
                        vals.append(base[0] / r[0])
                row += "%9.2f" % (math.exp(sum(map(math.log, vals)) / len(vals)) if vals else 0)
            print(row)
        print()


if __name__ == "__main__":
    main()
