#!/bin/sh
# Remakes the pictures the stand-in ad network advertises with (scenes/pictures/advert_*.png): views of
# the house from the start points of four nights, drawn without the interface, halved and rounded so
# they stay small. Needs a build in build/ (or $NINENIGHTS_BUILD_DIR).
set -eu
cd "$(dirname "$0")/.."
BIN="${NINENIGHTS_BUILD_DIR:-build}/ninenights"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo '{"brightness": 2}' > "$WORK/settings.json"
for pair in 3:living_room 5:kitchen 6:landing 7:stairs; do
    level="${pair%%:*}"
    name="${pair#*:}"
    SDL_VIDEODRIVER=offscreen "$BIN" --scene 3 --level "$level" --width 1280 --height 720 --no-interface \
        --online no --data-dir "$WORK" --screenshot "$WORK/$name.png" --screenshot-at 1.5 > /dev/null
    python3 scripts/shrink_picture.py "$WORK/$name.png" "scenes/pictures/advert_$name.png" 4
done
