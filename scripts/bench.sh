#!/usr/bin/env bash
# Builds in release mode with the benchmarks, runs every benchmark in bench/
# and prints one table: each figure, the anchor it is measured against in the
# same run, and their ratio (figure / anchor; below 1 is faster).
#
# Pairing: a benchmark names its anchors in its label, "anchor:NAME" or
# "anchor:NAME1,NAME2" (one row per anchor), and is compared with each with
# the figure's own arguments when NAME gives none. A benchmark that names no
# anchor stands alone; one that is only an anchor shows in the anchor column.
# With --benchmark_repetitions=N the table shows each benchmark's median.
# What is compared: the p50/p99/p99.9 counters (in ns) when the figure has
# them, per item when both count items, else the time. A benchmark that
# reports its run's peak RSS ("peak_rss_mib", with "rss_growth_mib" above
# the RSS at the run's start) shows it beside its value, "peak (+growth)".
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
def rate(per_s):
    for unit, f in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if per_s >= f:
            return f"{per_s / f:.3g}{unit}/s"
    return f"{per_s:.3g}/s"

percentiles = (("p50", "p50_ns"), ("p99", "p99_ns"), ("p99.9", "p99.9_ns"))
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
    ok = {r["name"]: r for r in runs if not r.get("error_occurred")}
    def base(n): return n.split("/")[0]
    def args(n): return n[len(base(n)):]
    def anchors_of(r):
        label = r.get("label", "")
        if not label.startswith("anchor:"):
            return []
        return [a for a in label[len("anchor:"):].split()[0].split(",") if a]
    named = {a for r in runs for a in anchors_of(r)}
    # (metric, value in ns) pairs of one run: percentiles, per item, or time.
    def metrics(r, per_item):
        if r is None:
            return {}
        if all(c in r for _, c in percentiles):
            return {m: r[c] for m, c in percentiles}
        if per_item and r.get("items_per_second"):
            return {"per item": 1e9 / r["items_per_second"]}
        return {"": r["real_time"] * scale[r["time_unit"]]}
    def rss(r):
        if r is None or "peak_rss_mib" not in r:
            return "-"
        text = f"{r['peak_rss_mib']:.1f} MiB"
        if "rss_growth_mib" in r:
            text += f" (+{r['rss_growth_mib']:.1f})"
        return text
    def show(r, m, v):
        if m == "per item" and r is not None:
            return f"{fmt(v)} ({rate(r['items_per_second'])})"
        return fmt(v)
    for r in runs:
        n = r["name"]
        anchors = anchors_of(r)
        if not anchors and (base(n) in named or n in named):
            continue
        mine = ok.get(n)
        for anchor in anchors or [None]:
            if anchor and "/" not in anchor and anchor + args(n) in ok:
                anchor += args(n)
            other = ok.get(anchor) if anchor else None
            both_items = bool(mine and other and mine.get("items_per_second") and other.get("items_per_second"))
            if mine is None:
                rows.append((fn[:-5], n, "failed: " + r.get("error_message", ""), "-", anchor or "-", "-", "-", "-"))
                continue
            theirs = metrics(other, both_items)
            for m, v in metrics(mine, both_items if anchor else bool(mine.get("items_per_second"))).items():
                a = theirs.get(m)
                rows.append((fn[:-5], f"{n} {m}".strip(), show(mine, m, v), rss(mine),
                             (anchor or "-") if anchor is None or other is not None else anchor + " (missing)",
                             show(other, m, a) if a else "-", rss(other), f"{v / a:.2f}" if a else "-"))

head = ("binary", "figure", "value", "peak RSS", "anchor", "anchor value", "anchor peak RSS", "ratio")
w = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
line = lambda x: "| " + " | ".join(str(v).ljust(w[i]) for i, v in enumerate(x)) + " |"
print()
print(line(head))
print("|" + "|".join("-" * (k + 2) for k in w) + "|")
for r in rows:
    print(line(r))
PY
