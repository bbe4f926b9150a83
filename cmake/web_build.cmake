# The browser program: the desktop's layers with the few files a page cannot run swapped for
# browser ones (listed in web_sources.cmake), and a host of its own in web/src.
include(${CMAKE_CURRENT_LIST_DIR}/web_sources.cmake)

# The assets and the font are packed at fixed paths of the page's file system.
set_property(TARGET hoopland_game PROPERTY INTERFACE_COMPILE_DEFINITIONS HOOPLAND_ASSETS_DIR="/assets")
set_property(TARGET hoopland_game PROPERTY COMPILE_DEFINITIONS HOOPLAND_ASSETS_DIR="/assets")
set(HOOPLAND_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH "Font shipped with the page")

add_executable(hoopland_web ${CMAKE_SOURCE_DIR}/web/src/web_main.cpp ${CMAKE_SOURCE_DIR}/web/src/browser_services.cpp
               ${CMAKE_SOURCE_DIR}/web/src/browser_audio.cpp)
target_link_libraries(hoopland_web PRIVATE hoopland_app)
set_target_properties(hoopland_web PROPERTIES OUTPUT_NAME hoopland SUFFIX ".js")
target_link_options(hoopland_web PRIVATE
    # The heap starts small and grows to what the game needs (a phone counts every megabyte): by
    # 4 MB steps, not by a fifth of its size at a time, whose last step could leave a fifth unused.
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216 -sMEMORY_GROWTH_LINEAR_STEP=4194304
    # The stack: 2 MB, not the toolchain's 5 (the deepest the page goes is measured by
    # web/test/browser_bench.mjs).
    -sTOTAL_STACK=2097152
    -sENVIRONMENT=web -sEXIT_RUNTIME=0 -lidbfs.js
    "--js-library=${CMAKE_SOURCE_DIR}/web/src/library.js"
    "--pre-js=${CMAKE_SOURCE_DIR}/web/src/pre.js"
    "-sEXPORTED_RUNTIME_METHODS=['FS','ccall']"
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_mallinfo']"
    "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets"
    "--preload-file=${HOOPLAND_WEB_FONT}@/assets/fonts/DejaVuSans-Bold.ttf"
    "--exclude-file=*.md")

# The web app's icons, drawn from the game's ball art by a small program run under Node.
add_executable(hoopland_icons ${CMAKE_SOURCE_DIR}/web/src/icon_tool.cpp)
target_link_libraries(hoopland_icons PRIVATE hoopland_game)
set_target_properties(hoopland_icons PROPERTIES SUFFIX ".js")
target_link_options(hoopland_icons PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    -sWASM_ASYNC_COMPILATION=0)  # the Node of these machines has a fetch that cannot read files
