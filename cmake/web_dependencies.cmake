# The browser build's libraries: built by scripts/web/build-deps.sh into NINENIGHTS_WEB_PREFIX, plus
# Debian's header-only ones, each from a folder of its own rather than all of /usr/include. The targets
# have the names the native build finds, so the rest of the build is the same.
set(NINENIGHTS_WEB_PREFIX "" CACHE PATH "Prefix of the libraries built for the browser")
if(NOT EXISTS "${NINENIGHTS_WEB_PREFIX}/lib/libSDL2.a")
    message(FATAL_ERROR "NINENIGHTS_WEB_PREFIX (${NINENIGHTS_WEB_PREFIX}) has no libraries: "
                        "run scripts/play-web.sh, which builds them")
endif()
set(P ${NINENIGHTS_WEB_PREFIX})

set(NN_WEB_HEADERS ${CMAKE_CURRENT_BINARY_DIR}/web_headers)
file(MAKE_DIRECTORY ${NN_WEB_HEADERS})
foreach(folder nlohmann glm CLI stb)
    if(NOT EXISTS ${NN_WEB_HEADERS}/${folder})
        file(CREATE_LINK /usr/include/${folder} ${NN_WEB_HEADERS}/${folder} SYMBOLIC)
    endif()
endforeach()

function(nn_web_headers name)
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${NN_WEB_HEADERS}")
endfunction()
nn_web_headers(nlohmann_json::nlohmann_json)
nn_web_headers(glm::glm)
nn_web_headers(CLI11::CLI11)
set(STB_INCLUDE_DIR ${NN_WEB_HEADERS})

function(nn_web_library name file)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${P}/lib/${file}
                                             INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()
nn_web_library(nn_web_zlib libz.a ${P}/include)
nn_web_library(SQLite::SQLite3 libsqlite3.a ${P}/include)
nn_web_library(SDL2::SDL2 libSDL2.a ${P}/include/SDL2)
nn_web_library(nn_web_freetype libfreetype.a ${P}/include/freetype2)
set_target_properties(nn_web_freetype PROPERTIES INTERFACE_LINK_LIBRARIES nn_web_zlib)
nn_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a ${P}/include/SDL2)
set_target_properties(SDL2_ttf::SDL2_ttf PROPERTIES INTERFACE_LINK_LIBRARIES "nn_web_freetype;SDL2::SDL2")
nn_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a ${P}/include/SDL2)
set_target_properties(SDL2_mixer::SDL2_mixer PROPERTIES INTERFACE_LINK_LIBRARIES SDL2::SDL2)
nn_web_library(meshoptimizer::meshoptimizer libmeshoptimizer.a ${P}/include)
nn_web_library(PkgConfig::LIBZIP libzip.a ${P}/include)
set_target_properties(PkgConfig::LIBZIP PROPERTIES INTERFACE_LINK_LIBRARIES nn_web_zlib)
file(GLOB NN_WEB_ASSIMP ${P}/lib/libassimp*.a)
add_library(assimp::assimp STATIC IMPORTED GLOBAL)
set_target_properties(assimp::assimp PROPERTIES IMPORTED_LOCATION ${NN_WEB_ASSIMP}
    INTERFACE_INCLUDE_DIRECTORIES ${P}/include INTERFACE_LINK_LIBRARIES "${P}/lib/libminizip.a;nn_web_zlib")
# WebGL2 comes with the compiler's own libraries: nothing to load.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED GLOBAL)

set(BULLET_INCLUDE_DIRS ${P}/include/bullet)
set(BULLET_LIBRARIES ${P}/lib/libBulletDynamics.a ${P}/lib/libBulletCollision.a ${P}/lib/libLinearMath.a)
