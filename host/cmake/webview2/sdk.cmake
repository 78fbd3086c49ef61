# The WebView2 SDK (ORVELLA_WEBVIEW2_SDK, restored by scripts/webview2-sdk) as one target,
# orvella::webview2_sdk: its headers, the shims that make them compile with MinGW-w64 and the
# generated webview2_sdk.h, which code includes instead of WebView2.h. The loader DLL that ships
# beside the executable is ORVELLA_WEBVIEW2_LOADER.
set(sdk_include "${ORVELLA_WEBVIEW2_SDK}/build/native/include")
set(ORVELLA_WEBVIEW2_LOADER "${ORVELLA_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
foreach(file "${sdk_include}/WebView2.h" "${ORVELLA_WEBVIEW2_LOADER}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "The WebView2 SDK in ${ORVELLA_WEBVIEW2_SDK} has no ${file}")
  endif()
endforeach()

set(generated "${PROJECT_BINARY_DIR}/webview2/include")
add_custom_command(
  OUTPUT "${generated}/webview2_sdk.h"
  COMMAND "${CMAKE_COMMAND}" -DHEADER=${sdk_include}/WebView2.h
          -DOUTPUT=${generated}/webview2_sdk.h -P "${CMAKE_CURRENT_LIST_DIR}/uuids.cmake"
  DEPENDS "${sdk_include}/WebView2.h" "${CMAKE_CURRENT_LIST_DIR}/uuids.cmake"
  COMMENT "Declaring the uuids of the WebView2 interfaces"
  VERBATIM)
add_custom_target(orvella_webview2_uuids DEPENDS "${generated}/webview2_sdk.h")

add_library(orvella_webview2_sdk INTERFACE)
add_library(orvella::webview2_sdk ALIAS orvella_webview2_sdk)
add_dependencies(orvella_webview2_sdk orvella_webview2_uuids)
# The SDK's headers are not ours to warn about.
target_include_directories(orvella_webview2_sdk SYSTEM INTERFACE
  "${generated}" "${CMAKE_CURRENT_LIST_DIR}/shims" "${sdk_include}")
