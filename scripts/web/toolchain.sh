# Sourced: the environment Debian's emscripten needs here. Sets NN_WEB_CACHE.
NN_WEB_CACHE="${NINENIGHTS_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ninenights-web}"
mkdir -p "$NN_WEB_CACHE"
# The packaged system-library cache is frozen: work on a copy that may grow.
if [ ! -d "$NN_WEB_CACHE/emcache/sysroot" ]; then
    rm -rf "$NN_WEB_CACHE/emcache.tmp"
    cp -r /usr/share/emscripten/cache "$NN_WEB_CACHE/emcache.tmp"
    mv "$NN_WEB_CACHE/emcache.tmp" "$NN_WEB_CACHE/emcache"
fi
export EM_CACHE="$NN_WEB_CACHE/emcache"
export EM_FROZEN_CACHE=""
# The compiler's JavaScript parts need Debian's node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
