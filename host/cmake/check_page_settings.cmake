# Fails when the page was built with other settings than the host: the page talks to the service
# that its build was given, the host's policy admits the one that the host was given.
#
#   cmake -DPAGE_SETTINGS=<what the page build recorded> -DHOST_SETTINGS=<settings file>
#         -P check_page_settings.cmake

cmake_minimum_required(VERSION 3.25)

set(rebuild "ORVELLA_SETTINGS=${HOST_SETTINGS} npm run build")
if(NOT EXISTS "${PAGE_SETTINGS}")
  message(FATAL_ERROR "${PAGE_SETTINGS} is missing: build the page again, ${rebuild}")
endif()
file(READ "${PAGE_SETTINGS}" page)
file(READ "${HOST_SETTINGS}" host)
string(JSON page_file GET "${page}" settingsFile)
set(differences "")
foreach(key serviceOrigin storageOriginPattern downloadPageUrl updatePublicKey)
  string(JSON page_value GET "${page}" ${key})
  string(JSON host_value GET "${host}" ${key})
  if(NOT page_value STREQUAL host_value)
    string(APPEND differences "\n  ${key}: the page has ${page_value}, the host ${host_value}")
  endif()
endforeach()
if(differences)
  message(FATAL_ERROR "The page was built with ${page_file}, the host with ${HOST_SETTINGS}:"
                      "${differences}\nBuild the page with the host's settings: ${rebuild}")
endif()
