#!/bin/sh
# Installs what is missing, builds everything, and runs every test: the suite, then the browser build
# in headless Chromium (a second whole build, so a step of its own; NINENIGHTS_WEB_TEST=0 leaves it
# out of a quick local run).
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
BUILD_DIR="${NINENIGHTS_BUILD_DIR:-build}"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${NINENIGHTS_JOBS:-2}" --timeout 300
if [ "${NINENIGHTS_WEB_TEST:-1}" != 0 ]; then
    ./scripts/test-web.sh --bench 8
fi
