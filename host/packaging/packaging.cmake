# Installing and packaging: the executable, its desktop entry, its icons in the hicolor theme and
# its AppStream metadata under the install prefix; a Debian package of them made by CPack; and
# the Windows resource script of the executable.
include(GNUInstallDirs)

# The identity comes from the application configuration compiled into the host, so the desktop
# entry, the metadata, the package and the Windows resources never disagree with it.
set(config_source "${PROJECT_SOURCE_DIR}/src/config/app_config.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${config_source}")
file(READ "${config_source}" config_text)
function(orvella_config_value variable pattern)
  if(NOT config_text MATCHES "${pattern} = \"([^\"]*)\"")
    message(FATAL_ERROR "No ${pattern} in ${config_source}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
orvella_config_value(ORVELLA_PRODUCT_NAME "kProductName")
orvella_config_value(ORVELLA_VERSION "kVersion")
orvella_config_value(ORVELLA_IDENTIFIER "kIdentifier")
orvella_config_value(ORVELLA_COMPANY "\\.authors")
orvella_config_value(ORVELLA_DESCRIPTION "\\.description")
orvella_config_value(ORVELLA_PACKAGE_NAME "\\.packageName")
if(NOT ORVELLA_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "The configured version ${ORVELLA_VERSION} is not major.minor.patch")
endif()
set(ORVELLA_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
set(ORVELLA_VERSION_CORE "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
if(NOT ORVELLA_VERSION_CORE VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The project version ${PROJECT_VERSION} differs from the configured "
                      "version ${ORVELLA_VERSION}: change both together")
endif()
set(ORVELLA_EXECUTABLE orvella-drive)

set(packaging "${CMAKE_CURRENT_LIST_DIR}")
set(icons "${PROJECT_SOURCE_DIR}/icons")
set(packaged "${PROJECT_BINARY_DIR}/packaging")
configure_file("${packaging}/it.orvella.drive.desktop.in"
               "${packaged}/${ORVELLA_IDENTIFIER}.desktop" @ONLY)
configure_file("${packaging}/it.orvella.drive.metainfo.xml.in"
               "${packaged}/${ORVELLA_IDENTIFIER}.metainfo.xml" @ONLY)
set(ORVELLA_ICON_ICO "${icons}/icon.ico")
string(REPLACE "," "." ORVELLA_VERSION_DOTTED "${ORVELLA_VERSION_NUMBERS}")
set(ORVELLA_MANIFEST "${packaged}/orvella-drive.manifest")
configure_file("${packaging}/orvella-drive.manifest.in" "${ORVELLA_MANIFEST}" @ONLY)
configure_file("${packaging}/orvella-drive.rc.in" "${packaged}/orvella-drive.rc" @ONLY)

# The Windows program is packaged by packaging/windows.cmake; the rest is Linux's.
if(WIN32)
  include("${packaging}/windows.cmake" OPTIONAL)
  return()
endif()

install(TARGETS orvella-drive RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${packaged}/${ORVELLA_IDENTIFIER}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${packaged}/${ORVELLA_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${icons}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")

# The Debian package. dpkg-shlibdeps finds the packages of the libraries the executable links;
# desktop-file-utils and the icon cache pick up the entry and the icons through dpkg triggers.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${ORVELLA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${ORVELLA_VERSION}")
set(CPACK_PACKAGE_VENDOR "${ORVELLA_COMPANY}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ORVELLA_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Il client desktop di ${ORVELLA_PRODUCT_NAME}: sfoglia, cerca, carica e scarica i tuoi file \
nell'archivio nel cloud, con un'icona nell'area di notifica.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVELLA_COMPANY} <drive@orvella.it>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

if(ORVELLA_TESTS)
  add_subdirectory("${packaging}/tests" "${PROJECT_BINARY_DIR}/packaging/tests")
endif()
