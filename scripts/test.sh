#!/usr/bin/env bash
# Set up, build with AddressSanitizer and UndefinedBehaviorSanitizer, and run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF
cmake --build build/asan
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
# The broker and our delayed-notification server, on free loopback ports of this run's own; the
# tests find them through the exports. They are stopped however the tests end, and a server that
# did not end cleanly fails the run.
root=$(pwd)
services=$(scripts/services.sh start build/asan/tarnwick-push-server)
eval "$services"
trap '"$root/scripts/services.sh" stop || exit 1' EXIT
cd build/asan
ctest --output-on-failure -j "$(nproc)"
../../scripts/fuzz.sh
