#!/usr/bin/env bash
# Installs what is missing, checks the format, builds with warnings as
# errors, and runs every test: once plain, once under AddressSanitizer +
# UndefinedBehaviorSanitizer, once under ThreadSanitizer, then every fuzz
# target. Any failing test, warning or sanitizer finding fails the run. The
# plain build also builds the benchmarks (spdlog is their yardstick), without
# running them: scripts/bench.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh libspdlog-dev

# The tree stays formatted by its .clang-format.
scripts/check-format.sh

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  echo "=== ${dir} ==="
  cmake -S . -B "${dir}" -G Ninja "$@" >/dev/null
  cmake --build "${dir}" -j "${jobs}"
  ctest --test-dir "${dir}" --output-on-failure --no-tests=error -j "${jobs}"
}

run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_WARNINGS_AS_ERRORS=ON -DORVO_BUILD_BENCH=ON

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=address,undefined -DORVO_WARNINGS_AS_ERRORS=ON

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_suite build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_SANITIZE=thread -DORVO_WARNINGS_AS_ERRORS=ON

# Keeps every fuzz target building and running; long runs use scripts/fuzz.sh.
scripts/fuzz.sh "${ORVO_FUZZ_SECONDS:-15}"
