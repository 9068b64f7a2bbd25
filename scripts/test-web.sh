#!/bin/sh
# The browser build's test: builds the page (scripts/play-web.sh --no-serve: installs what is missing,
# the libraries once into their cache) and plays it in headless Chromium (tests/web/browser_test.mjs).
# Screenshots and figures go to build-web/test-out. Extra arguments go to the test script
# (--bench SECONDS, --sizes desktop,phone-portrait,phone-landscape).
set -eu
cd "$(dirname "$0")/.."
log="${TMPDIR:-/tmp}/ninenights-web-build.$$"
if ! ./scripts/play-web.sh --no-serve >"$log" 2>&1; then
    tail -40 "$log"
    rm -f "$log"
    echo "test-web.sh: the browser build failed" >&2
    exit 1
fi
page="$(tail -1 "$log")"
rm -f "$log"
dir="$(dirname "$page")"
exec node --experimental-websocket tests/web/browser_test.mjs --page "$dir" --out "$dir/test-out" "$@"
