# Sourced by the scripts: collects the Debian packages of missing tools in
# need, and installs them with apt-get in one go.
need=()
need_command() { command -v "$1" >/dev/null || need+=("$2"); }
need_file() { [ -f "$1" ] || need+=("$2"); }
# What every build of the project calls or includes.
need_build_tools() {
  need_command cmake cmake
  need_command g++ g++
  need_command make make
  need_command gzip gzip
  need_file /usr/include/boost/graph/dominator_tree.hpp libboost-graph-dev
  need_file /usr/include/archive.h libarchive-dev
  need_file /usr/include/zstd.h libzstd-dev
  need_file /usr/include/zlib.h zlib1g-dev
  # What libarchive's static archive needs beside it (libarchive-dev does
  # not bring them).
  need_file /usr/include/bzlib.h libbz2-dev
  need_file /usr/include/lzma.h liblzma-dev
  need_file /usr/include/nettle/sha.h nettle-dev
}
install_needed() {
  if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}"
  fi
}
