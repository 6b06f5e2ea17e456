# Run by the startup_refusals test: the game started where it cannot show a
# window, or asked to show it where nobody can see it, must say what is wrong in
# one line on stderr, naming the driver, the display and its name, and exit 1;
# never crash, hang or blame something else.
#
# EMULATOR, if set, is what runs the program (qemu-user for a cross build).
#
# Each case runs for at most a minute: long enough for a start under an
# emulator on a loaded machine, so that only a hang fails on time.
#
# Each case: a name | the environment it runs in | what the line must say. Every
# case starts with no display, driver or runtime folder set. GOOD stands for the
# display the tests run on, where there is one, so that a display that works
# is never the one blamed.
cmake_minimum_required(VERSION 3.25)
set(runtime "${CMAKE_CURRENT_BINARY_DIR}/refusals-runtime")
file(MAKE_DIRECTORY "${runtime}")
set(nowhere "XDG_RUNTIME_DIR=${runtime} WAYLAND_DISPLAY=quillow-nowhere")
set(cases
    "no display set||cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"
    "no X server answers|DISPLAY=:9999|cannot open the X display :9999"
    "X driver asked for with no DISPLAY|SDL_VIDEODRIVER=x11|cannot open an X display: DISPLAY is not set"
    "Wayland without a runtime folder|WAYLAND_DISPLAY=quillow-nowhere|cannot open the Wayland display quillow-nowhere: XDG_RUNTIME_DIR is not set"
    "no Wayland compositor there|${nowhere}|cannot open the Wayland display quillow-nowhere"
    "neither Wayland nor X answers|DISPLAY=:9999 ${nowhere}|cannot open the Wayland display quillow-nowhere, nor the X display :9999"
    "neither driver of a list answers|SDL_VIDEODRIVER=x11,wayland DISPLAY=:9999 ${nowhere}|cannot open the X display :9999, nor the Wayland display quillow-nowhere"
    "a driver the game does not have|SDL_VIDEODRIVER=nonsense GOOD|SDL_VIDEODRIVER=nonsense: no video driver nonsense \\(the drivers here are x11, wayland\\)"
    "the dummy driver|SDL_VIDEODRIVER=dummy GOOD|SDL_VIDEODRIVER=dummy: the dummy video driver shows no window \\(the drivers here are x11, wayland\\)"
    "the offscreen driver|SDL_VIDEODRIVER=offscreen GOOD|SDL_VIDEODRIVER=offscreen: the offscreen video driver shows no window \\(the drivers here are x11, wayland\\)"
    "a list ending with the dummy driver|SDL_VIDEODRIVER=x11,dummy GOOD|SDL_VIDEODRIVER=x11,dummy: the dummy video driver shows no window \\(the drivers here are x11, wayland\\)"
)

set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 settings)
    list(GET fields 2 expected)
    separate_arguments(settings UNIX_COMMAND "${settings}")
    if(DEFINED ENV{DISPLAY})
        list(TRANSFORM settings REPLACE "^GOOD$" "DISPLAY=$ENV{DISPLAY}")
    else()
        list(REMOVE_ITEM settings GOOD)
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                            --unset=XDG_RUNTIME_DIR ${settings} ${EMULATOR} "${PROGRAM}"
        RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output TIMEOUT 60)
    string(REGEX MATCHALL "[^\n]+" lines "${errors}")
    list(LENGTH lines count)
    if(NOT result STREQUAL "1")
        string(APPEND failures "${name}: expected exit code 1, got '${result}', with:\n${errors}\n")
    elseif(NOT count EQUAL 1 OR NOT errors MATCHES "^quillow: ${expected}\n$")
        string(APPEND failures "${name}: expected one line 'quillow: ${expected}', got:\n${errors}\n")
    else()
        string(STRIP "${errors}" line)
        message(STATUS "${name}: ${line}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
