# Fails when the settings of a release build would send the token or the user over plain HTTP:
# the service and the download page must be https: addresses, or http: ones on loopback (a
# service on the same machine). The page build makes the same check (settings.ts).
#
#   include(check_release_settings.cmake) and orvella_check_release_settings(<settings file>),
#   or: cmake -DSETTINGS=<settings file> -P check_release_settings.cmake

cmake_minimum_required(VERSION 3.25)

function(orvella_check_release_settings file)
  file(READ "${file}" settings)
  set(plain "")
  foreach(key serviceOrigin downloadPageUrl)
    string(JSON value GET "${settings}" ${key})
    string(TOLOWER "${value}" address)
    # The host ends where the port, the path or anything else begins: "127.0.0.1.example" and
    # "127.0.0.1@example" are not loopback.
    if(NOT address MATCHES "^https://[^/?#]+"
       AND NOT address MATCHES "^http://(localhost|127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])(:[0-9]+)?(/.*)?$")
      string(APPEND plain "\n  \"${key}\": ${value}")
    endif()
  endforeach()
  if(plain)
    message(FATAL_ERROR "${file}: a release build needs https: addresses (http: on loopback only):"
                        "${plain}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvella_check_release_settings("${SETTINGS}")
endif()
