#!/bin/sh
# Installs what is missing, builds everything, and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR="${NINENIGHTS_BUILD_DIR:-build}"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${NINENIGHTS_JOBS:-2}" --timeout 300
