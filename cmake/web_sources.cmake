# The browser program's sources: the desktop's layers with the few files a page cannot run
# (libcurl and FFmpeg on worker threads, libraries opened at run time, a process lock) taken
# out, and the browser's own files (web/src) put in their place, as listed here. A desktop file
# named here that its layer does not have stops the configuration, so a renamed or moved file
# cannot slip into the page unseen.
function(hoopland_browser_files layer)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DESKTOP;BROWSER")
    get_target_property(sources ${layer} SOURCES)
    foreach(file ${arg_DESKTOP})
        if(NOT "${CMAKE_SOURCE_DIR}/${file}" IN_LIST sources)
            message(FATAL_ERROR "cmake/web_sources.cmake: ${layer} has no ${file} to leave out of the browser build")
        endif()
        list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${file}")
    endforeach()
    foreach(file ${arg_BROWSER})
        if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${file}")
            message(FATAL_ERROR "cmake/web_sources.cmake: no ${file} for ${layer}")
        endif()
        list(APPEND sources "${CMAKE_SOURCE_DIR}/${file}")
    endforeach()
    set_property(TARGET ${layer} PROPERTY SOURCES ${sources})
endfunction()

hoopland_browser_files(hoopland_platform
    DESKTOP platform/web/web_requests.cpp platform/web/curl_api.cpp platform/video/video_stream.cpp
            platform/video/video_encoder.cpp platform/video/clip_file.cpp platform/video/ffmpeg_api.cpp
    # Requests over fetch; no libcurl (so Retry-After dates are not read); no video.
    BROWSER web/src/fetch_web_requests.cpp web/src/browser_fetch.cpp web/src/curl_standin.cpp
            web/src/browser_video.cpp)
# Nothing is opened at run time there: the page links what it has.
hoopland_browser_files(engine_core DESKTOP engine/core/shared_library.cpp)
hoopland_browser_files(engine_render DESKTOP engine/render/sdl_image_api.cpp BROWSER web/src/sdl_image_linked.cpp)
# Tabs, not processes, share the browser's save folder: its lock is the page's Web Lock.
hoopland_browser_files(engine_io DESKTOP engine/io/folder_lock.cpp BROWSER web/src/browser_folder_lock.cpp)
