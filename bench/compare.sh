#!/usr/bin/env bash
# Times ZARLO's default run against bench/floor.c (the same read of FILECFG.PRO
# and the same list and echo, in plain C, as fast as we could make it) on a
# generated 200,000-area file, pair by pair, and compares peak memory on
# 200,000 and 2,000 areas and, when valgrind is installed, instructions per
# record and at start-up.
#
# Usage: bench/compare.sh [BUILD_DIR]   (default: build-bench, built here in Release)
# PAIRS=N  timed pairs (default 15); MAX_RATIO=R  the ratio that fails (default 1.2)
# SHOW=1   print every pair
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
pairs=${PAIRS:-15}
max_ratio=${MAX_RATIO:-1.2}

cmake -S . -B "$build" -DZARLO_BENCH=ON -DZARLO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target zarlo zarlo_floor zarlo_make_areas zarlo_pairs >/dev/null
bin=$(cd "$build" && pwd)
zarlo=$bin/zarlo floor=$bin/bench/zarlo_floor pairs_tool=$bin/bench/zarlo_pairs

work=$(mktemp -d "${TMPDIR:-/tmp}/zarlo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Drive C: holds C:\PB<n>\FILECFG.PRO for each size; the lists go to the root,
# which is also the current directory (request.bak lands there).
mkdir -p "$work/c" "$work/root" "$work/floor"
for areas in 200000 20000 2000; do
  mkdir -p "$work/c/PB$areas"
  "$bin/bench/zarlo_make_areas" "$work/c/PB$areas/FILECFG.PRO" "$areas"
done
cfg() { printf '%s/c/PB%s/FILECFG.PRO' "$work" "$1"; }
export ZARLO_DRIVE_C=$work/c ZARLO_ROOT=$work/root
unset PROBOARD JFREQ
cd "$work/root"

# Same output first: a fast wrong program is not worth timing.
PB='C:\PB200000' setsid "$zarlo" >"$work/zarlo.out" </dev/null
"$floor" "$(cfg 200000)" "$work/floor/REQUEST.LST" >"$work/floor.out"
cmp -s REQUEST.LST "$work/floor/REQUEST.LST" || { echo "compare.sh: the two lists differ" >&2; exit 1; }
head -c "$(stat -c %s "$work/floor.out")" "$work/zarlo.out" | cmp -s - "$work/floor.out" ||
  { echo "compare.sh: the two echoes differ" >&2; exit 1; }
lines=$(wc -l <REQUEST.LST)

show=(); [ "${SHOW:-0}" = 1 ] && show=(--show)
timing=$(PB='C:\PB200000' "$pairs_tool" --pairs "$pairs" --settle "$work/root" --settle "$work/floor" \
  "${show[@]}" -- "$zarlo" -- "$floor" "$(cfg 200000)" "$work/floor/REQUEST.LST")
[ ${#show[@]} -eq 0 ] || printf '%s\n' "$timing" | sed '$d'
summary=$(printf '%s\n' "$timing" | tail -n 1)
ratio=$(printf '%s\n' "$summary" | sed -n 's/.*A\/B median x\([0-9.]*\).*/\1/p')

# Peak resident set, the highest of three runs.
peak_kb() {  # AREAS PROGRAM [ARGS...]
  local areas=$1 best=0 kb; shift
  [ -x /usr/bin/time ] || { echo n/a; return; }
  for _ in 1 2 3; do
    PB="C:\\PB$areas" /usr/bin/time -f %M -o "$work/time.log" setsid "$@" >/dev/null </dev/null
    kb=$(tail -n 1 "$work/time.log")
    [ "$kb" -gt "$best" ] && best=$kb
  done
  echo "$best"
}
rss_big=$(peak_kb 200000 "$zarlo"); rss_small=$(peak_kb 2000 "$zarlo")
rss_floor_big=$(peak_kb 200000 "$floor" "$(cfg 200000)" "$work/floor/REQUEST.LST")
rss_floor_small=$(peak_kb 2000 "$floor" "$(cfg 2000)" "$work/floor/REQUEST.LST")

# Instructions: per record from 2,000 and 20,000 areas (start-up cancels out),
# start-up as what remains of the 2,000-area run.
instr() {  # AREAS PROGRAM [ARGS...]
  local areas=$1; shift
  PB="C:\\PB$areas" setsid valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work/cg.log" "$@" >/dev/null 2>&1 </dev/null
  awk '/Collected :/ {print $NF}' "$work/cg.log"
}
per_record() {  # INSTR-2000 INSTR-20000: prints "per-record start-up"
  awk -v a="$1" -v b="$2" 'BEGIN { p = (b - a) / 18000; printf "%.1f %d\n", p, a - 2000 * p }'
}
if command -v valgrind >/dev/null; then
  read -r ir_zarlo su_zarlo <<<"$(per_record "$(instr 2000 "$zarlo")" "$(instr 20000 "$zarlo")")"
  read -r ir_floor su_floor <<<"$(per_record \
    "$(instr 2000 "$floor" "$(cfg 2000)" "$work/floor/REQUEST.LST")" \
    "$(instr 20000 "$floor" "$(cfg 20000)" "$work/floor/REQUEST.LST")")"
else
  ir_zarlo=n/a su_zarlo=n/a ir_floor=n/a su_floor=n/a
fi

echo "200,000 areas ($(stat -c %s "$(cfg 200000)") bytes), $lines listed; $pairs pairs after a warm-up"
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %14s %16s %16s %14s %16s\n' program "wall ms" "peak RSS 2,000" "peak RSS 200,000" \
  "instr/record" "start-up instr"
wall_zarlo=$(printf '%s\n' "$summary" | sed -n 's/median A \([0-9.]*\) ms.*/\1/p')
wall_floor=$(printf '%s\n' "$summary" | sed -n 's/.*median B \([0-9.]*\) ms.*/\1/p')
printf '%-20s %14s %13s KB %13s KB %14s %16s\n' "zarlo (default run)" "$wall_zarlo" "$rss_small" \
  "$rss_big" "$ir_zarlo" "$su_zarlo"
printf '%-20s %14s %13s KB %13s KB %14s %16s\n' "floor.c" "$wall_floor" "$rss_floor_small" \
  "$rss_floor_big" "$ir_floor" "$su_floor"
echo "zarlo / floor per pair: $summary"

status=0
awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r <= m) }' ||
  { echo "FAIL: median ratio x$ratio above x$max_ratio"; status=1; }
if [ "$rss_big" != n/a ] && [ "$rss_big" -gt $((rss_small * 12 / 10 + 512)) ]; then
  echo "FAIL: peak memory grows with the number of areas"; status=1
fi
exit $status
