#!/usr/bin/env bash
# Builds the host program and runs it. With no arguments it traces the demo module;
# any arguments are passed to `kov` as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kov >/dev/null
if [ $# -eq 0 ]; then
  set -- trace tests/fixtures/demo.kov --ticks 100
fi
exec build/kov "$@"
