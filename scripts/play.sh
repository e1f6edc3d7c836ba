#!/usr/bin/env bash
# Set up, build and start the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF
cmake --build build/release --target tarnwick
exec build/release/tarnwick "$@"
