# The Windows program's packages, made by the build (target "windows-packages", part of all):
# an installer for the user alone (NSIS, orvella-drive.nsi.in) and a portable zip, both named
# with the configured version, each holding the executable and the WebView2 loader beside it.
# Included by packaging.cmake in a Windows build, which has set the configuration's values.
if(NOT TARGET orvella-drive)
  return()
endif()
find_program(ORVELLA_MAKENSIS makensis REQUIRED)

set(windows_packages "${PROJECT_BINARY_DIR}/package")
set(ORVELLA_INSTALLER "${windows_packages}/${ORVELLA_PACKAGE_NAME}-${ORVELLA_VERSION}-setup.exe")
set(ORVELLA_PORTABLE_ZIP
    "${windows_packages}/${ORVELLA_PACKAGE_NAME}-${ORVELLA_VERSION}-portable.zip")
configure_file("${packaging}/orvella-drive.nsi.in" "${packaged}/orvella-drive.nsi" @ONLY)

# The packages hold the program without its debugging information (3 MB of 36).
set(shipped "${packaged}/orvella-drive.exe")
add_custom_command(
  OUTPUT "${shipped}"
  COMMAND "${CMAKE_STRIP}" --strip-all -o "${shipped}" "$<TARGET_FILE:orvella-drive>"
  DEPENDS orvella-drive
  COMMENT "Stripping the program for its packages"
  VERBATIM)

add_custom_command(
  OUTPUT "${ORVELLA_INSTALLER}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${windows_packages}"
  COMMAND "${ORVELLA_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8 "-DEXECUTABLE=${shipped}"
          "-DLOADER=${ORVELLA_WEBVIEW2_LOADER}" "-DOUTFILE=${ORVELLA_INSTALLER}"
          "${packaged}/orvella-drive.nsi"
  DEPENDS "${shipped}" "${packaged}/orvella-drive.nsi" "${ORVELLA_WEBVIEW2_LOADER}"
          "${ORVELLA_ICON_ICO}"
  COMMENT "Making the installer ${ORVELLA_INSTALLER}"
  VERBATIM)

# The zip holds one folder named by the product, to unpack anywhere and start from there.
set(portable "${PROJECT_BINARY_DIR}/portable")
set(portable_folder "${portable}/${ORVELLA_PRODUCT_NAME}")
add_custom_command(
  OUTPUT "${ORVELLA_PORTABLE_ZIP}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${portable}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${portable_folder}" "${windows_packages}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${shipped}" "${ORVELLA_WEBVIEW2_LOADER}"
          "${portable_folder}"
  COMMAND "${CMAKE_COMMAND}" -E chdir "${portable}" "${CMAKE_COMMAND}" -E tar cf
          "${ORVELLA_PORTABLE_ZIP}" --format=zip "${ORVELLA_PRODUCT_NAME}"
  DEPENDS "${shipped}" "${ORVELLA_WEBVIEW2_LOADER}"
  COMMENT "Making the portable zip ${ORVELLA_PORTABLE_ZIP}"
  VERBATIM)

add_custom_target(windows-packages ALL DEPENDS "${ORVELLA_INSTALLER}" "${ORVELLA_PORTABLE_ZIP}")

if(ORVELLA_TESTS)
  # Installs, looks and uninstalls under Wine, in a prefix of its own.
  add_test(NAME packaging.windows-installer
           COMMAND "${packaging}/tests/windows_installer_test.sh" "${packaging}/../cmake/wine-run"
                   "${PROJECT_BINARY_DIR}/wine-installer-prefix" "${ORVELLA_INSTALLER}"
                   "${ORVELLA_PORTABLE_ZIP}" "${shipped}" "${ORVELLA_PRODUCT_NAME}"
                   "${ORVELLA_IDENTIFIER}")
  set_tests_properties(packaging.windows-installer PROPERTIES LABELS "windows" TIMEOUT 300)

  # What it is and imports, against Wine's copies of Windows' own DLLs.
  find_file(ORVELLA_WINE_KERNEL32 kernel32.dll
            PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  cmake_path(GET ORVELLA_WINE_KERNEL32 PARENT_PATH wine_system)
  add_test(NAME packaging.windows-program
           COMMAND "${packaging}/tests/windows_program_test.sh" "${shipped}" "${wine_system}")
  set_tests_properties(packaging.windows-program PROPERTIES LABELS "windows" TIMEOUT 60)
endif()
