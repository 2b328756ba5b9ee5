#!/usr/bin/env bash
# The long soak: four matches refereed by tw_match, at 1 s + 10 ms by default:
#   1. the engine against itself, 1 thread each;
#   2. the engine against itself, 4 threads each;
#   3. the engine on 1 thread against stockfish at a fixed depth;
#   4. the engine on 4 threads against stockfish at a fixed depth.
# Every game opens with 6 random legal plies (the same for both games of a
# colour-swapped pair). Each match prints its games and a summary; the
# script ends with the four summaries and fails when any match had a fault.
#
#   tools/soak.sh [GAMES_PER_MATCH [BASE+INC_MS [CONCURRENCY [STOCKFISH_DEPTH]]]]
#
# Defaults: 50 games, 1000+10, 6 games at a time, depth 4. Needs a Release
# build in build/ (or set BUILD_DIR) and /usr/games/stockfish. The PGN files
# and full reports go to BUILD_DIR/soak-results/ (or set OUT_DIR).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

games=${1:-50}
tc=${2:-1000+10}
concurrency=${3:-6}
depth=${4:-4}
build=${BUILD_DIR:-build}
out=${OUT_DIR:-$build/soak-results}
engine="$PWD/$build/tarnwhistle"
match="$PWD/$build/tw_match"
stockfish=/usr/games/stockfish

for f in "$engine" "$match" "$stockfish"; do
  [[ -x $f ]] || { echo "missing $f"; exit 2; }
done
mkdir -p "$out"

status=0
summaries=()
run() {
  local name=$1 seed=$2
  shift 2
  echo "== $name"
  "$match" --games "$games" --tc "$tc" --concurrency "$concurrency" --random-plies 6 --seed "$seed" \
    --pgn "$out/$name.pgn" "$@" | tee "$out/$name.txt"
  local rc=${PIPESTATUS[0]}
  ((rc == 0)) || status=1
  summaries+=("== $name (exit status $rc)" "$(grep -A5 '^games ' "$out/$name.txt")")
}

run self-1-thread 101 --engine1 "$engine" --engine2 "$engine"
run self-4-threads 102 --engine1 "$engine" --option1 "Number of Threads=4" \
  --engine2 "$engine" --option2 "Number of Threads=4"
run stockfish-1-thread 103 --engine1 "$engine" --engine2 "$stockfish" --depth2 "$depth"
run stockfish-4-threads 104 --engine1 "$engine" --option1 "Number of Threads=4" \
  --engine2 "$stockfish" --depth2 "$depth"

echo
echo "== soak summary: $games games per match at $tc ms, stockfish at depth $depth"
printf '%s\n' "${summaries[@]}"
exit $status
