#!/usr/bin/env bash
# Checks the install, the message library's installed copy and the Debian
# package: builds etrail (Release, no tests, prefix /usr as the package
# wants), installs it stripped into a scratch prefix and checks the
# installed files, runs the installed example configuration, builds the
# message library's example against the installed copy (find_package and
# pkg-config), renders the man page with every groff warning on, makes the
# .deb and checks its files, control files and lintian's verdict, then
# installs it with dpkg, checks the user ftn and the owners of the node's
# directories, the conffiles, the cron, logrotate and systemd files, runs
# `etrail --version` and the crontab line's `etrail -q -c FILE` from it,
# refuses a root run in ftn's directory and runs as ftn, and removes,
# reinstalls and purges it, checking the owners after each step.
# BUILD_DIR picks the build directory (default build-install).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/need.sh
. scripts/need.sh
need_build_tools
need_command groff groff-base
need_command dpkg-shlibdeps dpkg-dev
need_command file file
need_command lintian lintian
need_command logrotate logrotate
need_command pkg-config pkgconf
install_needed

fail() {
  echo "test-install: $*" >&2
  exit 1
}

build=${BUILD_DIR:-build-install}
scratch=$(mktemp -d)
package_installed=0
planted=0
# The package makes the user and group ftn when missing; a machine that
# had none is left without them.
ftn_existed=0
if getent passwd ftn >/dev/null; then ftn_existed=1; fi
ftn_group_existed=0
if getent group ftn >/dev/null; then ftn_group_existed=1; fi
# The package makes the shared MSGID directory when missing; so is a
# machine that had none left.
fidomsg_existed=0
if [ -e /var/lib/fidomsg ]; then fidomsg_existed=1; fi
cleanup() {
  if [ "$package_installed" = 1 ]; then dpkg --purge etrail >/dev/null 2>&1 || true; fi
  if [ "$fidomsg_existed" = 0 ]; then rm -rf /var/lib/fidomsg; fi
  if [ "$ftn_existed" = 0 ] && getent passwd ftn >/dev/null; then userdel ftn 2>/dev/null || true; fi
  if [ "$ftn_group_existed" = 0 ] && getent group ftn >/dev/null; then groupdel ftn 2>/dev/null || true; fi
  if [ "$planted" = 1 ]; then
    rm -f /var/lib/etrail/1.lkd
    rmdir /var/lib/etrail 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# A gzip file as `gzip -9n` writes it: no file name, no time stamp, best
# compression, and the given content.
check_gzip() { # file source
  local header
  header=$(od -An -tx1 -N10 "$1" | tr -d ' \n')
  # ID 1f8b, deflate 08, no flags 00, time 00000000, best compression 02.
  [ "${header:0:18}" = 1f8b08000000000002 ] || fail "$1 is not gzip -9n (header $header)"
  zcat "$1" | cmp -s - "$2" || fail "$1 does not hold $2"
}

# The mode, owner and name of each file and directory of an archive.
listing() {
  tar -tvf - | awk '{ print $1, $2, $6 }'
}

echo "== build ($build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DETRAIL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DETRAIL_STATIC_LIBARCHIVE=OFF \
  >"$scratch/configure.log" || { cat "$scratch/configure.log"; fail "configure failed"; }
cmake --build "$build" -j"$(nproc)" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "build failed"; }
if grep -i 'warning' "$scratch/build.log"; then fail "the build warns"; fi
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[ -n "$libdir" ] || fail "no CMAKE_INSTALL_LIBDIR in $build/CMakeCache.txt"

echo "== cmake --install --strip"
prefix="$scratch/prefix"
# The package's own files (component debian) stay out of a plain install,
# which writes nothing outside its prefix.
etc_before=$(ls -d /etc/etrail /etc/cron.d/etrail /etc/logrotate.d/etrail /var/lib/etrail 2>/dev/null || true)
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
[ "$(ls -d /etc/etrail /etc/cron.d/etrail /etc/logrotate.d/etrail /var/lib/etrail 2>/dev/null || true)" = "$etc_before" ] ||
  fail "cmake --install wrote outside its prefix"
# Each installed file, its mode, and the source it must be a copy of (none:
# built or checked below).
installed=(
  "bin/etrail:755:"
  "bin/etrail-map:755:"
  "share/man/man1/etrail.1.gz:644:"
  "share/man/man1/etrail-map.1.gz:644:"
  "share/doc/etrail/README.md:644:README.md"
  "share/doc/etrail/etrail.cfg.example:644:examples/etrail.cfg.example"
  "share/doc/etrail/copyright:644:"
  "include/fidomsg/msglib/addr.h:644:msglib/addr.h"
  "include/fidomsg/msglib/message.h:644:msglib/message.h"
  "include/fidomsg/msglib/sendmsg.h:644:msglib/sendmsg.h"
  "include/fidomsg/msglib/hudson.h:644:msglib/hudson.h"
  "include/fidomsg/lib/filename.h:644:lib/filename.h"
  "include/fidomsg/lib/str.h:644:lib/str.h"
  "$libdir/libfidomsg.a:644:"
  "$libdir/cmake/fidomsg/fidomsgConfig.cmake:644:"
  "$libdir/cmake/fidomsg/fidomsgConfigVersion.cmake:644:"
  "$libdir/cmake/fidomsg/fidomsgTargets.cmake:644:"
  "$libdir/cmake/fidomsg/fidomsgTargets-release.cmake:644:"
  "$libdir/pkgconfig/fidomsg.pc:644:"
)
names=()
for entry in "${installed[@]}"; do
  IFS=: read -r file mode source <<<"$entry"
  names+=("$file")
  [ -f "$prefix/$file" ] || fail "not installed: $file"
  [ "$(stat -c %a "$prefix/$file")" = "$mode" ] || fail "$file has mode $(stat -c %a "$prefix/$file"), not $mode"
  if [ -n "$source" ]; then
    cmp -s "$prefix/$file" "$source" || fail "$file differs from $source"
  fi
done
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "${names[@]}")) || true
[ -z "$extra" ] || fail "installed files nobody asked for: $extra"
(cd "$prefix" && find . -type f | sort)
file "$prefix/bin/etrail" | grep -q ', stripped' || fail "bin/etrail is not stripped: $(file "$prefix/bin/etrail")"
check_gzip "$prefix/share/man/man1/etrail.1.gz" docs/etrail.1
file "$prefix/bin/etrail-map" | grep -q ', stripped' || fail "bin/etrail-map is not stripped"
check_gzip "$prefix/share/man/man1/etrail-map.1.gz" docs/etrail-map.1

# The copyright file: Debian's machine-readable format, the MIT (Expat)
# licence with the text of LICENSE, each line indented, blank lines as ".".
copyright="$prefix/share/doc/etrail/copyright"
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: 2026 Echotrail developers' "$copyright" || fail "the copyright file names no copyright holder"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
# The shared libarchive is Debian's own package, with its own copyright.
if grep -q libarchive "$copyright"; then fail "the copyright file of a shared-libarchive build names libarchive"; fi
sed -n '/^Permission is hereby granted/,$p' LICENSE | sed 's/^$/./; s/^/ /' >"$scratch/licence.expected"
sed -n '/^ Permission is hereby granted/,$p' "$copyright" | cmp -s - "$scratch/licence.expected" ||
  fail "the licence text of the copyright file is not LICENSE's"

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

echo "== the message library from the scratch prefix"
# Each public header compiles alone with only the installed include
# directory; the example program is built from a copy outside the source
# tree, once with find_package and once with pkg-config, and each build
# posts a netmail and adds it to a Hudson base.
include="$prefix/include/fidomsg"
for header in "$include"/msglib/*.h; do
  (cd "$scratch" && g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c++ - \
    <<<"#include \"msglib/${header##*/}\"") || fail "the installed msglib/${header##*/} does not compile alone"
done
examples="$scratch/examples"
mkdir -p "$examples"
cp -r examples/installed-msglib examples/msglib.cmake examples/post_netmail.cpp "$examples/"
check_poster() { # program work-directory
  # The MSGID state in a shared directory of the run's own.
  mkdir -p "$2/msgid"
  chmod 0770 "$2/msgid"
  (cd "$2" && FIDOMSG_STATE_DIR="$2/msgid" "$1" netmail hudson 1 >out.txt) || fail "$1 failed"
  [ "$(head -n 1 "$2/out.txt")" = "posted netmail/1.msg from 2:463/7 to 2:463/100.3" ] ||
    fail "$1 printed: $(cat "$2/out.txt")"
  [ "$(stat -c %s "$2/hudson/msginfo.bbs")" = 406 ] || fail "$1 left no 406-byte msginfo.bbs"
  [ "$(stat -c %s "$2/hudson/msghdr.bbs")" = 187 ] || fail "$1 added no header to the Hudson base"
}
cmake -S "$examples/installed-msglib" -B "$scratch/examples-build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/examples.log" 2>&1 || { cat "$scratch/examples.log"; fail "find_package(fidomsg) failed"; }
cmake --build "$scratch/examples-build" >>"$scratch/examples.log" 2>&1 ||
  { cat "$scratch/examples.log"; fail "the example does not build with find_package(fidomsg)"; }
check_poster "$scratch/examples-build/post_netmail" "$scratch/run-cmake"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion fidomsg)" = "$(sed -n 's/^project(echotrail VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)" ] ||
  fail "fidomsg.pc gives version $(pkg-config --modversion fidomsg)"
[ "$(pkg-config --variable=prefix fidomsg)" = "$prefix" ] || fail "fidomsg.pc names prefix $(pkg-config --variable=prefix fidomsg)"
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Wextra -Werror "$examples/post_netmail.cpp" -o "$scratch/post_netmail" \
  $(pkg-config --cflags --libs fidomsg) || fail "the example does not build with pkg-config fidomsg"
unset PKG_CONFIG_PATH
check_poster "$scratch/post_netmail" "$scratch/run-pkg-config"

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
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Echotrail developers <etrail@echotrail.invalid>" ] ||
  fail "the maintainer is $(dpkg-deb -f "$deb" Maintainer)"
deb_version=$(dpkg-deb -f "$deb" Version)
upstream_version=${deb_version%-*}
[ "$upstream_version" != "$deb_version" ] || fail "version $deb_version has no Debian revision"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libarchive13 adduser; do
  grep -q "$package" <<<"$depends" || fail "the package does not depend on $package: $depends"
done

# Every file and directory of the package, with its mode and owner.
dpkg-deb --fsys-tarfile "$deb" | listing | sort -k3 >"$scratch/deb.list"
sort -k3 >"$scratch/deb.expected" <<'EOF'
drwxr-xr-x root/root ./etc/
drwxr-xr-x root/root ./etc/cron.d/
-rw-r--r-- root/root ./etc/cron.d/etrail
drwxr-xr-x root/root ./etc/etrail/
-rw-r--r-- root/root ./etc/etrail/etrail.cfg
drwxr-xr-x root/root ./etc/logrotate.d/
-rw-r--r-- root/root ./etc/logrotate.d/etrail
drwxr-xr-x root/root ./lib/
drwxr-xr-x root/root ./lib/systemd/
drwxr-xr-x root/root ./lib/systemd/system/
-rw-r--r-- root/root ./lib/systemd/system/etrail.service
-rw-r--r-- root/root ./lib/systemd/system/etrail.timer
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/etrail
-rwxr-xr-x root/root ./usr/bin/etrail-map
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/etrail/
-rw-r--r-- root/root ./usr/share/doc/etrail/README.md
-rw-r--r-- root/root ./usr/share/doc/etrail/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/etrail/copyright
-rw-r--r-- root/root ./usr/share/doc/etrail/etrail.cfg.example
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/etrail
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/etrail.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/etrail-map.1.gz
drwxr-xr-x root/root ./var/
drwxr-xr-x root/root ./var/lib/
drwxr-xr-x root/root ./var/lib/etrail/
drwxr-xr-x root/root ./var/spool/
drwxr-xr-x root/root ./var/spool/etrail/
EOF
diff -u "$scratch/deb.expected" "$scratch/deb.list" || fail "the package holds other files, modes or owners"
dpkg-deb -e "$deb" "$scratch/control"
cmp -s "$scratch/control/conffiles" packaging/debian/conffiles || fail "the package's conffiles list differs"
[ -s "$scratch/control/md5sums" ] || fail "the package has no md5sums"
dpkg-deb -x "$deb" "$scratch/deb"
(cd "$scratch/deb" && md5sum --quiet -c ../control/md5sums) || fail "the package's md5sums do not match"
file "$scratch/deb/usr/bin/etrail" | grep -q ', stripped' ||
  fail "the package's etrail is not stripped: $(file "$scratch/deb/usr/bin/etrail")"
# The system's shared libarchive, so that Debian's security updates of it
# reach etrail.
needed=$(objdump -p "$scratch/deb/usr/bin/etrail" | sed -n 's/^ *NEEDED *//p')
grep -q '^libarchive\.so\.' <<<"$needed" || fail "the package's etrail does not use the shared libarchive: $needed"
[ -x "$scratch/control/postinst" ] || fail "the package has no executable postinst"
check_gzip "$scratch/deb/usr/share/man/man1/etrail.1.gz" docs/etrail.1
check_gzip "$scratch/deb/usr/share/man/man1/etrail-map.1.gz" docs/etrail-map.1
[ "$(dpkg-deb -f "$deb" Suggests)" = graphviz ] || fail "the package does not suggest graphviz"
zcat "$scratch/deb/usr/share/doc/etrail/changelog.Debian.gz" >"$scratch/changelog"
check_gzip "$scratch/deb/usr/share/doc/etrail/changelog.Debian.gz" "$scratch/changelog"
[ "$(head -n 1 "$scratch/changelog")" = "etrail ($deb_version) unstable; urgency=medium" ] ||
  fail "the changelog begins: $(head -n 1 "$scratch/changelog")"
grep -q '^ -- Echotrail developers <etrail@echotrail.invalid>  ' "$scratch/changelog" ||
  fail "the changelog's entry is not signed by the maintainer"
cmp -s "$scratch/deb/usr/share/doc/etrail/copyright" "$copyright" ||
  fail "the package's copyright file is not the installed one"

echo "== lintian"
set +e
lintian --fail-on error,warning "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err"
status=$?
set -e
cat "$scratch/lintian.out"
if [ "$status" != 0 ] || grep -q '^[EW]:' "$scratch/lintian.out"; then
  cat "$scratch/lintian.err"
  fail "lintian finds errors or warnings (status $status)"
fi

echo "== dpkg -i"
dpkg -i "$deb"
package_installed=1
[ "$(dpkg-query -W -f='${Status}' etrail)" = "install ok installed" ] || fail "etrail is not installed"
dpkg -L etrail >"$scratch/dpkg.list"
while read -r _ _ path; do
  path=${path#.}
  path=${path%/}
  [ -n "$path" ] || continue
  grep -qxF "$path" "$scratch/dpkg.list" || fail "dpkg -L etrail lacks $path"
  [ -e "$path" ] || fail "$path is not there after dpkg -i"
done <"$scratch/deb.expected"
[ -x /usr/bin/etrail ] || fail "/usr/bin/etrail is not installed"
dpkg-query -W -f='${Conffiles}\n' etrail | awk 'NF { print $1 }' >"$scratch/conffiles"
cmp -s "$scratch/conffiles" packaging/debian/conffiles || fail "dpkg knows other conffiles: $(cat "$scratch/conffiles")"
getent passwd ftn >/dev/null || fail "dpkg -i made no user ftn"
# The owners of the node's directories: ftn's, after every install.
check_owners() { # step
  for dir in /var/lib/etrail /var/spool/etrail; do
    if [ ! -d "$dir" ] || [ "$(stat -c '%a %U %G' "$dir")" != "755 ftn ftn" ]; then
      fail "after $1, $dir is $(stat -c '%a %U %G' "$dir" 2>/dev/null || echo missing), not rwxr-xr-x of ftn:ftn"
    fi
  done
}
check_owners "dpkg -i"
if [ "$fidomsg_existed" = 0 ] && [ "$(stat -c '%a %U %G' /var/lib/fidomsg 2>/dev/null)" != "2770 root ftn" ]; then
  fail "dpkg -i made no /var/lib/fidomsg of root:ftn with mode 2770 for the alerts' MSGID serials"
fi

echo "== the installed configuration, cron and logrotate files"
cfg=/etc/etrail/etrail.cfg
cmp -s "$cfg" packaging/debian/etrail.cfg || fail "$cfg is not packaging/debian/etrail.cfg"
for line in 'Charset UTF-8' 'WorkDir /var/lib/etrail' 'Log etrail.log' 'PktPath /var/spool/etrail'; do
  grep -qxF "$line" "$cfg" || fail "$cfg lacks the line $line"
done
if grep -Eq '^[[:blank:]]*(Area|Address)[[:blank:]]' "$cfg"; then fail "$cfg sets an area or an address"; fi
grep -Eq '^;Area [0-9]+ ' "$cfg" || fail "$cfg has no commented area example"
# The log the configuration names, in its WorkDir, is what logrotate rotates.
workdir=$(sed -n 's/^WorkDir //p' "$cfg")
log=$(sed -n 's/^Log //p' "$cfg")
logrotate -d /etc/logrotate.d/etrail >"$scratch/logrotate.out" 2>&1 ||
  { cat "$scratch/logrotate.out"; fail "logrotate refuses /etc/logrotate.d/etrail"; }
if grep -Ei '^error' "$scratch/logrotate.out"; then fail "logrotate reports errors on /etc/logrotate.d/etrail"; fi
grep -qF "considering log $workdir/$log" "$scratch/logrotate.out" ||
  { cat "$scratch/logrotate.out"; fail "logrotate does not rotate $workdir/$log"; }
# cron reads only files of /etc/cron.d whose names are letters, digits, _
# and -, ending in a newline; this one runs nothing until the sysop
# uncomments its example, which runs `etrail -q` as a named user.
cron=/etc/cron.d/etrail
[ "$(tail -c 1 "$cron" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "$cron does not end in a newline"
if grep -Ev '^(#|$|[A-Z]+=)' "$cron"; then fail "$cron runs a job before the sysop asks for it"; fi
grep -Eq '^#[0-9*/,-]+([[:blank:]]+[0-9*/,-]+){4}[[:blank:]]+[a-z_][a-z0-9_-]*[[:blank:]]+etrail -q$' "$cron" ||
  fail "$cron has no commented example running etrail -q as a user"
# The systemd timer and service run etrail -q as ftn; neither is enabled.
for unit in etrail.service etrail.timer; do
  [ -f "/lib/systemd/system/$unit" ] || fail "no /lib/systemd/system/$unit"
  if find /etc/systemd -name "$unit" 2>/dev/null | grep -q .; then fail "$unit is enabled by the package"; fi
done
grep -qx 'User=ftn' /lib/systemd/system/etrail.service || fail "etrail.service does not run as ftn"
grep -qx 'ExecStart=/usr/bin/etrail -q' /lib/systemd/system/etrail.service || fail "etrail.service does not run etrail -q"
grep -qx 'OnCalendar=\*-\*-\* \*:30:00' /lib/systemd/system/etrail.timer || fail "etrail.timer is not the cron line's hour"
grep -Eq '^#30 \* \* \* \*[[:blank:]]+ftn[[:blank:]]+etrail -q$' "$cron" || fail "$cron does not run etrail as ftn"
for file in "$cfg" "$cron" /etc/logrotate.d/etrail; do
  [ "$(stat -c '%a %U' "$file")" = "644 root" ] || fail "$file is not rw-r--r-- of root"
done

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
[ "${banner#etrail - Echotrail v}" = "$upstream_version" ] ||
  fail "the program says version ${banner#etrail - Echotrail v}, the package $deb_version"

echo "== etrail --export piped into etrail-map, from the package"
set +e
(cd "$scratch" && /usr/bin/etrail --export - -c "$node/etrail.cfg" | /usr/bin/etrail-map -o "$scratch/map" - \
  >"$scratch/map.out" 2>"$scratch/map.err")
status=$?
set -e
[ "$status" = 0 ] || fail "etrail --export - | etrail-map exited with status $status: $(cat "$scratch/map.err")"
[ -f "$scratch/map/index.html" ] || fail "etrail-map wrote no index.html"

echo "== the crontab line: etrail -q -c FILE from the package"
set +e
(cd / && /usr/bin/etrail -q -c "$node/etrail.cfg" >"$scratch/quiet.out" 2>"$scratch/quiet.err")
status=$?
set -e
[ "$status" = 0 ] || fail "etrail -q -c exited with status $status: $(cat "$scratch/quiet.err")"
if [ -s "$scratch/quiet.out" ] || [ -s "$scratch/quiet.err" ]; then
  fail "etrail -q -c printed: $(cat "$scratch/quiet.out" "$scratch/quiet.err")"
fi

echo "== a root run in ftn's directory writes nothing; ftn's runs work"
printf 'Address 2:463/100\nArea 1 ETR.TEST 30\n' >>"$cfg"
set +e
(cd / && env -u ETRAIL_CONFIG /usr/bin/etrail -q >"$scratch/root.out" 2>"$scratch/root.err")
status=$?
set -e
[ "$status" = 11 ] || fail "a root run in /var/lib/etrail ended with status $status, not 11: $(cat "$scratch/root.err")"
[ "$(cat "$scratch/root.err")" = "/var/lib/etrail belongs to ftn: run etrail as ftn, not as root" ] ||
  fail "a root run said: $(cat "$scratch/root.err")"
[ -z "$(ls -A /var/lib/etrail)" ] || fail "a root run wrote into /var/lib/etrail: $(ls -A /var/lib/etrail)"
for run in 1 2; do
  set +e
  (cd / && runuser -u ftn -- env -u ETRAIL_CONFIG /usr/bin/etrail -q >"$scratch/ftn.out" 2>"$scratch/ftn.err")
  status=$?
  set -e
  [ "$status" = 0 ] || fail "run $run as ftn ended with status $status: $(cat "$scratch/ftn.err")"
done
for file in 1.lkd 1.pth etrail.log etrail.bsy; do
  [ "$(stat -c %U "/var/lib/etrail/$file" 2>/dev/null)" = ftn ] || fail "/var/lib/etrail/$file is not ftn's"
done
# An earlier version's root run left root's files: the upgrade gives them
# to ftn.
touch /var/lib/etrail/2.lkd
dpkg -i "$deb" >/dev/null
check_owners "a reinstall"
[ "$(stat -c %U /var/lib/etrail/2.lkd)" = ftn ] || fail "the reinstall left root's 2.lkd in /var/lib/etrail"
rm /var/lib/etrail/*

echo "== the sysop's edits survive a reinstall and dpkg -r; dpkg --purge removes the conffiles"
echo '; edited by the sysop' >>"$cfg"
cp "$cfg" "$scratch/edited.cfg"
planted=1
echo 'data of a run' >/var/lib/etrail/1.lkd
dpkg -i "$deb" >/dev/null
cmp -s "$cfg" "$scratch/edited.cfg" || fail "reinstalling the package replaced the edited $cfg"
dpkg -r etrail
[ "$(dpkg-query -W -f='${Status}' etrail)" = "deinstall ok config-files" ] || fail "dpkg -r left etrail $(dpkg-query -W -f='${Status}' etrail)"
for path in /usr/bin/etrail /usr/bin/etrail-map /usr/share/doc/etrail /usr/share/man/man1/etrail.1.gz; do
  [ ! -e "$path" ] || fail "$path is still there after dpkg -r"
done
cmp -s "$cfg" "$scratch/edited.cfg" || fail "dpkg -r did not keep the edited $cfg"
if [ ! -f /etc/cron.d/etrail ] || [ ! -f /etc/logrotate.d/etrail ]; then fail "dpkg -r removed a conffile"; fi
[ -f /var/lib/etrail/1.lkd ] || fail "dpkg -r removed the data in /var/lib/etrail"
dpkg -i "$deb" >/dev/null
check_owners "dpkg -r and dpkg -i"
cmp -s "$cfg" "$scratch/edited.cfg" || fail "dpkg -r and dpkg -i replaced the edited $cfg"
dpkg --purge etrail
package_installed=0
if dpkg-query -W etrail >/dev/null 2>&1; then fail "dpkg still knows etrail after dpkg --purge"; fi
for path in /etc/etrail /etc/cron.d/etrail /etc/logrotate.d/etrail /var/spool/etrail; do
  [ ! -e "$path" ] || fail "$path is still there after dpkg --purge"
done
[ -f /var/lib/etrail/1.lkd ] || fail "dpkg --purge removed the data in /var/lib/etrail"
rm -r /var/lib/etrail
planted=0
echo "test-install: all checks passed"
