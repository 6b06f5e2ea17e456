# Run by the command_line tests: starts PROGRAM with ARGUMENTS,
# with no display of any kind, and checks its exit code and what it wrote. A
# program that tried to open a window here would fail with another exit code
# and a line about the display, so passing also shows that none was opened.
#   ARGUMENTS       the arguments, separated by spaces; a last one of
#                   '>/dev/full' or '>&-' sends standard output, as a shell
#                   would, to a full disk or nowhere (a closed stream)
#   EXIT_CODE       the exit code expected
#   STDOUT, STDERR  regular expressions the whole of each stream must match,
#                   but for the newline that ends a stream that is not empty
#   EMULATOR        what runs the program, if anything (wine for Windows builds)
# The arguments are UTF-8, as on every desktop. Wine reads them in the
# locale's encoding, so the locale says UTF-8 too.
separate_arguments(ARGUMENTS UNIX_COMMAND "${ARGUMENTS}")
set(redirect "")
set(output "")
set(closeOutput "")
if(ARGUMENTS MATCHES "(^|;)>/dev/full$")
    list(POP_BACK ARGUMENTS)
    set(redirect OUTPUT_FILE /dev/full)
elseif(ARGUMENTS MATCHES "(^|;)>&-$")
    # Only a shell closes a stream before the program starts.
    list(POP_BACK ARGUMENTS)
    set(closeOutput sh -c "exec \"$@\" >&-" sh)
endif()
if(NOT redirect)
    set(redirect OUTPUT_VARIABLE output)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        LC_ALL=C.UTF-8 ${closeOutput} ${EMULATOR} "${PROGRAM}" ${ARGUMENTS}
    RESULT_VARIABLE result ${redirect} ERROR_VARIABLE errors TIMEOUT 60)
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
# The command as the log shows it: a very long argument is cut short there too.
string(JOIN " " command quillow ${ARGUMENTS})
string(LENGTH "${command}" length)
if(length GREATER 120)
    string(SUBSTRING "${command}" 0 100 command)
    string(APPEND command "... (${length} characters)")
endif()
if(failures)
    message(FATAL_ERROR "${command}:\n${failures}")
endif()
message(STATUS "${command}: exit code ${result}, as expected")
