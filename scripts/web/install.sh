#!/bin/sh
# Installs what the browser build needs from the package archive: emscripten, the header-only libraries,
# the font and the furniture, Chromium for the tests, and a deb-src entry for the source packages the
# libraries are built from. Does nothing when all is there.
set -eu

PACKAGES="emscripten binaryen nodejs python3 dpkg-dev tcl cmake ninja-build \
nlohmann-json3-dev libglm-dev libcli11-dev libstb-dev libutfcpp-dev fonts-dejavu-core \
sweethome3d-furniture chromium"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

updated=""
if ! apt-get source --print-uris -qq libsdl2 2>/dev/null | grep -q '\.dsc'; then
    # The same archive as the binary packages, for source packages.
    for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        [ -f "$f" ] || continue
        case "$f" in
        *.sources) sed 's/^Types: deb$/Types: deb-src/' "$f" ;;
        *) sed -n 's/^deb /deb-src /p' "$f" ;;
        esac | $SUDO tee "/etc/apt/sources.list.d/ninenights-source.$(echo "$f" | sed 's/.*\.//')" >/dev/null
        break
    done
    $SUDO apt-get update -q
    updated=1
fi

[ -z "$missing" ] && exit 0
echo "Installing missing packages:$missing"
[ -n "$updated" ] || $SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
