#!/usr/bin/env bash
# Checks the install and the Debian package: builds etrail (Release, no
# tests), installs it into a scratch prefix and checks the installed files,
# runs the installed example configuration, renders the man page with every
# groff warning on, makes the .deb, installs it with dpkg, runs
# `etrail --version` and the crontab line's `etrail -q -c FILE` from it and
# removes it again.
# BUILD_DIR picks the build directory (default build-install).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v groff >/dev/null || need+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

fail() {
  echo "test-install: $*" >&2
  exit 1
}

build=${BUILD_DIR:-build-install}
scratch=$(mktemp -d)
package_installed=0
cleanup() {
  if [ "$package_installed" = 1 ]; then dpkg -r etrail >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== build ($build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DETRAIL_TESTS=OFF >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; fail "configure failed"; }
cmake --build "$build" -j"$(nproc)" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "build failed"; }

echo "== cmake --install"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Each installed file, and the source it must be a copy of (none: built).
installed=(
  "bin/etrail:"
  "share/man/man1/etrail.1:docs/etrail.1"
  "share/doc/etrail/README.md:README.md"
  "share/doc/etrail/etrail.cfg.example:examples/etrail.cfg.example"
)
for entry in "${installed[@]}"; do
  file=${entry%%:*} source=${entry#*:}
  [ -f "$prefix/$file" ] || fail "not installed: $file"
  if [ -n "$source" ]; then
    cmp -s "$prefix/$file" "$source" || fail "$file differs from $source"
  fi
done
[ -x "$prefix/bin/etrail" ] || fail "bin/etrail is not executable"
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "${installed[@]%%:*}")) || true
[ -z "$extra" ] || fail "installed files nobody asked for: $extra"
(cd "$prefix" && find . -type f | sort)

echo "== the example configuration, run on a scratch node"
# The installed program on the installed example, its packet directory made
# a scratch one, as README says: with -c, no message, status 0, and a
# report per area and the log beside the configuration.
node="$scratch/node"
mkdir -p "$node/in"
sed 's|^PktPath .*|PktPath in|' "$prefix/share/doc/etrail/etrail.cfg.example" >"$node/etrail.cfg"
grep -qx 'PktPath in' "$node/etrail.cfg" || fail "the example configuration has no PktPath line"
set +e
(cd "$scratch" && "$prefix/bin/etrail" -c "$node/etrail.cfg" >"$scratch/example.out" 2>"$scratch/example.err")
status=$?
set -e
[ "$status" = 0 ] || fail "the example configuration ran with status $status: $(cat "$scratch/example.err")"
[ ! -s "$scratch/example.err" ] || fail "the example configuration gave messages: $(cat "$scratch/example.err")"
areas=$(grep -c '^Area ' "$node/etrail.cfg")
reports=$(find "$node" -maxdepth 1 -name '*.pth' | wc -l)
if [ "$areas" = 0 ] || [ "$reports" != "$areas" ]; then fail "$areas areas, but $reports reports"; fi
[ -s "$node/etrail.log" ] || fail "the example configuration wrote no log"

echo "== groff -man -ww -z docs/etrail.1"
for device in ps utf8; do
  if ! groff -man -ww -z -T"$device" docs/etrail.1 >"$scratch/groff.out" 2>&1 || [ -s "$scratch/groff.out" ]; then
    cat "$scratch/groff.out"
    fail "groff -T$device warns about docs/etrail.1"
  fi
done

echo "== cpack -G DEB"
rm -f "$build"/etrail_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$build"/etrail_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single etrail_*.deb"; fi
deb=${debs[0]}
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = etrail ] || fail "package name is not etrail"
[ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "section is not net"
deb_version=$(dpkg-deb -f "$deb" Version)
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the package does not depend on libc6"

echo "== dpkg -i"
dpkg -i "$deb"
package_installed=1
for file in "${installed[@]%%:*}"; do
  dpkg -L etrail | grep -qx "/usr/$file" || fail "the package lacks /usr/$file"
done
[ -x /usr/bin/etrail ] || fail "/usr/bin/etrail is not installed"

echo "== etrail --version"
set +e
(cd "$scratch" && /usr/bin/etrail --version >"$scratch/version.out" 2>"$scratch/version.err")
status=$?
set -e
cat "$scratch/version.out" "$scratch/version.err"
[ "$status" = 0 ] || fail "etrail --version exited with status $status"
banner=$(head -n 1 "$scratch/version.out")
case "$banner" in
  "etrail - Echotrail v"*) ;;
  *) fail "etrail --version printed \"$banner\"" ;;
esac
[ "${banner#etrail - Echotrail v}" = "$deb_version" ] ||
  fail "the program says version ${banner#etrail - Echotrail v}, the package $deb_version"

echo "== the crontab line: etrail -q -c FILE from the package"
set +e
(cd / && /usr/bin/etrail -q -c "$node/etrail.cfg" >"$scratch/quiet.out" 2>"$scratch/quiet.err")
status=$?
set -e
[ "$status" = 0 ] || fail "etrail -q -c exited with status $status: $(cat "$scratch/quiet.err")"
if [ -s "$scratch/quiet.out" ] || [ -s "$scratch/quiet.err" ]; then
  fail "etrail -q -c printed: $(cat "$scratch/quiet.out" "$scratch/quiet.err")"
fi

echo "== dpkg -r etrail"
dpkg -r etrail
package_installed=0
[ ! -e /usr/bin/etrail ] || fail "/usr/bin/etrail is still there after dpkg -r"
echo "test-install: all checks passed"
