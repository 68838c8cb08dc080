#!/usr/bin/env bash
# Cross-builds etrail.exe, the message library and every test for 32-bit
# Windows with MinGW-w64, checks that etrail.exe is a PE32 console program
# that needs no DLL beside the system's own, and runs the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh
# A directory of its own: a build-win configured for the program alone
# (ETRAIL_TESTS=OFF) holds no tests.
build=${BUILD_DIR:-build-win-tests}
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DETRAIL_TESTS=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"

exe="$build/driver/etrail.exe"
kind=$(file -b "$exe")
case "$kind" in
  "PE32 executable (console) Intel 80386"*) echo "$exe: $kind" ;;
  *) echo "$exe is not a 32-bit Windows console program: $kind" >&2; exit 1 ;;
esac
dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *) echo "$exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
  esac
done
echo "$exe imports only: $(echo $dlls)"

# The prefix that the toolchain file names for this build; its Wine server
# is ended when the tests are done.
WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
export WINEPREFIX
trap 'wineserver -k 2>/dev/null || true' EXIT
# A build that finds no tests is a failure, not a pass.
# Wine itself now and then crashes as a program exits after its tests
# passed; a test that fails is run once more, and fails for good only if
# it fails again.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" --repeat until-pass:2

# The ready archive: cpack -G ZIP, unpacked, holds the program, README, the
# licence and the example configuration in one directory; etrail.exe run
# from there on the example node draws the reports that the Linux build
# draws (tests/data/example-node-reports), with CR LF line ends.
echo "== cpack -G ZIP, and etrail.exe from the archive on the example node"
rm -f "$build"/etrail-*-win32.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zips=("$build"/etrail-*-win32.zip)
[ -f "${zips[0]}" ] && [ ${#zips[@]} = 1 ] || { echo "cpack made no single etrail-*-win32.zip" >&2; exit 1; }
unpacked=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$unpacked"' EXIT
unzip -q "${zips[0]}" -d "$unpacked"
dir="$unpacked/$(basename "${zips[0]}" .zip)"
listed=$(cd "$dir" && ls -A | tr '\n' ' ')
[ "$listed" = "LICENSE.txt README.md etrail.cfg.example etrail.exe " ] ||
  { echo "the archive holds: $listed" >&2; exit 1; }
cp -r examples/node/etrail.cfg examples/node/in "$dir/"
set +e
(cd "$unpacked" && WINEDEBUG=-all wine "$dir/etrail.exe" /Q >"$unpacked/out" 2>"$unpacked/err")
status=$?
set -e
[ "$status" = 0 ] || { echo "etrail.exe from the archive: status $status: $(cat "$unpacked/err")" >&2; exit 1; }
for report in 1.pth 2.pth 3.pth; do
  grep -q $'\r$' "$dir/$report" || { echo "$report has no CR LF line ends" >&2; exit 1; }
  tr -d '\r' <"$dir/$report" | cmp -s - "tests/data/example-node-reports/$report" ||
    { echo "$report from the archive differs from tests/data/example-node-reports/$report" >&2; exit 1; }
done
[ -s "$dir/etrail.log" ] || { echo "etrail.exe from the archive wrote no log" >&2; exit 1; }
echo "etrail.exe from $(basename "${zips[0]}"): status 0, the example node's reports"
