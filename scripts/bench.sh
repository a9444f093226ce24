#!/usr/bin/env bash
# Builds in release mode with the benchmarks, runs every benchmark in bench/
# and prints one table: each figure, the anchor it is measured against in the
# same run, and their ratio (figure / anchor; below 1 is faster).
#
# Pairing: a benchmark whose label is "anchor:NAME" is compared with NAME
# (with the figure's own arguments when NAME gives none). Without a label,
# a benchmark is compared with a benchmark of the same binary whose name
# holds "Anchor", "Bare" or "Baseline", the one with the same arguments first.
# With --benchmark_repetitions=N the table shows each benchmark's median.
# Two benchmarks that both count items are compared per item.
# Usage: scripts/bench.sh [extra benchmark flags ...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh libspdlog-dev python3
dir=build/bench
cmake -S . -B "${dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_BENCH=ON -DORVO_BUILD_TESTS=OFF \
  -DORVO_SANITIZE= >/dev/null
cmake --build "${dir}" -j "$(nproc)"

shopt -s nullglob
# The benchmarks of the sources in bench/, not whatever else lies in the folder.
benches=()
for src in bench/*_bench.cpp; do
  b="${dir}/bench/$(basename "${src}" .cpp)"
  [ -x "$b" ] && benches+=("$b")
done
[ ${#benches[@]} -gt 0 ] || { echo "no benchmarks"; exit 1; }
out="${dir}/results"
rm -rf "${out}"
mkdir -p "${out}"
for b in "${benches[@]}"; do
  name=$(basename "$b")
  echo "=== ${name} ==="
  "$b" --benchmark_out="${out}/${name}.json" --benchmark_out_format=json "$@"
done

python3 - "${out}" <<'PY'
import json, os, sys

scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
def fmt(ns):
    for unit, f in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= f:
            return f"{ns / f:.3g} {unit}"
    return f"{ns:.3g} ns"

rows = []
for fn in sorted(os.listdir(sys.argv[1])):
    path = os.path.join(sys.argv[1], fn)
    # A binary whose benchmarks a filter left out writes nothing.
    if os.path.getsize(path) == 0:
        continue
    with open(path) as f:
        data = json.load(f)
    # With repetitions, the median of each benchmark; otherwise its one run.
    medians = [r for r in data["benchmarks"] if r.get("aggregate_name") == "median"]
    if medians:
        for r in medians:
            r["name"] = r.get("run_name", r["name"])
        runs = medians
    else:
        runs = [r for r in data["benchmarks"] if r.get("run_type", "iteration") == "iteration"]
    times = {r["name"]: r["real_time"] * scale[r["time_unit"]] for r in runs if not r.get("error_occurred")}
    # A benchmark that counts items is compared per item.
    per_item = {r["name"]: 1e9 / r["items_per_second"] for r in runs
                if r.get("items_per_second") and not r.get("error_occurred")}
    def base(n): return n.split("/")[0]
    def args(n): return n[len(base(n)):]
    anchors = [n for n in times if any(k in base(n) for k in ("Anchor", "Bare", "Baseline"))]
    named = {r.get("label", "")[len("anchor:"):].split()[0] for r in runs if r.get("label", "").startswith("anchor:")}
    for r in runs:
        n, label = r["name"], r.get("label", "")
        anchor = None
        if label.startswith("anchor:"):
            anchor = label[len("anchor:"):].split()[0]
            if "/" not in anchor and anchor + args(n) in times:
                anchor += args(n)
        elif n not in anchors and base(n) not in named and anchors:
            same = [a for a in anchors if args(a) == args(n)]
            anchor = (same or anchors)[0]
        if n in anchors or base(n) in named:
            continue
        a = times.get(anchor) if anchor else None
        t = times.get(n)
        if anchor in per_item and n in per_item:
            a, t = per_item[anchor], per_item[n]
            n += " (per item)"
        rows.append((fn[:-5], n, fmt(t) if t else "failed: " + r.get("error_message", ""), anchor or "-",
                     fmt(a) if a else "-", f"{t / a:.2f}" if a and t else "-"))

head = ("binary", "figure", "time", "anchor", "anchor time", "ratio")
w = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
line = lambda x: "| " + " | ".join(str(v).ljust(w[i]) for i, v in enumerate(x)) + " |"
print()
print(line(head))
print("|" + "|".join("-" * (k + 2) for k in w) + "|")
for r in rows:
    print(line(r))
PY
