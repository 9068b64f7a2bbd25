#!/bin/sh
# Configures and builds into build/ (or $NINENIGHTS_BUILD_DIR); extra arguments go to the build tool.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR="${NINENIGHTS_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${NINENIGHTS_CMAKE_ARGS:-}
fi
# Two jobs at most: the machines have two cores and the big headers are memory-hungry.
cmake --build "$BUILD_DIR" -j "${NINENIGHTS_JOBS:-2}" "$@"
