#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for
# SECONDS seconds on its seed corpus. A finding fails the run.
# Usage: scripts/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS}

scripts/install-deps.sh clang-14 libclang-rt-14-dev
dir=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "${dir}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVO_BUILD_FUZZ=ON -DORVO_BUILD_TESTS=OFF -DORVO_SANITIZE=address,undefined -DORVO_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "${dir}" -j "$(nproc)"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
shopt -s nullglob
targets=("${dir}"/fuzz/*_fuzz)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 1; }
for t in "${targets[@]}"; do
  name=$(basename "$t" _fuzz)
  corpus="fuzz/corpus/${name}"
  work="${dir}/corpus/${name}"
  mkdir -p "${work}"
  echo "=== ${name} (${seconds}s) ==="
  # The repository's seeds stay as they are; what the run finds goes to the build folder.
  log="${dir}/${name}.log"
  if ! "$t" -max_total_time="${seconds}" -print_final_stats=1 -timeout=30 -artifact_prefix="${dir}/${name}-" \
      "${work}" "${corpus}" >"${log}" 2>&1; then
    tail -n 40 "${log}"
    echo "fuzz target ${name} failed"
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "${log}" || true
done
