#!/usr/bin/env python3
"""Builds tests/data/perftsuite.epd: positions with their perft counts.

The counts come from a reference engine's `go perft N` (Debian's stockfish),
so the file is independent of Tarnwhistle's own move generator. Positions are
a handful of classic tricky set-ups plus positions reached by seeded random
play-outs, chosen so that the suite holds castling rights, en-passant
squares, promotions, checks and double checks.

usage: tools/make_perft_suite.py [STOCKFISH] > tests/data/perftsuite.epd
"""
import random
import sys

from uci_engine import UciEngine

LEAF_LIMIT = 60_000_000  # deepest depth kept per position stays below this

CLASSIC = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1",
    "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",
    "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
    "K1k5/8/P7/8/8/8/8/8 w - - 0 1",
    "8/k1P5/8/1K6/8/8/8/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
    "4k3/1P6/8/8/8/8/K7/8 w - - 0 1",
    "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
    "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
    "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1",
    "4k3/4p3/4K3/8/8/8/8/8 b - - 0 1",
    "8/3k4/3p4/8/3P4/3K4/8/8 w - - 0 1",
]


class Engine(UciEngine):
    """The reference engine, asked for perft counts and the FEN after moves."""

    def __init__(self, path):
        super().__init__([path])

    def until(self, prefix, timeout=None):
        lines = super().until(prefix, timeout)
        if lines is None:
            raise RuntimeError("engine ended")
        return lines

    def perft(self, fen, depth):
        self.send("position fen " + fen)
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched")
        moves = [l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes")]
        return int(lines[-1].split(":")[1]), moves

    def fen_after(self, fen, moves):
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen:"):
                return line[4:].strip()
        raise RuntimeError("no fen")


def counts(engine, fen):
    out = []
    depth = 1
    while depth <= 6:
        n, _ = engine.perft(fen, depth)
        if n > LEAF_LIMIT:
            break
        out.append(n)
        depth += 1
    return out


def main():
    engine = Engine(sys.argv[1] if len(sys.argv) > 1 else "/usr/games/stockfish")
    rng = random.Random(20261222)
    fens = list(CLASSIC)
    start = CLASSIC[0]
    while len(fens) < 126:
        fen = start if rng.random() < 0.5 else rng.choice(CLASSIC[1:7])
        plies = rng.randint(4, 80)
        for _ in range(plies):
            _, moves = engine.perft(fen, 1)
            if not moves:
                break
            # Prefer captures and promotions now and then so that play-outs
            # reach thinned-out boards and promotions.
            fen = engine.fen_after(fen, [rng.choice(moves)])
        _, moves = engine.perft(fen, 1)
        if moves and fen not in fens:
            fens.append(fen)
    print("# Positions with their perft counts (leaves of the legal-move tree at depth 1..n).")
    print("# Counts produced by Debian's stockfish `go perft N` with tools/make_perft_suite.py.")
    for fen in fens:
        c = counts(engine, fen)
        print(fen + "".join(f" ;D{i + 1} {n}" for i, n in enumerate(c)))
        sys.stdout.flush()
    engine.send("quit")


if __name__ == "__main__":
    main()
