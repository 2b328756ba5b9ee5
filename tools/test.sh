#!/usr/bin/env bash
# Builds Tarnwhistle and runs every test:
#   1. Release build in build/, all tests;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/,
#      all tests except those labelled "slow";
#   3. ThreadSanitizer build in build-tsan/, the tests labelled "threads"
#      (searches on several threads, in process and over pipes).
# Run as root on a fresh Debian machine it first installs what it needs with
# apt; otherwise it says what to install. CTest's summary ends the output.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(cmake g++ libgtest-dev googletest stockfish polyglot gnuchess-book gaviotatb libgaviotatb-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing packages: ${missing[*]}"
    echo "Install them with: sudo apt-get install ${missing[*]}"
    exit 1
  fi
fi
# stockfish and polyglot live in /usr/games on Debian.
export PATH="$PATH:/usr/games"

jobs=$(nproc 2>/dev/null || echo 2)

echo "== Release build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error

echo "== Sanitizer build (build-asan/)"
# -O1 keeps the sanitized tests quick; no NDEBUG, so assertions stay on.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure --no-tests=error -LE slow

echo "== ThreadSanitizer build (build-tsan/)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_TSAN=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build build-tsan -j "$jobs"
# A data race stops the process that has it (a test binary or an engine a
# protocol test drives), so the test sees it fail. The bench runs on one
# thread and only loads the machine here, so it is left out.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure --no-tests=error -L threads -E '^Bench[.]'
