#!/usr/bin/env bash
# The build's outputs that need tools beyond CMake, checked against literal
# expectations; each mode is skipped (status 77, with the reason) when a tool
# it needs is missing, and fails instead when ZARLO_BUILD_TOOLS_REQUIRED=1
# (.ci/run sets it: CI installs every tool).
#
#   build_outputs_check.sh lint BUILD
#     the three manual pages: mandoc -T lint -W style and groff -ww report
#     nothing
#   build_outputs_check.sh release SOURCE BUILD WORK
#     the version and the release date in every output of the build and of
#     `cmake --install` into WORK: the programs, the pages (English ones in
#     man1, the Spanish one in es/man1, each by its header), the changelog,
#     the archive texts; the compressed files hold what the build made; the
#     modes installed (755 for programs and directories, 644 for the rest)
#     whatever the installer's umask
#   build_outputs_check.sh package SOURCE BUILD WORK
#     the Debian package cpack makes of the build, in WORK: its name, control
#     fields, files with their modes and owners, md5sums, the same bytes as
#     the build made, its programs stripped and hardened, and run on the
#     example
#   build_outputs_check.sh example BUILD
#     the run-example target, run twice: the example's list, and its backup
#   build_outputs_check.sh release-target SOURCE WORK
#     the release target in a build of its own in WORK: the release folder
#     holds the package, both archives and the source archive, named by the
#     version, and SHA256SUMS of them, which sha256sum -c passes; the
#     archives as .ci/check-archive reads them, the package's fields, the
#     source archive's files, modes, owners and dates; and no test built
set -euo pipefail
export LC_ALL=C
# The release these outputs are checked against: bump with project() and
# ZARLO_RELEASE_DATE in CMakeLists.txt.
version=1.2
release_date=2026-12-22
changelog_date="Tue, 22 Dec 2026 12:00:00 +0000"
copyright="2026 The ZARLO developers"

mode=$1
shift
fail() { echo "$mode: $*" >&2; exit 1; }
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${ZARLO_BUILD_TOOLS_REQUIRED:-}" = 1 ]; then
      fail "$tool not found, and ZARLO_BUILD_TOOLS_REQUIRED=1"
    fi
    echo "skipped: $tool not found (install it to check this)"
    exit 77
  done
}
# The page headers, literally, by the path each page has in a man tree.
declare -A page_header=(
  [man1/zarlo-en.1]=".TH ZARLO-EN 1 $release_date \"ZARLO $version\" \"User Commands\""
  [man1/zarlo.1]=".TH ZARLO 1 $release_date \"ZARLO $version\" \"User Commands\""
  [es/man1/zarlo.1]=".TH ZARLO 1 $release_date \"ZARLO $version\" \"\\('Ordenes de usuario\""
)
declare -A page_name=(
  [man1/zarlo-en.1]="zarlo-en \\- write a file\\-request list from ProBoard's file areas"
  [man1/zarlo.1]="zarlo \\- write a file\\-request list from ProBoard's file areas"
  [es/man1/zarlo.1]="zarlo \\- genera la lista de peticiones de ficheros de las \\('areas de ProBoard"
)
# Which language each page's program speaks, and the other program it points
# to at its end.
declare -A page_language=(
  [man1/zarlo-en.1]=$'.B zarlo-en\nshows its console texts in English;\n.BR zarlo (1)\nis the same program with Spanish texts.\n'
  [man1/zarlo.1]=$'.B zarlo\nshows its console texts in Spanish;\n.BR zarlo\\-en (1)\nis the same program with English texts.\n'
  [es/man1/zarlo.1]=$'.B zarlo\nmuestra sus textos en espa\\(~nol;\n.BR zarlo\\-en (1)\nes el mismo programa con los textos en ingl\\(\'es.\n'
)
declare -A page_end=(
  [man1/zarlo-en.1]=$'.SH SEE ALSO\n.BR zarlo (1)'
  [man1/zarlo.1]=$'.SH SEE ALSO\n.BR zarlo-en (1)'
  [es/man1/zarlo.1]=$'.SH V\\(\'EASE TAMBI\\(\'EN\n.BR zarlo\\-en (1)'
)
pages=(man1/zarlo-en.1 man1/zarlo.1 es/man1/zarlo.1)

# A page's header and name lines (the first .TH and the line after .SH NAME
# or .SH NOMBRE) against the expected ones for its place.
check_page() {
  local file=$1 place=$2
  local header name
  header=$(grep -m 1 '^\.TH ' "$file" || true)
  [ "$header" = "${page_header[$place]}" ] ||
    fail "$file: header \"$header\", expected \"${page_header[$place]}\""
  name=$(sed -n '/^\.SH N[OA]M/{n;p;q}' "$file")
  [ "$name" = "${page_name[$place]}" ] || fail "$file: name line \"$name\", expected \"${page_name[$place]}\""
  grep -q "^\\.RB \\\\(lq \"ZARLO $version\" \\\\(rq\$" "$file" ||
    fail "$file: the --version line \"ZARLO $version\" is not shown"
  [[ $(cat "$file") == *"${page_language[$place]}"* ]] ||
    fail "$file: no note on its language:"$'\n'"${page_language[$place]}"
  [ "$(tail -n 2 "$file")" = "${page_end[$place]}" ] ||
    fail "$file: ends \"$(tail -n 2 "$file")\", expected \"${page_end[$place]}\""
}
# The changelog as built: the version's entry and the release date's trailer.
check_changelog() {
  local file=$1 maintainer=$2
  [ "$(head -n 1 "$file")" = "zarlo ($version) unstable; urgency=medium" ] ||
    fail "$file: first line \"$(head -n 1 "$file")\""
  [ "$(tail -n 1 "$file")" = " -- $maintainer  $changelog_date" ] ||
    fail "$file: last line \"$(tail -n 1 "$file")\", expected \" -- $maintainer  $changelog_date\""
}
# The copyright file as built: Debian's fields, the holder, and the terms of
# LICENSE in Debian's form (each line indented, an empty one as ".").
check_copyright() {
  local file=$1 licence=$2
  [ "$(head -n 2 "$licence"; echo .)" = "Copyright $copyright"$'\n\n.' ] ||
    fail "$licence: does not begin with \"Copyright $copyright\" and an empty line"
  local want
  want="Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zarlo
Comment: ZARLO writes a file-request list from ProBoard's FILECFG.PRO.

Files: *
Copyright: $copyright
License: Expat

License: Expat
$(tail -n +3 "$licence" | sed 's/^$/./; s/^/ /')"
  [ "$(cat "$file"; echo .)" = "$want"$'\n.' ] || fail "$file:"$'\n'"$(cat "$file")"$'\n'"expected:"$'\n'"$want"
}
maintainer_of() { sed -n 's/^ZARLO_MAINTAINER:STRING=//p' "$1/CMakeCache.txt"; }

case $mode in
lint)
  build=$1
  need mandoc groff
  for place in "${pages[@]}"; do
    page=$build/man/$place
    [ -f "$page" ] || fail "$page: not built"
    mandoc -T lint -W style "$page" || fail "$page: mandoc -T lint -W style found the notes above"
    # groff reports its warnings on standard error with status 0.
    groff_out=$(groff -ww -z -man "$page" 2>&1) || fail "$page: groff failed: $groff_out"
    [ -z "$groff_out" ] || fail "$page: $groff_out"
  done
  echo "lint: ${pages[*]} clean"
  ;;
release)
  source=$1 build=$2 work=$3
  need gzip
  grep -q "^project(zarlo VERSION $version LANGUAGES CXX)\$" "$source/CMakeLists.txt" ||
    fail "CMakeLists.txt: project() does not give version $version (bump this script with a release)"
  grep -q "^set(ZARLO_RELEASE_DATE \"$release_date\")\$" "$source/CMakeLists.txt" ||
    fail "CMakeLists.txt: ZARLO_RELEASE_DATE is not $release_date (bump this script with a release)"
  for program in zarlo zarlo-en; do
    shown=$("$build/$program" --version </dev/null)
    [ "$shown" = "ZARLO $version" ] || fail "$program --version shows \"$shown\""
  done
  maintainer=$(maintainer_of "$build")
  for place in "${pages[@]}"; do check_page "$build/man/$place" "$place"; done
  check_changelog "$build/packaging/changelog" "$maintainer"
  # The installed tree: each file where it belongs and what the build made.
  # Under umask 002, so that the modes are the build's, not the installer's.
  rm -rf "$work"
  (umask 002 && cmake --install "$build" --prefix "$work" >/dev/null)
  dirs=$(find "$work" -type d ! -perm 755 | tr '\n' ' ')
  [ -z "$dirs" ] || fail "directories installed with a mode other than 755: $dirs"
  for place in "${pages[@]}"; do
    installed=$work/share/man/$place.gz
    [ -f "$installed" ] || fail "$installed: not installed"
    gzip -dc "$installed" >"$work/page"
    cmp -s "$work/page" "$build/man/$place" || fail "$installed: not the page the build made as man/$place"
    check_page "$work/page" "$place"
  done
  gzip -dc "$work/share/doc/zarlo/changelog.gz" >"$work/changelog"
  check_changelog "$work/changelog" "$maintainer"
  check_copyright "$build/packaging/copyright" "$source/LICENSE"
  cmp -s "$work/share/doc/zarlo/copyright" "$build/packaging/copyright" ||
    fail "share/doc/zarlo/copyright: not the packaging/copyright the build made"
  for file in bin/zarlo bin/zarlo-en share/man/man1/zarlo-en.1.gz share/man/man1/zarlo.1.gz \
              share/man/es/man1/zarlo.1.gz share/doc/zarlo/copyright share/doc/zarlo/changelog.gz; do
    case $file in bin/*) want=755 ;; *) want=644 ;; esac
    [ "$(stat -c %a "$work/$file")" = "$want" ] || fail "$file: mode $(stat -c %a "$work/$file"), expected $want"
  done
  for program in zarlo zarlo-en; do
    cmp -s "$work/bin/$program" "$build/$program" || fail "bin/$program: not the program built"
  done
  # The DOS archive, when the DOS programs were built: named by the version,
  # its texts' first lines naming it too.
  if [ -d "$build/dos" ]; then
    archive=$build/dos/zarlo-$version-dos.zip
    [ -f "$archive" ] || fail "$archive: not built"
    for text in README.TXT FILE_ID.DIZ; do
      head -n 1 "$build/dos/dist/dos/$text" | grep -q "^ZARLO $version for DOS - " ||
        fail "dist/dos/$text: the first line does not begin \"ZARLO $version for DOS - \""
    done
  fi
  echo "release: version $version and date $release_date in every output"
  ;;
package)
  source=$1 build=$2 work=$3
  need cpack dpkg-deb dpkg gzip md5sum
  rm -rf "$work"
  mkdir -p "$work"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  arch=$(dpkg --print-architecture)
  deb=$work/zarlo_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $(basename "$deb"); made: $(cd "$work" && ls ./*.deb 2>/dev/null | tr '\n' ' ')"
  maintainer=$(maintainer_of "$build")
  # The control fields, each literally but the computed ones.
  fields=$(dpkg-deb -f "$deb" | sed -n 's/^\([A-Za-z-]*\):.*/\1/p' | sort | tr '\n' ' ')
  [ "$fields" = "Architecture Depends Description Installed-Size Maintainer Package Priority Section Version " ] ||
    fail "control fields: $fields"
  for pair in "Package=zarlo" "Version=$version" "Architecture=$arch" "Maintainer=$maintainer" \
              "Section=utils" "Priority=optional"; do
    field=${pair%%=*} want=${pair#*=}
    [ "$(dpkg-deb -f "$deb" "$field")" = "$want" ] || fail "$field: \"$(dpkg-deb -f "$deb" "$field")\", expected \"$want\""
  done
  [[ $(dpkg-deb -f "$deb" Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] ||
    fail "Depends: \"$(dpkg-deb -f "$deb" Depends)\", expected the C library only"
  description="file-request list generator for ProBoard BBS file areas
 ZARLO reads FILECFG.PRO, the file-area configuration of the ProBoard BBS,
 and writes the directories of the areas below an access level as the list
 a file-request processor reads: a plain list for FrontDoor, MainDoor and
 ProUni, JFreq's control file, or XOR's two lists. DOS drives and the root
 of the current drive are mapped to host directories, so it can run beside
 a BBS kept in a DOS emulator.
 .
 Two programs: zarlo shows its texts in Spanish, zarlo-en in English."
  [ "$(dpkg-deb -f "$deb" Description)" = "$description" ] ||
    fail "Description:"$'\n'"$(dpkg-deb -f "$deb" Description)"$'\n'"expected:"$'\n'"$description"
  # The files, their modes and owners, in the package's order.
  listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }')
  want="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/zarlo
-rwxr-xr-x root/root ./usr/bin/zarlo-en
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/zarlo/
-rw-r--r-- root/root ./usr/share/doc/zarlo/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/zarlo/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/es/
drwxr-xr-x root/root ./usr/share/man/es/man1/
-rw-r--r-- root/root ./usr/share/man/es/man1/zarlo.1.gz
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/zarlo-en.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/zarlo.1.gz"
  [ "$listing" = "$want" ] || fail "files:"$'\n'"$listing"$'\n'"expected:"$'\n'"$want"
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  dpkg-deb -e "$deb" "$work/control"
  [ "$(cd "$work/control" && ls | tr '\n' ' ')" = "control md5sums " ] ||
    fail "control archive: $(cd "$work/control" && ls | tr '\n' ' ')"
  (cd "$root" && md5sum --quiet -c "$work/control/md5sums") || fail "md5sums do not match the files"
  [ "$(wc -l <"$work/control/md5sums")" -eq 7 ] || fail "md5sums: $(wc -l <"$work/control/md5sums") files, expected 7"
  for place in "${pages[@]}"; do
    cmp -s "$root/usr/share/man/$place.gz" "$build/man/$place.gz" || fail "usr/share/man/$place.gz: not the page built"
  done
  cmp -s "$root/usr/share/doc/zarlo/changelog.gz" "$build/packaging/changelog.gz" || fail "changelog.gz: not the one built"
  cmp -s "$root/usr/share/doc/zarlo/copyright" "$build/packaging/copyright" ||
    fail "copyright: not the packaging/copyright the build made"
  # Stripped (CPACK_STRIP_FILES): no symbol table left. Hardened as
  # CMakeLists.txt builds them: bound at start (-z now), read-only
  # relocations (-z relro), no executable stack, the C++ runtime inside (only
  # the C library and its loader needed), and in an optimised build
  # fortified calls (_FORTIFY_SOURCE).
  need readelf
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  for program in zarlo zarlo-en; do
    elf=$root/usr/bin/$program
    # Read whole first: grep -q would end a pipe early.
    sections=$(readelf -S -W "$elf") dynamic=$(readelf -d "$elf") segments=$(readelf -l -W "$elf")
    symbols=$(readelf --dyn-syms -W "$elf")
    ! grep -q '\.symtab' <<<"$sections" || fail "usr/bin/$program: not stripped"
    needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic" | grep -v '^ld-linux' | tr '\n' ' ')
    [ "$needed" = "libc.so.6 " ] || fail "usr/bin/$program needs $needed, expected the C library only"
    grep -q '(FLAGS).*BIND_NOW' <<<"$dynamic" || fail "usr/bin/$program: not bound at start (-z now)"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "usr/bin/$program: no read-only relocations (-z relro)"
    grep 'GNU_STACK' <<<"$segments" | grep -q ' RW ' || fail "usr/bin/$program: an executable stack"
    if [ "$build_type" != Debug ]; then
      grep -q '__[a-z_]*_chk@' <<<"$symbols" ||
        fail "usr/bin/$program: no fortified call (_FORTIFY_SOURCE) in a $build_type build"
    fi
  done
  for program in zarlo zarlo-en; do
    [ "$("$root/usr/bin/$program" --version </dev/null)" = "ZARLO $version" ] || fail "usr/bin/$program --version"
  done
  # The Spanish program on the example, from where the package was unpacked.
  mkdir -p "$work/c" "$work/out"
  cp -r "$source/example/PB" "$work/c/PB"
  (cd "$work/out" &&
    env -u PROBOARD -u JFREQ -u NO_COLOR PB='C:\PB' ZARLO_DRIVE_C="$work/c" ZARLO_ROOT="$work/out" \
      "$root/usr/bin/zarlo" >stdout.txt </dev/null) || fail "the example run failed"
  [ -s "$work/out/REQUEST.LST" ] || fail "the example run wrote no REQUEST.LST"
  # Redirected output keeps the CP437 bytes of the names.
  grep -q $'M\xa3sica' "$work/out/stdout.txt" || fail "the example run's echo is not raw CP437"
  echo "package: $(basename "$deb"), example run listed $(wc -l <"$work/out/REQUEST.LST") areas"
  ;;
example)
  build=$1
  # The run-example target twice: the first run writes the list, the second
  # keeps the first one's as request.bak.
  rm -rf "$build/example-run"
  for run in 1 2; do
    cmake --build "$build" --target run-example >"$build/example.log" 2>&1 ||
      { cat "$build/example.log" >&2; fail "the run-example target failed"; }
  done
  want=$'C:\\PB\\FILES\\UTIL\nC:\\PB\\FILES\\MUSICA\nC:\\PB\\FILES\\JUEGOS\nD:\\CDROM\n'
  [ "$(cat "$build/example-run/REQUEST.LST"; echo .)" = "$want." ] ||
    fail "example-run/REQUEST.LST:"$'\n'"$(cat "$build/example-run/REQUEST.LST")"
  cmp -s "$build/example-run/REQUEST.LST" "$build/example-run/request.bak" ||
    fail "example-run/request.bak: not the first run's list"
  [ "$(cd "$build/example-run" && ls | tr '\n' ' ')" = "REQUEST.LST request.bak " ] ||
    fail "example-run holds $(cd "$build/example-run" && ls | tr '\n' ' ')"
  grep -q -F -- "--- $build/example-run/REQUEST.LST:" "$build/example.log" || fail "the target does not show the list"
  echo "example: the example's four areas listed"
  ;;
release-target)
  source=$1 work=$2
  need cmake cpack dpkg dpkg-deb dpkg-shlibdeps zip gzip tar git sha256sum x86_64-w64-mingw32-g++-posix
  if ! g++ -m32 -x c++ -include new -fsyntax-only /dev/null 2>/dev/null; then
    [ "${ZARLO_BUILD_TOOLS_REQUIRED:-}" != 1 ] || fail "g++ cannot build 32-bit code, and ZARLO_BUILD_TOOLS_REQUIRED=1"
    echo "skipped: g++ cannot build 32-bit code (install g++-multilib to check this)"
    exit 77
  fi
  rm -rf "$work"
  mkdir -p "$work"
  maintainer="Release Check <release-check@example.org>"
  cmake -S "$source" -B "$work/build" -DZARLO_BUILD_TESTS=OFF "-DZARLO_MAINTAINER=$maintainer" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring failed"; }
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} cmake --build "$work/build" --target release \
    >"$work/release.log" 2>&1 || { cat "$work/release.log" >&2; fail "the release target failed"; }
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
  out=$work/build/release
  arch=$(dpkg --print-architecture)
  released="zarlo-$version-dos.zip zarlo-$version-win64.zip zarlo-$version.tar.gz zarlo_${version}_$arch.deb"
  [ "$(cd "$out" && ls | tr '\n' ' ')" = "SHA256SUMS $released " ] ||
    fail "the release folder holds $(cd "$out" && ls | tr '\n' ' '), expected SHA256SUMS $released"
  # shellcheck disable=SC2086
  sums=$(cd "$out" && sha256sum $released)
  [ "$(cat "$out/SHA256SUMS"; echo .)" = "$sums"$'\n.' ] ||
    fail "SHA256SUMS:"$'\n'"$(cat "$out/SHA256SUMS")"$'\n'"expected:"$'\n'"$sums"
  (cd "$out" && sha256sum --quiet --strict -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS failed"
  "$source/.ci/check-archive" --epoch "$epoch" "$out/zarlo-$version-dos.zip" ZARLO.COM ZARLOEN.COM
  "$source/.ci/check-archive" --epoch "$epoch" "$out/zarlo-$version-win64.zip" zarlo.exe zarlo-en.exe
  deb=$out/zarlo_${version}_$arch.deb
  for pair in "Package=zarlo" "Version=$version" "Architecture=$arch" "Maintainer=$maintainer"; do
    field=${pair%%=*} want=${pair#*=}
    [ "$(dpkg-deb -f "$deb" "$field")" = "$want" ] || fail "$field: \"$(dpkg-deb -f "$deb" "$field")\", expected \"$want\""
  done
  contents=$(dpkg-deb -c "$deb")
  grep -q ' \./usr/bin/zarlo-en$' <<<"$contents" || fail "$(basename "$deb") holds no usr/bin/zarlo-en"
  # The source archive: every tracked file under zarlo-VERSION/, in git's
  # order, with git's mode, owned by 0:0 and dated the epoch; gzip stored
  # no name or time.
  date=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  want=$(git -C "$source" ls-files -s | while read -r mode _ _ name; do
    case $mode in 100755) mode=-rwxr-xr-x ;; 120000) mode=lrwxrwxrwx ;; *) mode=-rw-r--r-- ;; esac
    echo "$mode 0/0 $date zarlo-$version/$name"
  done)
  listing=$(TZ=UTC tar --numeric-owner --full-time -tvzf "$out/zarlo-$version.tar.gz" |
            awk '{ print $1, $2, $4, $5, $6 }')
  [ "$listing" = "$want" ] || fail "zarlo-$version.tar.gz:"$'\n'"$(diff <(echo "$want") <(echo "$listing"))"
  [ "$(od -A n -t x1 -j 3 -N 5 "$out/zarlo-$version.tar.gz" | tr -d ' \n')" = 0000000000 ] ||
    fail "zarlo-$version.tar.gz: gzip stored a name or time"
  # Only what a release needs was built: no test program anywhere.
  tests=$(find "$work/build" -name '*_tests' -o -name '*_tests.exe' -o -name '*_suite' -o -name 'ZARLOT.COM' | head -n 3)
  [ -z "$tests" ] || fail "the release target built tests: $tests"
  echo "release-target: $(cd "$out" && ls | tr '\n' ' ')checked"
  ;;
*)
  fail "modes: lint, release, package, example, release-target"
  ;;
esac
