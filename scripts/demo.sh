#!/usr/bin/env bash
# The plug-in doing its whole job: installs what is missing, builds, starts
# the back-office simulator with its default data set on a free loopback
# port, and runs the example host (orvo-host) against it three times:
#
#   1. load model 0: offer parameters from the back office
#   2. load model 1: offer parameters from StartOfferBat/TransParam.xml
#   3. load model 0 with --drop: the simulator drops the push connection and
#      the plug-in must reconnect and set the subsystem online again
#
# Each run is one whole channel life (Init, Start, tables, sign-in, record
# numbers, online check, sign-out, Stop, Uninit, Free) and ends with its own
# summary; the demo ends with all three and exits non-zero when any step of
# any run failed. The simulator is stopped whatever happens.
#
# Environment:
#   ORVO_DEMO_BUILD_DIR   build directory (default build/demo)
#   ORVO_DEMO_SKIP_BUILD  1: use the binaries already in the build directory
#                         (what the test suite does), install and build nothing
#   ORVO_DEMO_RUN_LIMIT   seconds a run may take before it is stopped (120)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${ORVO_DEMO_BUILD_DIR:-build/demo}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ "${ORVO_DEMO_SKIP_BUILD:-0}" != 1 ]; then
  scripts/install-deps.sh
  echo "== building in ${build#"$root"/} =="
  # The compiler's lines only matter when the build fails.
  build_log=$(mktemp "${TMPDIR:-/tmp}/orvo-demo-build.XXXXXX")
  if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TESTS=OFF &&
         cmake --build "$build" -j "$(nproc)"; } >"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    echo "demo: the build failed" >&2
    exit 2
  fi
  rm -f "$build_log"
fi

for f in orvo-host orvo-simulator libOrvoAccess.so libr7sdk.so; do
  if [ ! -e "$build/$f" ]; then
    echo "demo: $build/$f is missing; the build did not make it" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-demo.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    # Give it a moment to close its ports, then make sure.
    for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$sim_pid" 2>/dev/null || true
  fi
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The simulator picks free ports and says which on its first line.
"$build/orvo-simulator" >"$work/simulator.out" 2>"$work/simulator.err" &
sim_pid=$!
port=""
control=""
for _ in $(seq 100); do
  line=$(grep -m1 '^ORVO_SIMULATOR ' "$work/simulator.out" 2>/dev/null || true)
  if [ -n "$line" ]; then
    port=$(sed -n 's/.* port=\([0-9]*\).*/\1/p' <<<"$line")
    control=$(sed -n 's/.* control=\([0-9]*\).*/\1/p' <<<"$line")
    break
  fi
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ] || [ -z "$control" ]; then
  echo "demo: the simulator did not start:" >&2
  cat "$work/simulator.err" >&2
  exit 1
fi
echo "== simulator on 127.0.0.1:$port (control 127.0.0.1:$control) =="

# Load model 1 reads its offer parameters beside the host's executable.
mkdir -p "$build/StartOfferBat"
cp tools/host/TransParam.xml "$build/StartOfferBat/TransParam.xml"

# A throwaway password for the simulator, so none is written anywhere; the
# demo checks below that the host never showed it.
ORVO_OP_PASSWORD="demo$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
export ORVO_OP_PASSWORD

run_limit=${ORVO_DEMO_RUN_LIMIT:-120}
runs=("load model 0|--load-model 0" "load model 1|--load-model 1" "load model 0 with --drop|--load-model 0 --drop")
failed=0
summaries=()
for i in "${!runs[@]}"; do
  title=${runs[$i]%%|*}
  # shellcheck disable=SC2206
  extra=(${runs[$i]#*|})
  log="$work/run$((i + 1)).log"
  echo
  echo "== run $((i + 1)) of ${#runs[@]}: $title =="
  set +e
  # A run takes about a second; a hung one is stopped and reported.
  timeout --kill-after=5 "$run_limit" "$build/orvo-host" --plugin "$build/libOrvoAccess.so" --channel tools/host/channel.ini \
    --servers "127.0.0.1:$port" --control "127.0.0.1:$control" "${extra[@]}" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  note="exit $rc"
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    note="stopped after $run_limit s"
  fi
  if grep -qF "$ORVO_OP_PASSWORD" "$log"; then
    echo "demo: run $((i + 1)) showed the operator password" >&2
    note="$note, and the password was shown"
    rc=1
  fi
  [ "$rc" -eq 0 ] || failed=$((failed + 1))
  # The closing line of the host's summary, and the steps that failed.
  total=$(grep -m1 -E '^== [0-9]+ of [0-9]+ steps done' "$log" | sed 's/^== //; s/ ==$//' || true)
  if [ -z "$total" ]; then
    total="orvo-host ended before its summary"
    [ "$note" = "exit $rc" ] || total="orvo-host did not end"
  fi
  summaries+=("run $((i + 1)), $title: $total ($note)")
  while IFS= read -r step; do
    summaries+=("    $step")
  done < <(sed -n '/^== summary: /,/^== [0-9]* of [0-9]* steps done/p' "$log" | grep '^  FAILED' || true)
done

if ! kill -0 "$sim_pid" 2>/dev/null; then
  echo "demo: the simulator ended during the runs:" >&2
  cat "$work/simulator.err" >&2
  failed=$((failed + 1))
fi

echo
echo "================ demo summary ================"
for s in "${summaries[@]}"; do
  echo "$s"
done
echo
if [ "$failed" -eq 0 ]; then
  echo "demo: every step of all ${#runs[@]} runs done"
  exit 0
fi
echo "demo: FAILED ($failed of ${#runs[@]} runs did not end with every step done; the run logs above say why)"
exit 1
