#!/bin/sh
# The libFuzzer targets, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of their own, and run from seeds made of the game's own scene files.
#
#   scripts/fuzz.sh build DIR                  configure DIR once, then build both targets
#   scripts/fuzz.sh run DIR TARGET RUNS [ARGS]   run scene_loader or settings for RUNS inputs; more
#                                              libFuzzer options may follow (-seed=N, -max_total_time=S)
#   scripts/fuzz.sh check DIR                  build, then run both for a fixed number of inputs
#
# CI runs the check after the test suite, each target for a fixed number of inputs with a fixed seed. A crash leaves its input as
# DIR/crash-TARGET-*; make it a table case in the loader's or the settings' tests.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
command=${1:?build, run or check}
dir=${2:?a build folder}

case $command in
build)
    if [ ! -f "$dir/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DNINENIGHTS_FUZZ=ON -DNINENIGHTS_BUILD_TESTS=OFF -DNINENIGHTS_BUILD_BENCH=OFF
    fi
    exec cmake --build "$dir" -j "${NINENIGHTS_JOBS:-2}" --target scene_loader_fuzz settings_fuzz
    ;;
check)
    "$0" build "$dir"
    "$0" run "$dir" scene_loader 1500
    exec "$0" run "$dir" settings 4000
    ;;
run) ;;
*)
    echo "fuzz.sh: build, run or check, not '$command'" >&2
    exit 2
    ;;
esac

target=${3:?scene_loader or settings}
runs=${4:?a number of runs}
shift 4
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
seeds="$dir/seeds/$target"
found="$dir/found/$target"
rm -rf "$seeds" "$found"
mkdir -p "$seeds" "$found"

# A scene seed: the scene, the build order, the clip list, then templates by name, NUL between them.
scene_seed() {
    out="$seeds/$1"
    scene=$2
    shift 2
    {
        cat "$root/scenes/$scene"
        printf '\0'
        # The build order with the scene first, so that it is the one loaded.
        sed "s/\"$scene\"/\"__first__\"/; s/\"main_menu.json\"/\"$scene\"/; s/\"__first__\"/\"main_menu.json\"/" \
            "$root/scenes/build.json"
        printf '\0'
        cat "$root/scenes/clips.json"
        for t in "$@"; do
            printf '\0%s\n' "$t"
            cat "$root/scenes/templates/$t.json"
        done
    } >"$out"
}

case $target in
scene_loader)
    scene_seed unused unused.json
    scene_seed loading loading.json loading_pictures panel button
    scene_seed menu main_menu.json button panel level_button ads_manager
    scene_seed gameplay gameplay.json button panel night_1 ad_offers
    printf '%s' '{"templates": {"Door": {"name": "Door", "components": [{"class": "Label", "text": "x"}],
        "children": [{"name": "Leaf", "position": [0, 1, 0]}]}},
        "objects": [{"name": "Room", "children": [{"template": "Door", "name": "D",
        "overrides": {"Leaf": {"active": false, "components": {"Label": {"text": "y"}}}}}]}]}' >"$seeds/copies"
    # A template file used twice, with the default build order and clip list.
    printf '%s\0\0\0%s\n%s' '{"objects": [{"template": "Crate", "name": "A"}, {"template": "Crate", "name": "B",
        "position": [1, 0, 0], "overrides": {".": {"components": {"SoundSource": {"clip": "click"}}}}}]}' Crate \
        '{"name": "Crate", "components": [{"class": "SoundSource", "volume": 0.5}], "children": [{"name": "Lid"}]}' \
        >"$seeds/template-file"
    ;;
settings)
    printf '{}' >"$seeds/empty"
    printf '%s' '{"storePageUrl": "https://example.com/a", "otherGameUrl": "https://example.com/b",
        "privacyPolicyUrl": "https://example.com/p", "adPackageStoreUrl": "market://details?id=a.b",
        "bannerUnitId": "b", "interstitialUnitId": "i", "rewardedUnitId": "r", "online": "yes",
        "masterVolume": 0.5, "musicVolume": 0.25, "effectsVolume": 1, "lookSensitivity": 2,
        "brightness": 1.5, "fullscreen": true, "vsync": false, "frameCap": 144}' >"$seeds/every-key"
    printf '%s' '{"masterVolume": 3, "frameCap": -5, "online": "maybe", "colour": "red"}' >"$seeds/bad-values"
    ;;
*)
    echo "fuzz.sh: no target '$target'" >&2
    exit 2
    ;;
esac

dict=""
[ -f "$root/tests/fuzz/$target.dict" ] && dict="-dict=$root/tests/fuzz/$target.dict"

cd "$dir"
# shellcheck disable=SC2086
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    exec "$dir/tests/fuzz/${target}_fuzz" -runs="$runs" -seed=1 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/crash-$target-" $dict "$@" "$found" "$seeds"
