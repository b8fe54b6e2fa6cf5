#!/usr/bin/env bash
# Times ZARLO's default run against bench/minimal.c (the same read of
# FILECFG.PRO and the same writes of list and echo) on a generated
# 200,000-area file, and compares ZARLO's peak memory on 200,000 and on
# 2,000 areas. Standard output of both goes to a file.
#
# Usage: bench/compare.sh [BUILD_DIR]   (default: build-bench, built here)
# RUNS=N sets the number of timed runs per program (default 7; the fastest counts).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-7}

cmake -S . -B "$build" -DZARLO_BENCH=ON -DZARLO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zarlo zarlo_minimal zarlo_make_areas >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zarlo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
zarlo=$(cd "$build" && pwd)/zarlo
minimal=$(cd "$build" && pwd)/bench/zarlo_minimal

# One drive C: per size holding C:\PB\FILECFG.PRO; the lists go to the root.
for areas in 200000 2000; do
  mkdir -p "$work/c$areas/PB" "$work/root$areas"
  "$build/bench/zarlo_make_areas" "$work/c$areas/PB/FILECFG.PRO" "$areas"
done

# Both programs start the same way: a subshell in the list's directory that
# execs env with a clean environment. PREFIX may hold a measuring command.
run_zarlo() {  # AREAS [PREFIX...]
  local areas=$1; shift
  (cd "$work/root$areas" &&
   exec "$@" env -i PB='C:\PB' ZARLO_DRIVE_C="$work/c$areas" ZARLO_ROOT="$work/root$areas" \
     "$zarlo" >"$work/zarlo-out$areas" </dev/null)
}
run_minimal() {  # AREAS [PREFIX...]
  local areas=$1; shift
  (cd "$work/root$areas" &&
   exec "$@" env -i "$minimal" "$work/c$areas/PB/FILECFG.PRO" "$work/minimal$areas.lst" \
     >"$work/minimal-out$areas" </dev/null)
}

# Wall time of the fastest of $runs runs, in seconds.
fastest() {  # FUNCTION AREAS
  local best="" t0 t1 elapsed
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N); "$1" "$2"; t1=$(date +%s%N)
    elapsed=$((t1 - t0))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

# Peak resident set of the program itself (env execs it in place).
peak_kb() {  # FUNCTION AREAS
  if [ -x /usr/bin/time ]; then
    "$1" "$2" /usr/bin/time -f %M -o "$work/time.log"
    tail -n 1 "$work/time.log"
  else
    echo "n/a"
  fi
}

run_zarlo 200000; run_minimal 200000   # warm the page cache
cmp -s "$work/root200000/REQUEST.LST" "$work/minimal200000.lst" ||
  { echo "compare.sh: the two lists differ" >&2; exit 1; }
head -c "$(stat -c %s "$work/minimal-out200000")" "$work/zarlo-out200000" |
  cmp -s - "$work/minimal-out200000" ||
  { echo "compare.sh: the two echoes differ" >&2; exit 1; }

t_zarlo=$(fastest run_zarlo 200000)
t_minimal=$(fastest run_minimal 200000)
ratio=$(awk -v a="$t_zarlo" -v b="$t_minimal" 'BEGIN { printf "%.2f", a / b }')
rss_big=$(peak_kb run_zarlo 200000)
rss_small=$(peak_kb run_zarlo 2000)
rss_min_big=$(peak_kb run_minimal 200000)
rss_min_small=$(peak_kb run_minimal 2000)

lines=$(wc -l <"$work/minimal200000.lst")
echo "areas: 200000 ($(stat -c %s "$work/c200000/PB/FILECFG.PRO") bytes), listed: $lines; fastest of $runs runs"
printf '%-22s %12s %18s %18s\n' program "time (s)" "peak RSS 200,000" "peak RSS 2,000"
printf '%-22s %12s %15s KB %15s KB\n' "zarlo (default run)" "$t_zarlo" "$rss_big" "$rss_small"
printf '%-22s %12s %15s KB %15s KB\n' "minimal.c" "$t_minimal" "$rss_min_big" "$rss_min_small"
echo "ratio zarlo / minimal: $ratio (required: <= 1.5)"

status=0
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "FAIL: ratio above 1.5"; status=1; }
if [ "$rss_big" != "n/a" ] && [ "$rss_big" -gt $((rss_small + 256)) ]; then
  echo "FAIL: peak memory grows with the number of areas"; status=1
fi
exit $status
