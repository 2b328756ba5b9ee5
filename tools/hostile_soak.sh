#!/usr/bin/env bash
# Hostile-input soak: searches COUNT random positions (half from random
# play-outs of the start position, half random boards with both kings, most
# of them illegal) with "go depth 4" and "go movetime 50" and checks that the
# engine never reports a sanitizer error, never hangs, and answers only legal
# moves or 0000. It runs the Hostile.RandomPositionsGiveLegalAnswers test of
# the protocol tests with a larger count; CI runs the same test with 40.
#
#   tools/hostile_soak.sh [COUNT [SEED]]     (default 3000 positions)
#
# Needs a built test binary in BUILD_DIR (default build-asan, the
# AddressSanitizer + UndefinedBehaviorSanitizer build of tools/test.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build-asan}
[[ -x $build/tests/test_protocol ]] || { echo "missing $build/tests/test_protocol"; exit 2; }
TW_HOSTILE_SOAK_COUNT=${1:-3000} TW_HOSTILE_SOAK_SEED=${2:-20261222} "$build/tests/test_protocol" --gtest_filter='Hostile.RandomPositionsGiveLegalAnswers'
