# Fails when a file of the plain layers (the given folders less the backends in them) includes
# anything but the C++ standard library, a portable library of the list below, or the project's
# own plain headers. The platform's headers (POSIX, GTK, GLib, WebKit, Win32, WebView2) belong
# to the backends: shell/gtk/, shell/win32/, platform/posix/ and platform/win32/.
#
#   cmake -DROOT=<src folder> -DFOLDERS=app;config;page;... [-DSTAMP=<file>]
#         -P check_plain_layers.cmake

cmake_minimum_required(VERSION 3.25)

set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution expected filesystem format forward_list fstream functional
  future generator initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map mdspan memory memory_resource mutex new numbers numeric optional ostream print
  queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  spanstream sstream stack stacktrace stdexcept stop_token streambuf string string_view
  syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector version)
# Portable libraries that every platform builds alike.
set(portable_headers brotli/decode.h jpeglib.h nlohmann/json.hpp png.h)
# The project's own headers that the plain layers may use: everything but the backends.
set(plain_prefixes app/ config/ page/ permissions/ services/ shell/ platform/system.h)
set(backend_prefixes shell/gtk/ shell/win32/ platform/posix/ platform/win32/)

set(offences "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.in")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    set(backend FALSE)
    foreach(prefix IN LISTS backend_prefixes)
      string(FIND "${shown}" "${prefix}" at)
      if(at EQUAL 0)
        set(backend TRUE)
      endif()
    endforeach()
    if(backend)
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        if(header IN_LIST standard_headers OR header IN_LIST portable_headers)
          continue()
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        set(plain FALSE)
        foreach(prefix IN LISTS plain_prefixes)
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0)
            set(plain TRUE)
          endif()
        endforeach()
        foreach(prefix IN LISTS backend_prefixes)
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0)
            set(plain FALSE)
          endif()
        endforeach()
        if(plain)
          continue()
        endif()
      else()
        set(header "${line}")
      endif()
      string(APPEND offences "\n  ${shown}: ${header}")
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "The plain layers include platform or backend headers:${offences}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
