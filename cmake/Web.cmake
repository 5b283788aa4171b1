# The browser build (emcmake cmake ... -DKELVRA_WEB_PREFIX=<prefix>), driven by scripts/web/build.sh.
# Libraries come from the prefix scripts/web/build-deps.sh fills with static builds of Debian's
# sources; emscripten's own ports are never used. Programs: kelvra-match (the page) and
# kelvra-bot (under node).
set(KELVRA_WEB_PREFIX "" CACHE PATH "Prefix with the browser builds of SDL2, SDL2_ttf, SDL2_mixer, freetype, zlib")
if(NOT EXISTS "${KELVRA_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "KELVRA_WEB_PREFIX must name the prefix scripts/web/build-deps.sh builds")
endif()
set(KELVRA_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(KELVRA_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# Sources the browser build replaces with the files of a web/ folder next to them.
set(KELVRA_NATIVE_ONLY engine/io/CurlTransport.cpp engine/io/CredentialStore.cpp engine/store/StoreReceipt.cpp
  engine/io/StorageSync.cpp)

# The code throws and catches (number parsing, file reading): real exceptions, not aborts.
# The coroutine types come from <experimental/coroutine> here (engine/core/Portability.h).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
# Built for speed (Release: -O3). -Os or -Oz make the board, the frame and the bot two to three
# times slower for 8 % less program; -Oz at the link alone saves 2 % and costs a fifth of the
# bot's speed. The size comes from the libraries instead (build-deps.sh: TrueType-only freetype).
# HTTP goes over the browser's fetch (engine/io/web/FetchTransport.cpp) in every program.
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576 -sFETCH=1)
# SDL's browser audio and timers call these runtime helpers, which emscripten adds by itself only
# for its own SDL port.
# (Read from a file: their names start with '$', which no shell or build file passes on unharmed.)
file(WRITE ${CMAKE_BINARY_DIR}/web-library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
add_link_options(-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-funcs.json)

function(kelvra_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs "")
  foreach(lib ${ARGN})
    list(APPEND libs "${KELVRA_WEB_PREFIX}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
    INTERFACE_INCLUDE_DIRECTORIES "${KELVRA_WEB_PREFIX}/include;${KELVRA_WEB_PREFIX}/include/SDL2")
endfunction()
kelvra_web_library(PkgConfig::SDL2 SDL2_ttf SDL2_mixer freetype SDL2 z)
kelvra_web_library(ZLIB::ZLIB z)
# No threads, no libcurl (the fetch transport), no desktop keyring and no receipt signing (no
# store key in a page: engine/store/web/StoreReceipt.cpp) in the browser.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::SODIUM INTERFACE IMPORTED GLOBAL)
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::LIBSECRET INTERFACE IMPORTED GLOBAL)

# nlohmann/json is header-only: its Debian headers alone, not the rest of /usr/include.
set(json_dir ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${json_dir})
file(CREATE_LINK /usr/include/nlohmann ${json_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_dir})
