# Where `cmake --install` puts the game: the program, a desktop entry and the
# bird as its icon in the hicolor theme, so desktops list and group it.
include(GNUInstallDirs)

install(TARGETS quillow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
    install(FILES assets/quillow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 32 48 64 128)
        install(FILES assets/icons/quillow-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quillow.png)
    endforeach()

    if(QUILLOW_TESTS)
        # Installs into a folder of the build tree and checks what landed there.
        add_test(NAME install_layout
            COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                    -P ${CMAKE_CURRENT_LIST_DIR}/CheckInstall.cmake)
    endif()
endif()
