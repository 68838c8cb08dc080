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
