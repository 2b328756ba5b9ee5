#!/bin/sh
# Threads against one thread in games at 10 s + 0.1 s, played by the
# project's referee. Only one engine thinks at a time, so a game of N threads
# against one needs about N cores: concurrency is the cores given divided by
# N. Prints the referee's summary, then the Elo figure and its error bar.
#   taskset -c 7-14 tools/smp_match.sh THREADS GAMES [CORES] [ENGINE]
# OUT=PREFIX sets where the report and the PGN go (default build/smp-match-N);
# SEED=N picks the random opening plies (default 7): a second batch of games
# needs another seed, or it replays the first batch's openings.
set -e
threads=${1:-4}
games=${2:-40}
cores=${3:-8}
engine=${4:-./build/tarnwhistle}
conc=$((cores / threads))
[ "$conc" -ge 1 ] || conc=1
out=${OUT:-build/smp-match-$threads}
mkdir -p "$(dirname "$out")"
./build/tw_match --engine1 "$engine" --option1 "Number of Threads=$threads" \
    --engine2 "$engine" --games "$games" --tc 10000+100 --concurrency "$conc" \
    --random-plies 8 --seed "${SEED:-7}" --pgn "$out.pgn" | tee "$out.txt"
# Elo from the score s (wins + draws / 2 over games): -400 log10(1 / s - 1),
# with its 95 % interval; tools/elo.py also joins several reports.
python3 "$(dirname "$0")/elo.py" "$out.txt"
