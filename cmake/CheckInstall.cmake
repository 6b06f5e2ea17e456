# Run by the install_layout test: installs into PREFIX and checks the result.
# The install runs under the strictest umask, as a careful administrator's
# may be: what lands must still be for every user to read.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" --install \"$1\" --prefix \"$2\""
                        "${CMAKE_COMMAND}" "${BUILD_DIR}" "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()
# Folders and the program 0755, every other file 0644.
execute_process(COMMAND find "${PREFIX}"
                        ( -type d -o -path "*/${BINDIR}/quillow" ) ! -perm 0755 -printf "%m %p\n"
                        -o -type f ! -path "*/${BINDIR}/quillow" ! -perm 0644 -printf "%m %p\n"
    OUTPUT_VARIABLE wrongModes COMMAND_ERROR_IS_FATAL ANY)
if(NOT wrongModes STREQUAL "")
    message(FATAL_ERROR "installed under umask 077, with modes not for every user:\n${wrongModes}")
endif()

foreach(path ${BINDIR}/quillow share/applications/quillow.desktop
        share/icons/hicolor/16x16/apps/quillow.png share/icons/hicolor/48x48/apps/quillow.png
        share/icons/hicolor/128x128/apps/quillow.png share/metainfo/${APP_ID}.metainfo.xml
        share/man/man6/quillow.6.gz share/doc/quillow/copyright share/doc/quillow/changelog.gz)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/quillow.desktop"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${output}")
endif()

# Docks group a window with its entry by the window's class.
file(STRINGS "${PREFIX}/share/applications/quillow.desktop" wmClass REGEX "^StartupWMClass=quillow$")
if(NOT wmClass)
    message(FATAL_ERROR "the desktop entry does not name the window class quillow")
endif()

# The store metadata, against the desktop entry and icons beside it, as a
# software centre reads them. Offline: the addresses in it are not fetched.
find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --pedantic --no-net --no-color "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^[^\n]*successful\\.?\n$")
    message(FATAL_ERROR "appstreamcli validate-tree:\n${output}")
endif()
message(STATUS "install layout as expected")
