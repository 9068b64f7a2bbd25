#!/bin/sh
# Installs the Debian packages the build and the tests need; does nothing when they are all present.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config ccache \
libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libepoxy-dev libbullet-dev libglm-dev \
nlohmann-json3-dev libsqlite3-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev \
fonts-dejavu-core libstb-dev libgl1-mesa-dri libegl1 libegl-mesa0 \
libassimp-dev libzip-dev libmeshoptimizer-dev sweethome3d-furniture \
clang clang-format libclang-rt-14-dev espeak-ng python3"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
