#!/usr/bin/env bash
# Runs a Windows console program under Wine without a display, for ctest
# and for GoogleTest's test discovery: quiet, no Mono or Gecko installer,
# the prefix (WINEPREFIX) created once under a lock so that parallel runs
# do not race, and CR removed from standard output so that the program's
# listing reads as Linux text. The program's own files are untouched.
# The Wine server is kept for 30 seconds after its last program: one that
# exits between two tests would start afresh each time, and a program that
# connects while it shuts down fails. A new server's background services
# start here, on /dev/null: on the caller's pipes they would hold ctest
# until they end.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init 9>&- >/dev/null 2>&1
    wineserver --wait
  fi
  if wineserver --persistent=30 9>&- >/dev/null 2>&1; then
    wine cmd /c exit 9>&- </dev/null >/dev/null 2>&1
  fi
) 9>"$WINEPREFIX.lock"
wine "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
