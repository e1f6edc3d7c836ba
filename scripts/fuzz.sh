#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs each over its
# committed seed corpus for a bounded time. Any crash, sanitizer report or broken property fails
# the run, with the input that did it kept under build/fuzz/artifacts/.
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  which targets (default: all of tests/fuzz/*.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
  -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF
cmake --build build/fuzz
targets=${FUZZ_TARGETS:-$(for f in tests/fuzz/*.cpp; do basename "$f" .cpp; done)}
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$(pwd)/scripts/lsan.supp
mkdir -p build/fuzz/artifacts
status=0
for t in $targets; do
  # New inputs go to a scratch folder; the committed corpus is only read.
  work=build/fuzz/corpus/$t
  mkdir -p "$work"
  dict=()
  # Targets that read JSON get its tokens and the names our files use.
  case $t in SceneFuzz | ScriptFuzz) dict=(-dict=tests/fuzz/json.dict) ;; esac
  echo "fuzz: $t for ${seconds}s"
  if ! build/fuzz/"$t" -max_total_time="$seconds" -seed=1 -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
      "${dict[@]}" -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/"$t"- \
      "$work" tests/fuzz/corpus/"$t" > build/fuzz/"$t".log 2>&1; then
    echo "fuzz: $t FAILED; the end of its log (build/fuzz/$t.log):"
    tail -n 60 build/fuzz/"$t".log
    status=1
  fi
done
exit $status
