#!/bin/sh
# The game in a web browser: installs what is missing, builds the libraries once (cached), builds the
# game for WebAssembly and WebGL2, and serves the page on 127.0.0.1.
#   --no-serve   build only, and print the path of the page's index.html
#   --port N     serve on port N (default 8022, or $NINENIGHTS_WEB_PORT)
# NINENIGHTS_JOBS: parallel jobs (default 2). NINENIGHTS_WEB_BUILD_DIR: build folder (default build-web).
# NINENIGHTS_WEB_CACHE: where the libraries are kept (default ~/.cache/ninenights-web).
set -eu
cd "$(dirname "$0")/.."
serve=1
port="${NINENIGHTS_WEB_PORT:-8022}"
while [ $# -gt 0 ]; do
    case "$1" in
    --no-serve) serve=0 ;;
    --port) port="$2"; shift ;;
    -h | --help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "play-web.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

./scripts/web/install.sh
. ./scripts/web/toolchain.sh
prefix="$(./scripts/web/build-deps.sh | tail -1)"
dir="${NINENIGHTS_WEB_BUILD_DIR:-build-web}"
# The sound cache in the browser is named after the sources it was made by.
id="$( (git rev-parse HEAD 2>/dev/null || echo none; git diff HEAD -- src 2>/dev/null) | sha256sum | cut -c1-16)"
cmake --preset web -B "$dir" -DNINENIGHTS_WEB_PREFIX="$prefix" -DNINENIGHTS_BUILD_ID="$id" >/dev/null
cmake --build "$dir" -j "${NINENIGHTS_JOBS:-2}"
page="$(cd "$dir" && pwd)/index.html"
if [ "$serve" -eq 0 ]; then
    echo "$page"
    exit 0
fi
exec python3 scripts/web/serve.py "$dir" --port "$port"
