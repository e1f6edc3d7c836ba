#!/usr/bin/env bash
# The random player over every scene of the build list, round after round with a new seed each
# round, under AddressSanitizer and UBSan, until SECONDS have passed (default 3600). Stops at the
# first round that fails (a crash, a sanitizer report, a non-finite pose, a growing heap) and
# prints what the rounds did: frames, physics steps, memory.
#   scripts/soak.sh [SECONDS [FRAMES_PER_SCENE]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
frames=${2:-200000}
for n in "$seconds" "$frames"; do
    if ! [[ "$n" =~ ^[1-9][0-9]{0,8}$ ]]; then
        echo "soak.sh: \"$n\" is not a whole number above 0 (usage: scripts/soak.sh [SECONDS [FRAMES_PER_SCENE]])" >&2
        exit 2
    fi
done
scripts/setup.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build/asan
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
export TARNWICK_SOAK_FRAMES=$frames
log=build/asan/soak.log
: >"$log"
start=$SECONDS
round=0
status=0
while ((SECONDS - start < seconds)); do
    round=$((round + 1))
    echo "round $round (seed $round, $frames frames a scene)" | tee -a "$log"
    if ! TARNWICK_SOAK_SEED=$round build/asan/tarnwick_tests --gtest_filter='BuildList/Soak.*' >>"$log" 2>&1; then
        echo "soak.sh: round $round failed; see $log" >&2
        status=1
        break
    fi
done
# The figures of every scene run, from the lines the random player printed.
awk -v rounds="$round" -v took=$((SECONDS - start)) '
    /^scene [0-9]+: monkey:/ {
        runs++
        for (i = 1; i <= NF; i++) {
            if ($(i + 1) == "frames,") frames += $i
            if ($(i + 1) == "physics") steps += $i
        }
        match($0, /peak resident [0-9.]+ MiB at start, [0-9.]+ MiB at end/)
        split(substr($0, RSTART, RLENGTH), p, " ")
        if (runs == 1 || p[3] < startLow) startLow = p[3]
        if (p[7] > endHigh) endHigh = p[7]
    }
    END {
        printf "soak: %d rounds in %d s, %d scene runs, %d frames, %d physics steps; peak resident %.1f MiB at the start of a run (lowest), %.1f MiB at the end (highest)\n", rounds, took, runs, frames, steps, startLow, endHigh
    }' "$log" | tee -a "$log"
exit $status
