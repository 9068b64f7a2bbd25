#!/bin/sh
# Installs what is missing, builds, and plays. Arguments go to the game (see --help).
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh --target ninenights
BUILD_DIR="${NINENIGHTS_BUILD_DIR:-build}"
exec "$BUILD_DIR/ninenights" "$@"
