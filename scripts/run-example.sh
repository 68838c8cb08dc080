#!/usr/bin/env bash
# Builds etrail, runs it on a copy of the bundled example node from another
# working directory, and shows what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tools it calls, installed when missing (iconv comes with libc-bin).
# shellcheck source=scripts/need.sh
. scripts/need.sh
need_build_tools
need_command iconv libc-bin
install_needed

cmake -S . -B build-run -DETRAIL_TESTS=OFF >/dev/null
if ! cmake --build build-run --target etrail -j"$(nproc)" >build-run/build.log 2>&1; then
  cat build-run/build.log
  exit 1
fi
node="$(pwd)/build-run/example-node"
rm -rf "$node"
cp -r examples/node "$node"
cp build-run/driver/etrail "$node/etrail"
set +e
(cd /tmp && "$node/etrail" /D1)
status=$?
set -e
echo "exit status: $status"
shopt -s nullglob
for f in "$node"/*.pth "$node"/etrail.log; do
  echo "== ${f#"$node"/} (code page 437 shown as UTF-8)"
  iconv -f CP437 -t UTF-8 "$f"
done
