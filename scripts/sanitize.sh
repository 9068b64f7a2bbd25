#!/bin/sh
# Builds the game and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $NINENIGHTS_BUILD_DIR), runs the whole suite, then plays each night's script and the whole game
# headless. Any report of a sanitizer fails the run. `sanitize.sh thread` does the same with
# ThreadSanitizer into build-tsan/. Further arguments go to ctest (e.g. -R Night).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
mode=address
if [ "${1:-}" = thread ]; then
    mode=thread
    shift
fi
if [ $mode = thread ]; then
    BUILD_DIR="${NINENIGHTS_BUILD_DIR:-build-tsan}"
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
            -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread ${NINENIGHTS_CMAKE_ARGS:-}
    fi
else
    BUILD_DIR="${NINENIGHTS_BUILD_DIR:-build-asan}"
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNINENIGHTS_SANITIZE=ON \
            ${NINENIGHTS_CMAKE_ARGS:-}
    fi
fi
cmake --build "$BUILD_DIR" -j "${NINENIGHTS_JOBS:-2}"

# The graphics driver is loaded when a context is made and unloaded before the leak check, which then
# reports what it kept, with no name to tell it by. Loaded from the start it stays, keeps its own, and
# can be named in ThreadSanitizer's suppressions.
preload=""
for lib in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0; do
    if [ -f "$lib" ]; then preload="${preload:+$preload:}$lib"; fi
done
if [ -n "$preload" ]; then
    export LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$PWD/scripts/sanitize-thread.supp}"

# A sanitized build runs several times slower than the usual one: the timeout is raised to match.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${NINENIGHTS_TEST_JOBS:-2}" --timeout 1200 "$@"

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
play() {
    rm -rf "$data" && mkdir -p "$data"
    if ! "$BUILD_DIR/ninenights" --headless --data-dir "$data" "$@" >"$data.out" 2>&1; then
        cat "$data.out"
        echo "sanitize: failed: ninenights $*" >&2
        rm -f "$data.out"
        exit 1
    fi
    rm -f "$data.out"
}
for n in 1 2 3 4 5 6 7 8 9; do
    play --scene 3 --level $((n - 1)) --play-script "tests/fixtures/play/night-$n.txt"
    echo "sanitize: night $n played clean"
done
play --scene 0 --play-script tests/fixtures/play/playthrough.txt
echo "sanitize: the whole game played clean"
