# Writes a header that includes the SDK's WebView2.h and gives each of its interfaces the uuid
# that MinGW's __uuidof reads (__CRT_UUID_DECL), taken from the MIDL_INTERFACE("...") line
# that opens the interface's definition.
#
#   cmake -DHEADER=<WebView2.h> -DOUTPUT=<webview2_sdk.h> -P uuids.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${HEADER}" text)
set(pattern "MIDL_INTERFACE\\(\"([0-9a-fA-F]+)-([0-9a-fA-F]+)-([0-9a-fA-F]+)-([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])-([0-9a-fA-F]+)\"\\)[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*)")
string(REGEX MATCHALL "${pattern}" interfaces "${text}")
if(NOT interfaces)
  message(FATAL_ERROR "${HEADER} defines no MIDL_INTERFACE")
endif()

set(declarations "")
set(count 0)
foreach(interface IN LISTS interfaces)
  string(REGEX MATCH "${pattern}" _ "${interface}")
  set(lengths "")
  foreach(group 1 2 3 4 5 6 7)
    set(part${group} "${CMAKE_MATCH_${group}}")
  endforeach()
  foreach(group 1 2 3 6)
    string(LENGTH "${part${group}}" length)
    list(APPEND lengths ${length})
  endforeach()
  if(NOT lengths STREQUAL "8;4;4;12")
    message(FATAL_ERROR "${HEADER}: the uuid of ${part7} is malformed")
  endif()
  string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" ", 0x\\1" node_bytes "${part6}")
  string(APPEND declarations "__CRT_UUID_DECL(${part7}, 0x${part1}, 0x${part2}, 0x${part3}, "
                             "0x${part4}, 0x${part5}${node_bytes})\n")
  math(EXPR count "${count} + 1")
endforeach()

file(WRITE "${OUTPUT}.part"
"// Generated at build time from the SDK's WebView2.h: its ${count} interfaces with the uuids
// that __uuidof reads under MinGW-w64. Include this instead of WebView2.h.
#pragma once

#include <WebView2.h>

${declarations}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
