#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite headless.
source "$(dirname "$0")/scripts/common.sh"
install_missing postgresql
build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
export QT_QPA_PLATFORM=offscreen
start_test_postgres
cd "$ROOT/build"
ctest --output-on-failure -j"$(nproc)" "$@"
