#!/usr/bin/env bash
# The whole test run: install what is missing, build three times (plain, Release, and with
# AddressSanitizer + UndefinedBehaviorSanitizer), run every CTest suite in each (the slow DOSBox
# ones only in the first), then every fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
# One style and one direction of dependencies, before anything is built.
./scripts/check_format.sh
python3 scripts/check_includes.py
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Release, as users build it: it must compile warning-free at -O3 too (its fast tests run as well).
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKOV_WERROR=ON -DKOV_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs" -LE slow

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKOV_WERROR=ON -DKOV_SANITIZE=ON -DKOV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE slow

# Every libFuzzer target (fuzz/) for seven seconds on its seed corpus: about a minute in all.
# fuzz.sh builds them first in build-fuzz, with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; `scripts/fuzz.sh TARGET MINUTES` runs one for longer.
for target in fuzz/corpus/*/; do
  ./scripts/fuzz.sh "$(basename "$target")" 0.12
done
