#!/bin/sh
# Builds the profile-guided optimised engine in build-pgo/ (or the directory
# given): an instrumented build, a training run of bench on one thread, then
# the optimised build from that profile, with link-time optimisation. The
# result is build-pgo/tarnwhistle; the ordinary build is untouched.
#
#   tools/pgo.sh [BUILD_DIR] [extra cmake arguments, e.g. -DTW_NATIVE=ON]
#
# The profile is made afresh every time (old counters are deleted first), so
# the same sources give the same binary on the same compiler.
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build-pgo}
[ $# -gt 0 ] && shift
jobs=$(nproc 2>/dev/null || echo 2)
find "$dir" -name '*.gcda' -delete 2>/dev/null || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_LTO=ON -DTW_PGO=generate "$@"
cmake --build "$dir" -j "$jobs" --target tarnwhistle
"$dir/tarnwhistle" bench 9 </dev/null >/dev/null
cmake -S . -B "$dir" -DTW_PGO=use
cmake --build "$dir" -j "$jobs" --target tarnwhistle
"$dir/tarnwhistle" bench </dev/null | tail -n 3
