# Libraries of the browser build. The emscripten ports download their sources at build time,
# which we cannot rely on, so scripts/web builds them from Debian's source packages into
# HOOPLAND_WEB_DEPS (prefix/ with SDL2 and FreeType installed, src/ with the unpacked sources);
# the small ones are compiled here. The header-only ones are the machine's own copies, in
# HOOPLAND_WEB_INCLUDE.
set(HOOPLAND_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "Folder of the browser build's libraries")
enable_language(C)
set(HOOPLAND_WEB_INCLUDE "${CMAKE_SOURCE_DIR}/build/web-include" CACHE PATH "Folder of the header-only libraries' copies")
set(web_prefix "${HOOPLAND_WEB_DEPS}/prefix")
set(web_src "${HOOPLAND_WEB_DEPS}/src")
if(NOT EXISTS "${web_prefix}/lib/libSDL2.a")
    message(FATAL_ERROR "The browser build needs its libraries in ${HOOPLAND_WEB_DEPS}: run scripts/web")
endif()

# JavaScript-based exceptions: the engine and the game catch errors (audio devices, JSON).
add_compile_options(-fexceptions)
# The whole page is built for speed (the Release build's -O3). Built for size, all but the code
# that runs every frame, its download was 15 % smaller but it reached its home 1.5 s later on a
# quick phone and 6 s later on a slow one: a cached download is paid once, a start every time.
# WebAssembly's 128-bit vectors, which every current browser runs: the rasterizer's and the text
# blender's SSE2 paths compile to them (Emscripten maps the SSE2 intrinsics one to one or close).
add_compile_options(-msimd128 -msse2)
add_link_options(-msimd128)
# The few C++20 library headers the browser toolchain lacks.
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/include")
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/web/include/hoopland_web_compat.h>")
add_link_options(-fexceptions)

add_library(Threads::Threads INTERFACE IMPORTED)
add_library(PkgConfig::FFMPEG INTERFACE IMPORTED)
add_library(CURL::libcurl INTERFACE IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${HOOPLAND_WEB_INCLUDE}")

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${HOOPLAND_WEB_INCLUDE}"
                                          INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${HOOPLAND_WEB_INCLUDE}")

# Box2D from its own sources.
file(GLOB_RECURSE box2d_sources "${web_src}/box2d/src/*.cpp")
add_library(web_box2d STATIC ${box2d_sources})
target_include_directories(web_box2d PUBLIC "${web_src}/box2d/include" PRIVATE "${web_src}/box2d/src")
target_compile_options(web_box2d PRIVATE -w)
add_library(PkgConfig::BOX2D INTERFACE IMPORTED)
set_target_properties(PkgConfig::BOX2D PROPERTIES INTERFACE_LINK_LIBRARIES web_box2d)

# SDL2 (its emscripten back end: audio through Web Audio, links, surfaces), SDL2_ttf over
# FreeType, SDL2_image with its built-in PNG and JPEG decoders.
add_library(web_sdl2 STATIC IMPORTED)
set_target_properties(web_sdl2 PROPERTIES IMPORTED_LOCATION "${web_prefix}/lib/libSDL2.a"
                      INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include;${web_prefix}/include/SDL2")
add_library(web_freetype STATIC IMPORTED)
set_target_properties(web_freetype PROPERTIES IMPORTED_LOCATION "${web_prefix}/lib/libfreetype.a"
                      INTERFACE_INCLUDE_DIRECTORIES "${web_prefix}/include/freetype2")
add_library(web_sdl2_ttf STATIC "${web_src}/SDL2_ttf/SDL_ttf.c")
target_include_directories(web_sdl2_ttf PUBLIC "${web_src}/SDL2_ttf")
target_link_libraries(web_sdl2_ttf PUBLIC web_sdl2 web_freetype)
target_compile_options(web_sdl2_ttf PRIVATE -w)
file(GLOB image_sources "${web_src}/SDL2_image/IMG*.c")
list(FILTER image_sources EXCLUDE REGEX ".*IMG_(WIC|ImageIO)\\.c$")
add_library(web_sdl2_image STATIC ${image_sources})
target_include_directories(web_sdl2_image PUBLIC "${web_src}/SDL2_image")
target_compile_definitions(web_sdl2_image PRIVATE USE_STBIMAGE LOAD_PNG LOAD_JPG LOAD_BMP SDL_IMAGE_SAVE_PNG=0)
target_link_libraries(web_sdl2_image PUBLIC web_sdl2)
target_compile_options(web_sdl2_image PRIVATE -w)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES "web_sdl2_ttf;web_sdl2_image;web_sdl2")
