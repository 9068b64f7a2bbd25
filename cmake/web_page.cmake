# The browser build's page: ninenights.js, .wasm and .data (scenes with their pictures, the font, the
# furniture archives cut down to the models the scenes use), with the page and its script beside them.
set(NN_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(NN_WEB_FURNITURE ${CMAKE_CURRENT_BINARY_DIR}/furniture)
set(NN_WEB_FURNITURE_STAMP ${NN_WEB_FURNITURE}/packed.stamp)
file(GLOB_RECURSE NN_WEB_SCENE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scenes/*)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
    OUTPUT ${NN_WEB_FURNITURE_STAMP}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/web/pack_models.py
            --scenes ${CMAKE_CURRENT_SOURCE_DIR}/scenes --from /usr/share/sweethome3d/furniture
            --to ${NN_WEB_FURNITURE}
    COMMAND ${CMAKE_COMMAND} -E touch ${NN_WEB_FURNITURE_STAMP}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/web/pack_models.py ${NN_WEB_SCENE_FILES}
    COMMENT "Cutting the furniture archives down to the models the scenes use")
add_custom_target(web_furniture DEPENDS ${NN_WEB_FURNITURE_STAMP})

add_dependencies(ninenights web_furniture)
set_target_properties(ninenights PROPERTIES SUFFIX ".js")
set(NN_WEB_LINK
    -fexceptions
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
    "-sEXPORTED_FUNCTIONS=['_main','_htons','_ntohs','_nn_web_state','_nn_web_suspend','_nn_web_ui_box']"
    "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','IDBFS','ENV','UTF8ToString','ccall','addRunDependency','removeRunDependency']"
    -lidbfs.js
    "SHELL:--js-library ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page_library.js"
    # Each its own option: CMake folds repeated words of a list into one.
    "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/scenes@/game/scenes"
    "SHELL:--preload-file ${NN_WEB_FONT}@${NN_WEB_FONT}"
    "SHELL:--preload-file ${NN_WEB_FURNITURE}/archives@/usr/share/sweethome3d/furniture")
target_link_options(ninenights PRIVATE ${NN_WEB_LINK})
set_property(TARGET ninenights APPEND PROPERTY LINK_DEPENDS
    ${NN_WEB_FURNITURE_STAMP} ${NN_WEB_SCENE_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page_library.js)
foreach(page index.html page.js)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/web/${page} ${CMAKE_CURRENT_BINARY_DIR}/${page} COPYONLY)
endforeach()
