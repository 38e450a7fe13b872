#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian packages
# setup720_<version>_amd64.deb and setup720-cli_<version>_amd64.deb in build/.
source "$(dirname "$0")/scripts/common.sh"
install_missing dpkg-dev file
build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$ROOT/build"
cpack -G DEB
ls -1 "$ROOT"/build/setup720*.deb
