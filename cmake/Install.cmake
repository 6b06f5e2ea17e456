# Where `cmake --install` puts the game, and the packages CPack makes from it.
#
# On Linux: the program, a desktop entry and the bird as its icon in the hicolor
# theme, so desktops list and group it; the store metadata, the manual page and
# the copyright and changelog. debian/ packages that install (scripts/package
# builds it with dpkg-buildpackage).
# On Windows: quillow.exe with the licence and a short README, as text files
# with CR LF line ends, which `cpack -G ZIP` makes the download of. For the
# browser: the page with the licence and a README, zipped the same way.
include(GNUInstallDirs)

# The game's name in software centres, in reverse-DNS form, and its addresses.
# The example.org names stand for the project's site until it has one; nothing
# fetches them while building or checking.
set(QUILLOW_APP_ID "org.example.quillow")
set(QUILLOW_HOMEPAGE "https://quillow.example.org/")
set(QUILLOW_SCREENSHOT_URL "${QUILLOW_HOMEPAGE}screenshots/quillow-${PROJECT_VERSION}.png")
set(QUILLOW_MAINTAINER "The Quillow developers <developers@quillow.example.org>")

set(QUILLOW_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(QUILLOW_STAGED ${CMAKE_BINARY_DIR}/packaging)

# Everything installed is for every user to read, whatever the umask of whoever
# installs or packs it: folders 0755, files 0644, the program 0755. install()
# gives files their modes itself, but makes each folder on the way with mkdir,
# which the umask cuts down (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS too).
# So the first step of the install notes which of the folders it will fill are
# missing, up to the first that exists, and the last step gives those 0755.
# Folders that were there keep their modes (Debian's /usr/local is 2775).
# quillow_install_folders(<folder relative to the prefix>...), the first step,
# names the folders; quillow_open_installed_folders(), the last, opens them.
function(quillow_install_folders)
    install(CODE "set(quillowFolders \"${ARGN}\")")
    install(CODE [[
        set(quillowMadeFolders "")
        foreach(folder IN LISTS quillowFolders)
            set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
            cmake_path(NORMAL_PATH path)
            string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
            while(NOT path STREQUAL "" AND NOT EXISTS "${path}")
                list(APPEND quillowMadeFolders "${path}")
                cmake_path(GET path PARENT_PATH path)
            endwhile()
        endforeach()
        list(REMOVE_DUPLICATES quillowMadeFolders)]])
endfunction()
function(quillow_open_installed_folders)
    install(CODE [[
        foreach(path IN LISTS quillowMadeFolders)
            file(CHMOD "${path}" DIRECTORY_PERMISSIONS
                OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        endforeach()]])
endfunction()
# CPack makes some folders of its own before it installs,
# by the umask too: a script of its opens them once all is staged.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageModes.cmake)

# quillow_notices(<name> <newlines> <part>...): the notices of the code of
# others in the program, written at build time to QUILLOW_STAGED/<name>: the
# parts named (files of packaging/notices/, without .txt), and the licences of
# the Wayland protocols whose glue the program carries. scripts/check-package
# holds them to what the linker's map says went into the program.
function(quillow_notices name newlines)
    set(parts "")
    foreach(part IN LISTS ARGN)
        list(APPEND parts ${QUILLOW_PACKAGING}/notices/${part}.txt)
    endforeach()
    set(protocols "")
    if(TARGET quillow_wayland_protocols)
        get_target_property(sources quillow_wayland_protocols SOURCES)
        list(FILTER sources INCLUDE REGEX "-protocol\\.c$")
        set(protocols ${sources})
    endif()
    # (A semicolon would split the command's arguments: the lists go with |.)
    string(REPLACE ";" "|" partList "${parts}")
    string(REPLACE ";" "|" protocolList "${protocols}")
    add_custom_command(OUTPUT ${QUILLOW_STAGED}/${name}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QUILLOW_STAGED}/${name} "-DPARTS=${partList}" "-DPROTOCOLS=${protocolList}"
            -DNEWLINES=${newlines} -P ${PROJECT_SOURCE_DIR}/cmake/Notices.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/cmake/Notices.cmake ${parts} ${protocols}
        COMMENT "Writing the notices of the code of others in the program" VERBATIM)
    add_custom_target(quillow_notices ALL DEPENDS ${QUILLOW_STAGED}/${name})
    if(protocols)
        add_dependencies(quillow_notices quillow_wayland_protocols)
    endif()
endfunction()

if(WIN32 OR EMSCRIPTEN)
    quillow_install_folders(.)
    if(WIN32)
        install(TARGETS quillow RUNTIME DESTINATION .)
        set(platform windows)
        set(lineEnds CRLF) # what Windows' own text files have
        set(CPACK_PACKAGE_FILE_NAME quillow-${PROJECT_VERSION}-win32)
    else()
        # The page: its script, and the HTML, stylesheet and icon beside it.
        get_target_property(pageFiles quillow QUILLOW_PAGE_FILES)
        install(FILES $<TARGET_FILE:quillow> ${pageFiles} DESTINATION .)
        set(platform web)
        set(lineEnds UNIX)
        set(CPACK_PACKAGE_FILE_NAME quillow-${PROJECT_VERSION}-web)
    endif()
    foreach(pair "LICENSE|LICENSE.txt" "packaging/${platform}/README.txt|README.txt")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 source)
        list(GET pair 1 name)
        configure_file(${PROJECT_SOURCE_DIR}/${source} ${QUILLOW_STAGED}/${name} @ONLY NEWLINE_STYLE ${lineEnds})
        install(FILES ${QUILLOW_STAGED}/${name} DESTINATION .)
    endforeach()
    # Beside stb, the Windows program has mingw-w64's runtime and threads and
    # GCC's C++ runtime linked in; the page, Emscripten's runtime, its C
    # library (musl) and the LLVM runtimes.
    if(WIN32)
        quillow_notices(NOTICES.txt CRLF stb mingw-w64-runtime gdtoa winpthreads gcc-runtime)
    else()
        quillow_notices(NOTICES.txt UNIX stb emscripten musl llvm-runtimes)
    endif()
    install(FILES ${QUILLOW_STAGED}/NOTICES.txt DESTINATION .)
    quillow_open_installed_folders()

    set(CPACK_GENERATOR ZIP)
    # The files at the top of the zip: Windows unpacks them into a folder
    # named after the zip.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    include(CPack)
    return()
endif()

# Debian puts games in /usr/games; elsewhere the program goes with the others.
set(QUILLOW_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the program is installed (Debian: games)")
# The Debian package wants its own name for the documentation folder, and so
# do other installs: share/doc/quillow, not CMake's share/doc/Quillow.
set(QUILLOW_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillow)

set(iconSizes 16 32 48 64 128)
set(folders ${QUILLOW_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo
    ${QUILLOW_INSTALL_DOCDIR} ${CMAKE_INSTALL_MANDIR}/man6)
foreach(size IN LISTS iconSizes)
    list(APPEND folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
quillow_install_folders(${folders})

install(TARGETS quillow RUNTIME DESTINATION ${QUILLOW_INSTALL_BINDIR})
# A stripped install (as CPack makes) also drops the compiler's notes, as
# Debian's own dh_strip does: they are of no use to anyone running the game.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILLOW_INSTALL_BINDIR}/quillow\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
install(FILES ${QUILLOW_PACKAGING}/linux/quillow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS iconSizes)
    install(FILES assets/icons/quillow-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME quillow.png)
endforeach()

configure_file(${QUILLOW_PACKAGING}/linux/quillow.metainfo.xml.in
    ${QUILLOW_STAGED}/${QUILLOW_APP_ID}.metainfo.xml @ONLY)
install(FILES ${QUILLOW_STAGED}/${QUILLOW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
configure_file(${QUILLOW_PACKAGING}/linux/copyright ${QUILLOW_STAGED}/copyright @ONLY)
install(FILES ${QUILLOW_STAGED}/copyright DESTINATION ${QUILLOW_INSTALL_DOCDIR})
# The Linux program links its C and C++ runtimes and every other library
# shared, each installed with its own notices; compiled in are stb and the
# Wayland protocols' glue, and linked in whatever helpers of libgcc the
# processor needs (its atomics on arm64).
quillow_notices(NOTICES UNIX stb gcc-runtime)
install(FILES ${QUILLOW_STAGED}/NOTICES DESTINATION ${QUILLOW_INSTALL_DOCDIR})

# The manual page and the changelog, compressed as Debian wants them: as small
# as gzip makes them, and without a time stamp or name inside (-n), so the same
# sources always give the same bytes.
configure_file(${QUILLOW_PACKAGING}/linux/quillow.6 ${QUILLOW_STAGED}/quillow.6 @ONLY)
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(pair "${QUILLOW_STAGED}/quillow.6|quillow.6.gz" "${QUILLOW_PACKAGING}/linux/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${QUILLOW_STAGED}/${name}
        COMMAND ${GZIP} -9nc ${source} > ${QUILLOW_STAGED}/${name}
        DEPENDS ${source}
        COMMENT "Compressing ${name}")
    list(APPEND compressed ${QUILLOW_STAGED}/${name})
endforeach()
add_custom_target(quillow_documentation ALL DEPENDS ${compressed})
install(FILES ${QUILLOW_STAGED}/quillow.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QUILLOW_STAGED}/changelog.gz DESTINATION ${QUILLOW_INSTALL_DOCDIR})
quillow_open_installed_folders()

if(QUILLOW_TESTS)
    # Installs into a folder of the build tree and checks what landed there.
    add_test(NAME install_layout
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                -DBINDIR=${QUILLOW_INSTALL_BINDIR} -DAPP_ID=${QUILLOW_APP_ID}
                -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
    # The manual page says what the program does, where both speak of it.
    add_test(NAME manual_page
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quillow> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                -DPAGE=${QUILLOW_STAGED}/quillow.6 -P ${CMAKE_CURRENT_LIST_DIR}/CheckManualPage.cmake)
endif()
