#!/usr/bin/env bash
# Runs the Windows build's unit and end-to-end suites under wine, in a fresh
# wine prefix that is thrown away afterwards, then checks its archive.
#
#   tests/windows/wine_suite.sh <windows-build-dir>
#
# The build directory is one configured with cmake/mingw-w64-x86_64.cmake and
# CMAKE_CROSSCOMPILING_EMULATOR=tests/windows/wine-emulator, and built (the
# main build makes one in win64/ when ZARLO_WINDOWS allows; .ci/windows-tests
# makes one by hand).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^project(zarlo VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
jobs=${ZARLO_WINE_JOBS:-4}

# What a run makes outside the build directory, all under names of our own:
# a work directory zarlo-wine-XXXXXX in $TMPDIR (the wine prefix, the test
# drives, the mount point of T:), its other-volume directory in /dev/shm, and
# the prefix's wineserver. ctest ends a suite past its time limit with
# SIGKILL, which no trap sees, so each work directory records its owner
# (process id and start time) and the way to undo it, a guardian in a
# session of its own undoes it once the owner is gone, and every run first
# undoes what owners that are gone left behind.
tmp=${TMPDIR:-/tmp}
started_at() { awk '{ print $22 }' "/proc/$1/stat" 2>/dev/null; }
owner_alive() {  # <work dir>: true while the process that made it runs
  local pid start
  read -r pid start <"$1/owner" 2>/dev/null || return 1
  [ -n "$start" ] && [ "$(started_at "$pid")" = "$start" ]
}
undo_work() {  # <work dir>: its wineserver, mount and directories gone
  local dir=$1 shm_dir=""
  [ -f "$dir/shm" ] && shm_dir=$(cat "$dir/shm")
  if [ -d "$dir/prefix" ]; then WINEPREFIX=$dir/prefix wineserver -k >/dev/null 2>&1 || true; fi
  if mountpoint -q "$dir/full" 2>/dev/null; then umount "$dir/full" || umount -l "$dir/full" || true; fi
  case $shm_dir in /dev/shm/zarlo-wine-*) rm -rf "$shm_dir" ;; esac
  rm -rf "$dir"
}
for dir in "$tmp"/zarlo-wine-*; do
  [ -d "$dir" ] || continue
  if [ -f "$dir/owner" ]; then
    owner_alive "$dir" && continue
  elif [ -z "$(find "$dir" -maxdepth 0 -mmin +60)" ]; then
    continue  # an earlier script's, with no owner recorded: only once it is old
  fi
  undo_work "$dir"
done

work=$(mktemp -d "$tmp/zarlo-wine-XXXXXX")
echo "$$ $(started_at $$)" >"$work/owner"
export ZARLO_WINE_WORK=$work WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
cleanup() { undo_work "$work"; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The guardian: its own session and no descriptor of ours, so neither
# ctest's kill nor its wait for our output reaches it.
setsid -f bash -c "$(declare -f started_at owner_alive undo_work)
  while owner_alive '$work'; do sleep 1; done
  [ -d '$work' ] && undo_work '$work'
  exit 0" </dev/null >/dev/null 2>&1

# One long-lived wineserver for the whole run, its output away from ours
# (wine's processes keep inherited descriptors open).
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null
setarch "$(uname -m)" -R wineboot -i >/dev/null 2>&1 </dev/null

# Test drives. Under wine Z: is the Linux root, so no end-to-end run may
# start there: each end-to-end sandbox takes one of the drives in
# ZARLO_TEST_DRIVES for its own (C:, D:, E:, Q: and Z: are named or left
# unmapped by the tests). S: lies on another file system when /dev/shm is
# one, for the cross-volume backups.
drives=FGHIJKLMNOPRUVWXY
for letter in $(echo "$drives" | grep -o .); do
  lower=$(echo "$letter" | tr 'A-Z' 'a-z')
  mkdir -p "$work/drives/$lower"
  ln -s "$work/drives/$lower" "$WINEPREFIX/dosdevices/$lower:"
done
export ZARLO_TEST_DRIVES=$drives
if shm=$(mktemp -d /dev/shm/zarlo-wine-XXXXXX 2>/dev/null); then
  echo "$shm" >"$work/shm"
  ln -s "$shm" "$WINEPREFIX/dosdevices/s:"
  export ZARLO_TEST_OTHER_VOLUME=S:
fi

# T: is a small volume of its own for the full-drive test: a 256 KB tmpfs
# where this runner may mount one (as root); otherwise that test reports
# itself skipped.
mkdir -p "$work/full"
if mount -t tmpfs -o size=256k zarlo-full "$work/full" 2>/dev/null; then
  ln -s "$work/full" "$WINEPREFIX/dosdevices/t:"
  export ZARLO_TEST_FULL_DRIVE=T:
fi

# A test that never ends fails on its own, named, well inside the suite's
# own limit (every test takes seconds).
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 120
"$root/.ci/check-archive" "$build/zarlo-$version-win64.zip" zarlo.exe zarlo-en.exe
echo "windows suite: every test passed under wine"
