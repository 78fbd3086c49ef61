# The build's options, in one place, and the compiler flags they set.
option(ORVELLA_WERROR "Treat warnings as errors" OFF)
option(ORVELLA_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(ORVELLA_TESTS "Build the tests" ON)
option(ORVELLA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(ORVELLA_BENCH "Build the benchmarks" OFF)
option(ORVELLA_DEV_SERVER "Load the page from the configured development server" OFF)
# A build for end-to-end tests: a WebDriver service may drive the window. Never for release.
option(ORVELLA_AUTOMATION "Let a WebDriver service drive the window (end-to-end tests only)" OFF)

add_compile_options(-Wall -Wextra -Wpedantic)
# libstdc++ offers <expected> only to a clang that claims the C++20 concepts of clang 19.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  message(FATAL_ERROR "clang 19 or newer is needed for std::expected (try clang++-19)")
endif()
if(ORVELLA_WERROR)
  add_compile_options(-Werror)
endif()
if(ORVELLA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVELLA_FUZZ)
  # Coverage for everything the fuzz targets link; they add the fuzzer's own main. Undefined
  # behaviour ends a run as a crash does, a float's conversion to an integer out of range among
  # it (which -fsanitize=undefined alone leaves out).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
