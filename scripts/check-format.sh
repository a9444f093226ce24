#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format, listing the files,
# and when clang-format itself fails (a .clang-format it cannot read, a file
# it cannot open), showing what it said.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh clang-format-14
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
# A file that differs only warns, so a failing status is clang-format's own.
status=0
report=$(clang-format-14 --dry-run "${files[@]}" 2>&1) || status=$?
if [ "${status}" -ne 0 ]; then
  echo "clang-format-14 failed (exit status ${status}):"
  # Once for every file it was given: each line once is enough.
  awk '!seen[$0]++' <<<"${report}" | head -n 20
  exit 1
fi
differ=$(grep 'warning:' <<<"${report}" | cut -d: -f1 | sort -u || true)
if [ -n "${differ}" ]; then
  echo "Files that differ from .clang-format (scripts/check-format.sh --fix):"
  echo "${differ}"
  exit 1
fi
