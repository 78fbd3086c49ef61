# What the Windows cross build (host/cmake/mingw-w64.cmake, preset "windows") needs besides the
# compiler: the portable libraries built for it, the header-only ones of the build machine, the
# WebView2 SDK, GoogleTest, and the link that makes an executable need only system DLLs.

# The folders come from the scripts that make them (and that return at once once they have), or
# from the cache where a build is given its own.
function(orvella_folder_from_script variable script what)
  if(NOT ${variable})
    execute_process(COMMAND "${repo_dir}/scripts/${script}" OUTPUT_VARIABLE folder
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT IS_DIRECTORY "${folder}")
      message(FATAL_ERROR "scripts/${script} did not provide ${what}; see its messages above")
    endif()
    set_property(CACHE ${variable} PROPERTY VALUE "${folder}")
  endif()
  message(STATUS "${what}: ${${variable}}")
endfunction()
set(ORVELLA_MINGW_LIBS "" CACHE PATH "libpng, libjpeg and brotli built for Windows (scripts/mingw-libs)")
set(ORVELLA_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's folder (scripts/webview2-sdk)")
orvella_folder_from_script(ORVELLA_MINGW_LIBS mingw-libs "The portable libraries for Windows")
orvella_folder_from_script(ORVELLA_WEBVIEW2_SDK webview2-sdk "The WebView2 SDK")
list(APPEND CMAKE_FIND_ROOT_PATH "${ORVELLA_MINGW_LIBS}")

# Unicode Windows API everywhere; nothing of the narrow API is meant to be called.
add_compile_definitions(UNICODE _UNICODE)
# Every program carries its C++ runtime and threads: it needs only Windows' own DLLs (and
# WebView2Loader.dll beside the executable).
add_link_options(-static)

# Header-only nlohmann_json is the build machine's, through a folder that holds only it: the
# rest of /usr/include must not reach the cross compiler.
set(cross_include "${PROJECT_BINARY_DIR}/cross-include")
file(MAKE_DIRECTORY "${cross_include}")
find_path(ORVELLA_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
file(CREATE_LINK "${ORVELLA_NLOHMANN_INCLUDE}/nlohmann" "${cross_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${cross_include}")
set(nlohmann_json_FOUND TRUE)

# brotli's static decoder, as the Linux build has it from pkg-config.
find_path(ORVELLA_BROTLI_INCLUDE brotli/decode.h REQUIRED)
find_library(ORVELLA_BROTLIDEC brotlidec-static REQUIRED)
find_library(ORVELLA_BROTLICOMMON brotlicommon-static REQUIRED)
add_library(PkgConfig::BROTLIDEC INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::BROTLIDEC SYSTEM INTERFACE "${ORVELLA_BROTLI_INCLUDE}")
target_link_libraries(PkgConfig::BROTLIDEC INTERFACE "${ORVELLA_BROTLIDEC}" "${ORVELLA_BROTLICOMMON}")
# libpng needs zlib, which the cross tree has as a static library too.
find_library(ZLIB_LIBRARY NAMES libz.a z REQUIRED)

include(cmake/webview2/sdk.cmake)

# GoogleTest from the source Debian ships, built with the cross compiler.
if(ORVELLA_TESTS)
  set(googletest_source /usr/src/googletest)
  if(NOT EXISTS "${googletest_source}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source in ${googletest_source} (Debian's googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory("${googletest_source}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND TRUE)
endif()
