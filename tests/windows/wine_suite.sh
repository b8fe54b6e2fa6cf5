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

work=$(mktemp -d "${TMPDIR:-/tmp}/zarlo-wine-XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
shm=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if mountpoint -q "$work/full" 2>/dev/null; then umount "$work/full" || true; fi
  rm -rf "$work"
  if [ -n "$shm" ]; then rm -rf "$shm"; fi
}
trap cleanup EXIT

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
  ln -s "$shm" "$WINEPREFIX/dosdevices/s:"
  export ZARLO_TEST_OTHER_VOLUME=S:
else
  shm=""
fi

# T: is a small volume of its own for the full-drive test: a 256 KB tmpfs
# where this runner may mount one (as root); otherwise that test reports
# itself skipped.
mkdir -p "$work/full"
if mount -t tmpfs -o size=256k zarlo-full "$work/full" 2>/dev/null; then
  ln -s "$work/full" "$WINEPREFIX/dosdevices/t:"
  export ZARLO_TEST_FULL_DRIVE=T:
fi

ctest --test-dir "$build" --output-on-failure -j"$jobs"
"$root/.ci/check-archive" "$build/zarlo-$version-win64.zip" zarlo.exe zarlo-en.exe
echo "windows suite: every test passed under wine"
