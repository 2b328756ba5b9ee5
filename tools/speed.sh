#!/bin/sh
# Bench speed side by side: runs `bench` of this engine (and of each other
# binary named, optionally) in interleaved rounds on one pinned core and prints
# each round's nodes/s and the medians. Interleaving spreads the load of a
# shared machine evenly over the programs compared.
#
#   tools/speed.sh [-c CORE] [-n ROUNDS] ENGINE [ENGINE ...]
#
# Each ENGINE is a binary that understands the argument `bench` and prints
# its speed as "Nodes/second : N" or "NPS : N" (both forms are read), e.g.
#   tools/speed.sh -c 6 -n 5 build/tarnwhistle /usr/games/ethereal-chess /usr/games/stockfish
set -eu
core=6
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    -c) core="$2"; shift 2 ;;
    -n) rounds="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-c CORE] [-n ROUNDS] ENGINE [ENGINE ...]" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
i=1
while [ "$i" -le "$rounds" ]; do
  k=0
  for engine in "$@"; do
    k=$((k + 1))
    # stdin from /dev/null: a bench must not wait for commands.
    nps=$(taskset -c "$core" "$engine" bench </dev/null 2>&1 |
      sed -n 's/^\(Nodes\/second\|NPS\) *: *\([0-9]*\).*/\2/p' | tail -n 1)
    echo "$nps" >>"$out/$k"
    printf 'round %d  %-32s %s\n' "$i" "$engine" "$nps"
  done
  i=$((i + 1))
done
echo "medians of $rounds rounds on core $core:"
k=0
for engine in "$@"; do
  k=$((k + 1))
  median=$(sort -n "$out/$k" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  printf '  %-32s %s\n' "$engine" "$median"
done
