#!/usr/bin/env bash
# No symbol is defined twice: the strong symbols of the build's own static
# libraries, the alternative bundle reader aside (a program links one of
# the two readers), must be unique, so that no program's code depends on
# the order in which the linker meets them.
#   scripts/check-symbols.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
libs=$(find "$build" -name 'lib*.a' -not -path '*/_deps/*' -not -path '*/msglib/archive/*' -not -name 'libetrail_bundles_none.a')
twice=$(for lib in $libs; do nm --defined-only "$lib" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $3 }'; done | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "check-symbols: defined more than once:" >&2
  echo "$twice" | c++filt >&2
  exit 1
fi
echo "check-symbols: no symbol defined twice in $(echo "$libs" | wc -w) libraries"
