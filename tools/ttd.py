#!/usr/bin/env python3
"""Time to depth: how long the engine takes for `go depth D` from a few
middlegames, on a given number of threads. Node rate alone can hide work
that several threads duplicate; the time to reach a depth cannot.

    tools/ttd.py [--engine build/tarnwhistle] [--threads 1] [--depth 16]
                 [--hash 64] [--core-list 6] [--positions N]

Each position starts from a fresh table (ucinewgame). Prints one line per
position (wall time from `go` to `bestmove`, and the nodes and nodes/s of
the last info line that has them) and the totals.
"""
import argparse
import os
import re
import subprocess
import time

MIDDLEGAMES = [
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2QK2R w KQ - 3 9",
    "r1b2rk1/2qnbppp/p2ppn2/1p6/3NPP2/2N1B3/PPPQB1PP/R4RK1 w - - 0 12",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB1QBPPP/2R2RK1 w - - 4 12",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default="build/tarnwhistle")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--depth", type=int, default=16)
    ap.add_argument("--hash", type=int, default=64)
    ap.add_argument("--core-list", default=None, help="taskset core list, e.g. 6 or 7-14")
    ap.add_argument("--positions", type=int, default=len(MIDDLEGAMES), help="use the first N middlegames")
    args = ap.parse_args()

    cmd = [args.engine]
    if args.core_list:
        cmd = ["taskset", "-c", args.core_list] + cmd
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def wait_for(word):
        lines = []
        while True:
            line = p.stdout.readline()
            if not line:
                raise SystemExit("engine ended")
            lines.append(line.strip())
            if line.startswith(word):
                return lines

    send("uci")
    wait_for("uciok")
    send(f"setoption name Hash value {args.hash}")
    send(f"setoption name Number of Threads value {args.threads}")
    total_time = 0.0
    total_nodes = 0
    for fen in MIDDLEGAMES[:args.positions]:
        send("ucinewgame")
        send(f"position fen {fen}")
        send("isready")
        wait_for("readyok")
        start = time.monotonic()
        send(f"go depth {args.depth}")
        lines = wait_for("bestmove")
        elapsed = time.monotonic() - start
        nodes = 0
        for line in lines:
            m = re.search(r"\bnodes (\d+)", line)
            if m and line.startswith("info") and " depth " in line:
                nodes = int(m.group(1))
        total_time += elapsed
        total_nodes += nodes
        print(f"{elapsed:8.2f} s  {nodes:11d} nodes  {int(nodes / elapsed) if elapsed else 0:9d} nps  {lines[-1]}  {fen}")
    send("quit")
    p.wait()
    print(f"total {total_time:.2f} s, {total_nodes} nodes, {int(total_nodes / total_time)} nps, "
          f"{args.threads} thread(s), depth {args.depth}")


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C")
    main()
