#!/bin/sh
# Builds the libraries the browser build links, from Debian's source packages, into one prefix in a
# cache folder named after their Debian versions (and this recipe), so that it happens once per machine.
# Prints the prefix on its last line. Needs emscripten and a deb-src entry (scripts/play-web.sh sees to
# both). NINENIGHTS_WEB_CACHE picks the cache folder; NINENIGHTS_JOBS the parallel jobs (default 2).
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/toolchain.sh"

SOURCES="libsdl2 libsdl2-mixer libsdl2-ttf freetype bullet sqlite3 zlib libzip assimp meshoptimizer"
jobs="${NINENIGHTS_JOBS:-2}"

# The key: every source package's version, the compiler's, and this file's contents.
versions=""
for s in $SOURCES; do
    dsc="$(apt-get source --print-uris -qq "$s" | awk '/\.dsc/ { print $2 }')"
    [ -n "$dsc" ] || { echo "build-deps: no source package $s (is there a deb-src entry?)" >&2; exit 1; }
    versions="$versions $dsc"
done
key="$( (echo "$versions"; emcc --version | head -1; cat "$0") | sha256sum | cut -c1-16)"
root="$NN_WEB_CACHE/deps-$key"
prefix="$root/prefix"
if [ -f "$root/complete" ]; then
    echo "$prefix"
    exit 0
fi
echo "build-deps: building into $root (versions:$versions)" >&2
mkdir -p "$root/src" "$prefix/lib" "$prefix/include"
start=$(date +%s)

step() { # name, then the commands run unless name's stamp exists
    name="$1"
    shift
    if [ ! -f "$root/$name.done" ]; then
        t0=$(date +%s)
        echo "build-deps: $name" >&2
        "$@"
        echo "$(($(date +%s) - t0))" > "$root/$name.done"
        echo "build-deps: $name took $(cat "$root/$name.done") s" >&2
    fi
}

fetch() {
    cd "$root/src"
    for s in $SOURCES; do
        apt-get source -qq --download-only "$s" >/dev/null
    done
    for d in *.dsc; do
        dpkg-source --no-check -x "$d" >/dev/null
    done
}
srcdir() { # the unpacked folder of a source package
    for d in "$root/src/$1"-*/ "$root/src/$1"_*/; do
        [ -d "$d" ] && { echo "${d%/}"; return; }
    done
    echo "build-deps: no unpacked source for $1" >&2
    exit 1
}

cmake_lib() { # name, source folder, then CMake options
    name="$1"
    src="$2"
    shift 2
    rm -rf "$root/build-$name"
    emcmake cmake -S "$src" -B "$root/build-$name" -G Ninja -Wno-dev \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        "$@" >"$root/build-$name.log" 2>&1 || { tail -30 "$root/build-$name.log" >&2; exit 1; }
    cmake --build "$root/build-$name" -j "$jobs" >>"$root/build-$name.log" 2>&1 \
        || { tail -30 "$root/build-$name.log" >&2; exit 1; }
    cmake --install "$root/build-$name" >>"$root/build-$name.log" 2>&1
    rm -rf "$root/build-$name"
}

zlib() {
    # Its CMake file wants a Windows resource the Debian tree leaves out: compile the library by hand.
    src="$(srcdir zlib)"
    out="$root/build-zlib"
    rm -rf "$out" && mkdir -p "$out"
    cp "$src/zconf.h.in" "$out/zconf.h"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
        trees uncompr zutil; do
        emcc -O2 -DHAVE_UNISTD_H -I"$out" -c "$src/$c.c" -o "$out/$c.o"
    done
    emar rcs "$prefix/lib/libz.a" "$out"/*.o
    cp "$out/zconf.h" "$src/zlib.h" "$prefix/include/"
    # minizip, which the model importer's zip reading wants
    mkdir -p "$prefix/include/minizip"
    for c in ioapi unzip zip; do
        emcc -O2 -I"$prefix/include" -DUSE_FILE32API -c "$src/contrib/minizip/$c.c" -o "$out/mz_$c.o"
        cp "$src/contrib/minizip/$c.h" "$prefix/include/minizip/"
    done
    emar rcs "$prefix/lib/libminizip.a" "$out"/mz_*.o
    rm -rf "$out"
}

sdl2() {
    cmake_lib sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}
freetype() {
    cmake_lib freetype "$(srcdir freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include"
}
sdl2_ttf() {
    cmake_lib sdl2_ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF \
        -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
        -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
}
sdl2_mixer() {
    # The game makes its own samples: no codec but plain wave files.
    cmake_lib sdl2_mixer "$(srcdir libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_INSTALL=ON \
        -DSDL2MIXER_WAVE=ON -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OGG=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3=OFF \
        -DSDL2MIXER_VENDORED=OFF
}
bullet() {
    cmake_lib bullet "$(srcdir bullet)" -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF -DBUILD_PYBULLET=OFF \
        -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
        -DUSE_DOUBLE_PRECISION=OFF -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF
}
sqlite() {
    # The amalgamation is made natively (it needs tclsh), then compiled once, single-threaded.
    src="$(srcdir sqlite3)"
    out="$root/build-sqlite"
    rm -rf "$out" && mkdir -p "$out"
    (cd "$out" && "$src/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) \
        || { tail -30 "$out"/*.log >&2; exit 1; }
    emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$out/sqlite3.c" -o "$out/sqlite3.o"
    emar rcs "$prefix/lib/libsqlite3.a" "$out/sqlite3.o"
    cp "$out/sqlite3.h" "$prefix/include/"
    rm -rf "$out"
}
libzip() {
    # CMake's size checks read wasm objects wrongly: say the sizes.
    cmake_lib libzip "$(srcdir libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4
}
meshoptimizer() {
    cmake_lib meshoptimizer "$(srcdir meshoptimizer)" -DMESHOPT_BUILD_DEMO=OFF -DMESHOPT_BUILD_GLTFPACK=OFF \
        -DMESHOPT_BUILD_SHARED_LIBS=OFF
}
assimp() {
    # Only the OBJ importer; Debian's patches want draco, which OBJ never needs.
    mkdir -p "$root/nodraco"
    : >"$root/nodraco/dracoConfig.cmake"
    cmake_lib assimp "$(srcdir assimp)" -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF \
        -DASSIMP_BUILD_OBJ_IMPORTER=ON -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_TESTS=OFF \
        -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_ZLIB=OFF \
        -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INSTALL_PDB=OFF -DASSIMP_BUILD_DRACO=OFF \
        -Ddraco_DIR="$root/nodraco" -DCMAKE_CXX_FLAGS="-I/usr/include/utf8cpp -I$prefix/include" \
        -DCMAKE_C_FLAGS="-I$prefix/include" \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DMINIZIP_LIBRARIES="$prefix/lib/libminizip.a" -DMINIZIP_INCLUDE_DIRS="$prefix/include/minizip"
}

step fetch fetch
step zlib zlib
step sqlite sqlite
step sdl2 sdl2
step freetype freetype
step sdl2_ttf sdl2_ttf
step sdl2_mixer sdl2_mixer
step bullet bullet
step libzip libzip
step meshoptimizer meshoptimizer
step assimp assimp
rm -rf "$root/src"
echo "$(($(date +%s) - start))" >"$root/complete"
echo "build-deps: done in $(cat "$root/complete") s" >&2
echo "$prefix"
