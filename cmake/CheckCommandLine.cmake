# Run by the command_line tests: starts PROGRAM with ARGUMENTS,
# with no display of any kind, and checks its exit code and what it wrote. A
# program that tried to open a window here would fail with another exit code
# and a line about the display, so passing also shows that none was opened.
#   ARGUMENTS       the arguments, separated by spaces
#   EXIT_CODE       the exit code expected
#   STDOUT, STDERR  regular expressions the whole of each stream must match,
#                   but for the newline that ends a stream that is not empty
#   EMULATOR        what runs the program, if anything (wine for Windows builds)
# The arguments are UTF-8, as on every desktop. Wine reads them in the
# locale's encoding, so the locale says UTF-8 too.
separate_arguments(ARGUMENTS UNIX_COMMAND "${ARGUMENTS}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        LC_ALL=C.UTF-8 ${EMULATOR} "${PROGRAM}" ${ARGUMENTS}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
set(failures "")
foreach(stream output errors)
    if(NOT "${${stream}}" STREQUAL "")
        if("${${stream}}" MATCHES "\n$")
            string(REGEX REPLACE "\n$" "" ${stream} "${${stream}}")
        else()
            string(APPEND failures "the ${stream} do not end with a newline\n")
        endif()
    endif()
endforeach()
if(NOT "${result}" STREQUAL "${EXIT_CODE}")
    string(APPEND failures "exit code '${result}', expected ${EXIT_CODE}\n")
endif()
if(NOT output MATCHES "^${STDOUT}$")
    string(APPEND failures "standard output does not match '${STDOUT}':\n${output}\n")
endif()
if(NOT errors MATCHES "^${STDERR}$")
    string(APPEND failures "standard error does not match '${STDERR}':\n${errors}\n")
endif()
if(failures)
    message(FATAL_ERROR "quillow ${ARGUMENTS}:\n${failures}")
endif()
message(STATUS "quillow ${ARGUMENTS}: exit code ${result}, as expected")
