#!/usr/bin/env bash
# The package as a host meets it. One step per call:
#
#   package_test.sh install   BUILD PREFIX         install every component, then the plug-in's alone
#   package_test.sh layout    PREFIX READELF       the installed files, their links and RUNPATHs
#   package_test.sh consumer  PREFIX WORK CXX SAN GEN  build and run a host's project with find_package
#   package_test.sh no-sdk    PREFIX WORK          the package without the stand-in SDK
#   package_test.sh host      PREFIX               the installed example host with its defaults
#   package_test.sh runpath   BUILD PROBE READELF  the built plug-in finds the SDK beside itself only
#
# PREFIX-plugin is where "install" puts the plug-in's component alone.
set -euo pipefail

fail() {
  echo "package: $*" >&2
  exit 1
}

# The RUNPATH of FILE, or "none"; any RPATH (the older tag) is a failure.
runpath_of() {
  local readelf=$1 file=$2 dyn
  dyn=$("$readelf" -d "$file") || fail "$readelf cannot read $file"
  if grep -q '(RPATH)' <<<"$dyn"; then fail "$file has an RPATH: $(grep '(RPATH)' <<<"$dyn")"; fi
  local rp
  rp=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dyn")
  echo "${rp:-none}"
}

expect_runpath() {
  local readelf=$1 file=$2 want=$3 got
  got=$(runpath_of "$readelf" "$file")
  [ "$got" = "$want" ] || fail "$file: RUNPATH '$got', expected '$want'"
  echo "$file: RUNPATH $got"
}

step_install() {
  local build=$1 prefix=$2
  rm -rf "$prefix" "$prefix-plugin"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  cmake --install "$build" --prefix "$prefix-plugin" --component plugin >/dev/null
  echo "installed into $prefix and (plug-in alone) $prefix-plugin"
}

step_layout() {
  local prefix=$1 readelf=$2
  local want got
  want=$(cat <<'LIST'
bin/StartOfferBat/TransParam.xml
bin/channel.ini
bin/libOrvoAccess.so
bin/libr7sdk.so
bin/orvo-host
bin/orvo-simulator
include/AccessManagerInterface.h
include/ConfigInterface.h
include/HostInterface.h
include/PublishedRecords.h
include/r7sdk.h
lib/cmake/OrvoAccess/OrvoAccessConfig.cmake
lib/cmake/OrvoAccess/OrvoAccessConfigVersion.cmake
lib/cmake/OrvoAccess/OrvoAccessR7sdkTargets-CONFIG.cmake
lib/cmake/OrvoAccess/OrvoAccessR7sdkTargets.cmake
lib/cmake/OrvoAccess/OrvoAccessTargets.cmake
lib/libOrvoAccess.so
lib/libr7sdk.so
share/OrvoAccess/simulator/default.json
LIST
)
  # The per-configuration file is named after the build type.
  got=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
        sed 's|OrvoAccessR7sdkTargets-[a-z]*\.cmake$|OrvoAccessR7sdkTargets-CONFIG.cmake|' | LC_ALL=C sort)
  want=$(LC_ALL=C sort <<<"$want")
  [ "$got" = "$want" ] || fail "the installed files differ from the layout:
$(diff <(echo "$want") <(echo "$got") || true)"

  # The host's defaults reach the libraries through links beside it.
  for lib in libOrvoAccess.so libr7sdk.so; do
    [ -L "$prefix/bin/$lib" ] && [ "$(readlink "$prefix/bin/$lib")" = "../lib/$lib" ] ||
      fail "bin/$lib is not a link to ../lib/$lib"
  done

  expect_runpath "$readelf" "$prefix/lib/libOrvoAccess.so" '$ORIGIN'
  expect_runpath "$readelf" "$prefix/lib/libr7sdk.so" none
  expect_runpath "$readelf" "$prefix/bin/orvo-host" '$ORIGIN/../lib'
  expect_runpath "$readelf" "$prefix/bin/orvo-simulator" '$ORIGIN/../lib'
  # Without the loader's path, the tools find what they need in the prefix.
  if env -u LD_LIBRARY_PATH ldd "$prefix/bin/orvo-simulator" | grep -q 'not found'; then
    fail "the installed simulator misses a library: $(ldd "$prefix/bin/orvo-simulator" | grep 'not found')"
  fi
  env -u LD_LIBRARY_PATH ldd "$prefix/bin/orvo-simulator" | grep -q "=> $prefix/bin/../lib/libr7sdk.so " ||
    fail "the installed simulator does not take the installed SDK: $(ldd "$prefix/bin/orvo-simulator" | grep r7sdk)"

  # The plug-in's component alone: no stand-in SDK, no tools.
  got=$(cd "$prefix-plugin" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  want=$(grep -v -e '^bin/' -e '^share/' -e 'r7sdk\.so$' -e 'R7sdkTargets' <<<"$want")
  [ "$got" = "$want" ] || fail "the plug-in's component differs:
$(diff <(echo "$want") <(echo "$got") || true)"
  echo "layout as expected"
}

step_consumer() {
  local prefix=$1 work=$2 cxx=$3 san=$4 gen=$5
  local here flags=()
  here=$(cd "$(dirname "$0")" && pwd)
  # A sanitized SDK needs its runtime first in the process, so the host's
  # program is built the same way.
  if [ -n "$san" ]; then
    flags=("-DCMAKE_CXX_FLAGS=-fsanitize=$san -fno-omit-frame-pointer" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$san")
  fi
  rm -rf "$work"
  cmake -S "$here/consumer" -B "$work" -G "$gen" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
    "${flags[@]}" >"$work.log" 2>&1 || { cat "$work.log"; fail "the consumer does not configure"; }
  cmake --build "$work" >>"$work.log" 2>&1 || { cat "$work.log"; fail "the consumer does not build"; }
  env -u LD_LIBRARY_PATH "$work/orvo_consumer"
}

step_no_sdk() {
  local prefix=$1 work=$2 here
  here=$(cd "$(dirname "$0")" && pwd)
  rm -rf "$work"
  cmake -S "$here/without_sdk" -B "$work" -DCMAKE_PREFIX_PATH="$prefix-plugin"
}

step_host() {
  local prefix=$1 port="" control=""
  # Globals: the exit trap reads them after this function has returned.
  out=$(mktemp -d "${TMPDIR:-/tmp}/orvo-package.XXXXXX")
  "$prefix/bin/orvo-simulator" --data "$prefix/share/OrvoAccess/simulator/default.json" >"$out/sim.out" 2>"$out/sim.err" &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$out"' EXIT
  for _ in $(seq 100); do
    if grep -q '^ORVO_SIMULATOR ' "$out/sim.out"; then
      port=$(sed -n 's/.* port=\([0-9]*\).*/\1/p' "$out/sim.out")
      control=$(sed -n 's/.* control=\([0-9]*\).*/\1/p' "$out/sim.out")
      break
    fi
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$out/sim.err" >&2; fail "the installed simulator did not start"; }
  # Plug-in and channel file by default, beside the host; load model 1 reads
  # StartOfferBat/TransParam.xml there too. From another working directory,
  # so nothing is found by accident.
  local rc=0
  (cd "$out" && ORVO_OP_PASSWORD=package timeout 60 "$prefix/bin/orvo-host" --servers "127.0.0.1:$port" \
     --control "127.0.0.1:$control" --load-model 1) >"$out/host.log" 2>&1 || rc=$?
  local total
  total=$(grep -m1 -E '^== [0-9]+ of [0-9]+ steps done' "$out/host.log" || true)
  if [ "$rc" -ne 0 ] || ! grep -q 'all done' <<<"$total"; then
    cat "$out/host.log"
    fail "the installed host ended with $rc: ${total:-no summary}"
  fi
  grep -q '本地文件' "$out/host.log" || { cat "$out/host.log"; fail "the offer parameters did not come from the installed TransParam.xml"; }
  echo "installed host: $total"
}

step_runpath() {
  local build=$1 probe=$2 readelf=$3 out
  expect_runpath "$readelf" "$build/libOrvoAccess.so" '$ORIGIN'
  expect_runpath "$readelf" "$build/libr7sdk.so" none
  # A global: the exit trap reads it after this function has returned.
  dir=$(mktemp -d "${TMPDIR:-/tmp}/orvo-runpath.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
  mkdir "$dir/alone" "$dir/beside" "$dir/sdk"
  cp "$build/libOrvoAccess.so" "$dir/alone/"
  cp "$build/libOrvoAccess.so" "$build/libr7sdk.so" "$dir/beside/"
  cp "$build/libr7sdk.so" "$dir/sdk/"

  # Alone, it finds no SDK: not the build's.
  if out=$(env -u LD_LIBRARY_PATH "$probe" "$dir/alone/libOrvoAccess.so"); then
    fail "a plug-in copied alone loaded: $out"
  fi
  grep -q '^dlopen: libr7sdk.so: cannot open shared object file' <<<"$out" || fail "unexpected reason: $out"
  echo "alone: $out"

  # Beside it, or on the loader's path: that SDK and no other.
  local where plugin env_path
  for where in beside path; do
    if [ "$where" = beside ]; then plugin=$dir/beside/libOrvoAccess.so; env_path=""; want=$dir/beside/libr7sdk.so
    else plugin=$dir/alone/libOrvoAccess.so; env_path=$dir/sdk; want=$dir/sdk/libr7sdk.so; fi
    out=$(env LD_LIBRARY_PATH="$env_path" "$probe" "$plugin") || fail "$where: $out"
    grep -qx "version=V[0-9.]*" <<<"$out" || fail "$where: no version in: $out"
    grep -qx "sdk=$want" <<<"$out" || fail "$where: the SDK loaded is not $want: $out"
    echo "$where: $(tr '\n' ' ' <<<"$out")"
  done
}

step=${1:?usage: package_test.sh STEP ARGS...}
shift
case "$step" in
  install) step_install "$@" ;;
  layout) step_layout "$@" ;;
  consumer) step_consumer "$@" ;;
  no-sdk) step_no_sdk "$@" ;;
  host) step_host "$@" ;;
  runpath) step_runpath "$@" ;;
  *) fail "unknown step $step" ;;
esac
