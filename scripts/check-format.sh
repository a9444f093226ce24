#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format; lists the files.
# Usage: scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh clang-format-14
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
differ=$(clang-format-14 --dry-run "${files[@]}" 2>&1 | grep 'warning:' | cut -d: -f1 | sort -u || true)
if [ -n "${differ}" ]; then
  echo "Files that differ from .clang-format (scripts/check-format.sh --fix):"
  echo "${differ}"
  exit 1
fi
