#!/usr/bin/env bash
# The package as a host meets it. One step per call:
#
#   package_test.sh install    BUILD PREFIX         install every component, then each alone
#   package_test.sh layout     PREFIX READELF       the installed files, their links and RUNPATHs
#   package_test.sh consumer   PREFIX WORK CXX SAN GEN  build and run a host's project with find_package
#   package_test.sh components PREFIX WORK          find_package with each set of components, each prefix
#   package_test.sh host       PREFIX               the installed example host with its defaults
#   package_test.sh tools      PREFIX               the tools' component alone, from a moved prefix
#   package_test.sh runpath    BUILD PROBE READELF  the built plug-in finds the SDK beside itself only
#   package_test.sh reload     BUILD PROBE          loading and unloading the plug-in leaves no heap behind
#
# "install" puts each component alone into PREFIX-plugin, PREFIX-r7sdk and
# PREFIX-tools.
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

COMPONENTS="plugin r7sdk tools"

step_install() {
  local build=$1 prefix=$2 component link
  rm -rf "$prefix" "$prefix".manifest
  cmake --install "$build" --prefix "$prefix" >/dev/null
  # What an uninstall removes: the links beside the host too.
  for link in libOrvoAccess.so libr7sdk.so; do
    grep -qx "$prefix/bin/$link" "$build/install_manifest.txt" ||
      fail "install_manifest.txt lacks bin/$link: $(grep /bin/ "$build/install_manifest.txt" | tr '\n' ' ')"
  done
  for component in $COMPONENTS; do
    rm -rf "$prefix-$component"
    cmake --install "$build" --prefix "$prefix-$component" --component "$component" >/dev/null
  done
  echo "installed into $prefix and, one component each, $prefix-{${COMPONENTS// /,}}"
}

# The files and links under a prefix, one a line, the per-configuration
# files under one name whatever the build type.
installed_files() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' |
     sed 's|Targets-[a-z]*\.cmake$|Targets-CONFIG.cmake|' | LC_ALL=C sort)
}

# What each component installs alone.
component_files() {
  case "$1" in
    plugin) cat <<'LIST' ;;
include/OrvoAccess/AccessManagerInterface.h
include/OrvoAccess/ConfigInterface.h
include/OrvoAccess/HostInterface.h
include/OrvoAccess/PublishedRecords.h
lib/cmake/OrvoAccess/OrvoAccessConfig.cmake
lib/cmake/OrvoAccess/OrvoAccessConfigVersion.cmake
lib/cmake/OrvoAccess/OrvoAccessTargets.cmake
lib/libOrvoAccess.so
LIST
    r7sdk) cat <<'LIST' ;;
include/OrvoAccess/r7sdk.h
lib/cmake/OrvoAccess/OrvoAccessConfig.cmake
lib/cmake/OrvoAccess/OrvoAccessConfigVersion.cmake
lib/cmake/OrvoAccess/OrvoAccessR7sdkTargets-CONFIG.cmake
lib/cmake/OrvoAccess/OrvoAccessR7sdkTargets.cmake
lib/libr7sdk.so
LIST
    tools) cat <<'LIST' ;;
bin/StartOfferBat/TransParam.xml
bin/channel.ini
bin/libOrvoAccess.so
bin/libr7sdk.so
bin/orvo-host
bin/orvo-simulator
lib/cmake/OrvoAccess/OrvoAccessConfig.cmake
lib/cmake/OrvoAccess/OrvoAccessConfigVersion.cmake
lib/cmake/OrvoAccess/OrvoAccessToolsTargets-CONFIG.cmake
lib/cmake/OrvoAccess/OrvoAccessToolsTargets.cmake
lib/libOrvoAccess.so
lib/libr7sdk.so
share/OrvoAccess/simulator/default.json
LIST
  esac
}

expect_files() {
  local dir=$1 want=$2 what=$3 got
  got=$(installed_files "$dir")
  want=$(LC_ALL=C sort -u <<<"$want")
  [ "$got" = "$want" ] || fail "$what differs from the layout (< expected, > installed):
$(diff <(echo "$want") <(echo "$got") || true)"
}

# The host's defaults reach the libraries through links beside it.
expect_bin_links() {
  local prefix=$1 lib
  for lib in libOrvoAccess.so libr7sdk.so; do
    [ -L "$prefix/bin/$lib" ] && [ "$(readlink "$prefix/bin/$lib")" = "../lib/$lib" ] ||
      fail "$prefix/bin/$lib is not a link to ../lib/$lib"
    [ -e "$prefix/bin/$lib" ] || fail "$prefix/bin/$lib dangles"
  done
}

# Without the loader's path, the simulator finds the installed SDK.
expect_simulator_links() {
  local prefix=$1 deps
  deps=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/orvo-simulator")
  if grep -q 'not found' <<<"$deps"; then
    fail "the simulator in $prefix misses a library: $(grep 'not found' <<<"$deps")"
  fi
  grep -q "=> $prefix/bin/../lib/libr7sdk.so " <<<"$deps" ||
    fail "the simulator in $prefix does not take the installed SDK: $(grep r7sdk <<<"$deps")"
}

step_layout() {
  local prefix=$1 readelf=$2 component all=""
  for component in $COMPONENTS; do
    all+=$(component_files "$component")$'\n'
    expect_files "$prefix-$component" "$(component_files "$component")" "the $component component alone"
  done
  # Together they are the whole install, and nothing else is.
  expect_files "$prefix" "${all%$'\n'}" "the whole install"

  expect_bin_links "$prefix"
  expect_bin_links "$prefix-tools"
  expect_runpath "$readelf" "$prefix/lib/libOrvoAccess.so" '$ORIGIN'
  expect_runpath "$readelf" "$prefix/lib/libr7sdk.so" none
  expect_runpath "$readelf" "$prefix/bin/orvo-host" '$ORIGIN/../lib'
  expect_runpath "$readelf" "$prefix/bin/orvo-simulator" '$ORIGIN/../lib'
  expect_simulator_links "$prefix"
  expect_simulator_links "$prefix-tools"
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

# Each row: the prefix (its suffix: "" for the whole install, -plugin,
# -r7sdk, -tools), the components asked for ("-" for none), and either the
# targets the package defines or "missing X" / "unknown X" for the message
# that must name X.
COMPONENT_CASES='
|        | -                  | headers plugin r7sdk orvo-host orvo-simulator
|        | plugin r7sdk tools | headers plugin r7sdk orvo-host orvo-simulator
| -plugin | -                 | headers plugin
| -plugin | plugin            | headers plugin
| -plugin | r7sdk             | missing r7sdk
| -plugin | plugin tools      | missing tools
| -r7sdk  | r7sdk             | r7sdk
| -r7sdk  | -                 | missing plugin
| -r7sdk  | plugin r7sdk      | missing plugin
| -tools  | tools             | orvo-host orvo-simulator
| -tools  | plugin            | missing plugin
| -tools  | r7sdk tools       | missing r7sdk
|        | plugin nosuch      | unknown nosuch
'

step_components() {
  local prefix=$1 work=$2 here row suffix want expect dir out rc component
  here=$(cd "$(dirname "$0")" && pwd)
  while IFS='|' read -r _ suffix want expect; do
    suffix=$(xargs <<<"$suffix"); want=$(xargs <<<"$want"); expect=$(xargs <<<"$expect")
    [ -n "$want" ] || continue
    [ "$want" = - ] && want=""
    dir=$prefix$suffix
    row="prefix ${dir##*/}, components '${want:-none}'"
    rm -rf "$work"
    rc=0
    out=$(cmake -S "$here/components" -B "$work" -DCMAKE_PREFIX_PATH="$dir" "-DWANT=${want// /;}" 2>&1) || rc=$?
    case "$expect" in
      missing\ *|unknown\ *)
        component=${expect#* }
        [ "$rc" -ne 0 ] || fail "$row: found, expected $expect"
        if [ "${expect%% *}" = missing ]; then
          grep -qF "$component: not installed in $dir" <<<"$out" &&
            grep -qF "cmake --install <build> --prefix $dir --component $component" <<<"$out" ||
            fail "$row: the message does not name $component and its install command:
$out"
        else
          grep -qF "$component: no such component" <<<"$out" || fail "$row: the message does not name $component:
$out"
        fi
        # Only what is missing is named.
        for other in $COMPONENTS; do
          if [ "$other" != "$component" ] && grep -qF "$other: not installed" <<<"$out"; then
            fail "$row: the message names $other too:
$out"
          fi
        done
        ;;
      *)
        [ "$rc" -eq 0 ] || fail "$row: not found:
$out"
        grep -qx -- "-- targets: $expect" <<<"$out" || fail "$row: expected the targets '$expect', got:
$(grep -- '-- targets:' <<<"$out" || echo "$out")"
        # A host's #include "HostInterface.h" reaches the package's own folder.
        local target
        for target in headers r7sdk; do
          if grep -q -- "-- $target includes:" <<<"$out"; then
            grep -qx -- "-- $target includes: $dir/include/OrvoAccess" <<<"$out" ||
              fail "$row: $(grep -- "-- $target includes:" <<<"$out"), expected $dir/include/OrvoAccess"
          fi
        done
        # A component is reported found exactly when its targets are there.
        for component in $COMPONENTS; do
          local has=no
          case "$component" in
            plugin) [[ " $expect " == *" plugin "* ]] && has=yes ;;
            r7sdk) [[ " $expect " == *" r7sdk "* ]] && has=yes ;;
            tools) [[ " $expect " == *" orvo-host "* ]] && has=yes ;;
          esac
          if [ $has = yes ]; then
            grep -qx -- "-- $component: found" <<<"$out" || fail "$row: $component is not reported found"
          else
            grep -qx -- "-- $component: not found" <<<"$out" || fail "$row: $component is reported found"
          fi
        done
        ;;
    esac
    echo "$row: $expect"
  done <<<"$COMPONENT_CASES"
}

# Starts the simulator BIN with ARGS; sets sim_pid, port and control, and
# the exit trap that ends it. Globals: the trap reads them after the caller
# has returned.
start_simulator() {
  local bin=$1
  shift
  out=$(mktemp -d "${TMPDIR:-/tmp}/orvo-package.XXXXXX")
  "$bin" "$@" >"$out/sim.out" 2>"$out/sim.err" &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$out"' EXIT
  port=""
  control=""
  for _ in $(seq 100); do
    if grep -q '^ORVO_SIMULATOR ' "$out/sim.out"; then
      port=$(sed -n 's/.* port=\([0-9]*\).*/\1/p' "$out/sim.out")
      control=$(sed -n 's/.* control=\([0-9]*\).*/\1/p' "$out/sim.out")
      break
    fi
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$out/sim.err" >&2; fail "$bin did not start"; }
}

# One channel life of the installed host against the running simulator.
run_installed_host() {
  local prefix=$1 rc=0 total
  # Plug-in and channel file by default, beside the host; load model 1 reads
  # StartOfferBat/TransParam.xml there too. From another working directory,
  # so nothing is found by accident.
  (cd "$out" && ORVO_OP_PASSWORD=package timeout 60 "$prefix/bin/orvo-host" --servers "127.0.0.1:$port" \
     --control "127.0.0.1:$control" --load-model 1) >"$out/host.log" 2>&1 || rc=$?
  total=$(grep -m1 -E '^== [0-9]+ of [0-9]+ steps done' "$out/host.log" || true)
  if [ "$rc" -ne 0 ] || ! grep -q 'all done' <<<"$total"; then
    cat "$out/host.log"
    fail "the host in $prefix ended with $rc: ${total:-no summary}"
  fi
  grep -q '本地文件' "$out/host.log" || { cat "$out/host.log"; fail "the offer parameters did not come from the installed TransParam.xml"; }
  echo "host in $prefix: $total"
}

step_host() {
  local prefix=$1
  start_simulator "$prefix/bin/orvo-simulator" --data "$prefix/share/OrvoAccess/simulator/default.json"
  run_installed_host "$prefix"
}

step_tools() {
  local prefix=$1 moved help rc=0 why
  # The tools' component alone, moved after its install: the tools start
  # from what it brought, and the simulator finds its data set from its own
  # folder, not from where it was installed or built.
  moved=$(mktemp -d "${TMPDIR:-/tmp}/orvo-moved.XXXXXX")
  cp -a "$prefix-tools/." "$moved/"
  help=$("$moved/bin/orvo-simulator" --help) || fail "orvo-simulator --help ended with $?"
  grep -q '^usage: orvo-simulator ' <<<"$help" || fail "orvo-simulator --help printed no usage: $help"
  grep -qF "$moved/bin/../share/OrvoAccess/simulator/default.json" <<<"$help" ||
    fail "orvo-simulator --help does not name the moved prefix's data set: $help"
  echo "orvo-simulator --help: usage, exit 0"

  start_simulator "$moved/bin/orvo-simulator"
  local moved_out=$out
  run_installed_host "$moved"
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true

  # Without its data set it says which file it looked for, and reads no other.
  rm -rf "$moved/share"
  why=$(env -u LD_LIBRARY_PATH "$moved/bin/orvo-simulator" 2>&1 >/dev/null) || rc=$?
  rm -rf "$moved" "$moved_out"
  [ "$rc" -eq 2 ] || fail "a simulator without its data set ended with $rc: $why"
  grep -qF "cannot open the data set $moved/bin/../share/OrvoAccess/simulator/default.json" <<<"$why" ||
    fail "a simulator without its data set said: $why"
  echo "without its data set: $why"
}

# The plug-in loaded and unloaded as a host that reloads it does, against
# the simulator; the heap after the first round stays within 100 KB for 50
# more.
step_reload() {
  local build=$1 probe=$2 result first last
  start_simulator "$build/orvo-simulator"
  result=$(env -u LD_LIBRARY_PATH "$probe" --reload 51 "127.0.0.1:$port" "$build/libOrvoAccess.so") ||
    fail "reloading failed: $result"
  grep -qx 'init=0' <<<"$result" || fail "Init did not succeed: $result"
  if grep -qx 'heap=unmeasured' <<<"$result"; then
    echo "51 rounds; the heap is the sanitizer's, not measured"
    return
  fi
  read -r first last < <(sed -n 's/^heap=\([0-9]*\) \([0-9]*\)$/\1 \2/p' <<<"$result")
  [ -n "$first" ] || fail "no heap figures in: $result"
  echo "heap in use after round 1: $first bytes, after round 51: $last bytes"
  [ "$last" -le $((first + 100 * 1024)) ] || fail "50 reloads left $((last - first)) bytes on the heap"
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
  components) step_components "$@" ;;
  host) step_host "$@" ;;
  tools) step_tools "$@" ;;
  reload) step_reload "$@" ;;
  runpath) step_runpath "$@" ;;
  *) fail "unknown step $step" ;;
esac
