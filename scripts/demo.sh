#!/usr/bin/env bash
# Builds the plug-in and shows what it answers through its exports.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)"
