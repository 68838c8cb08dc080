#!/usr/bin/env bash
# Installs the build and test tools that a fresh Debian machine may lack.
set -euo pipefail
# shellcheck source=scripts/need.sh
. "$(dirname "$0")/need.sh"
need_build_tools
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file /usr/include/gmock/gmock.h libgmock-dev
need_command crashmail crashmail
need_command zip zip
need_command unzip unzip
need_command dot graphviz
need_command chromium chromium
install_needed
