# Run by the no_display tests: the game started where it cannot show a window
# must say so in one line on stderr and exit non-zero, not crash or hang.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        ${DISPLAY_SETTING} "${PROGRAM}"
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output TIMEOUT 20)
if(result EQUAL 0 OR NOT result MATCHES "^[0-9]+$")
    message(FATAL_ERROR "expected a non-zero exit code, got '${result}'")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${errors}")
list(LENGTH lines count)
if(NOT count EQUAL 1 OR NOT errors MATCHES "^quillow: cannot open the display")
    message(FATAL_ERROR "expected one line naming the display on stderr, got:\n${errors}")
endif()
message(STATUS "${errors}")
