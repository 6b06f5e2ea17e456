# Writes the notices of the code of others that goes into a download, one
# after the other: the pieces in packaging/notices/ (PARTS, a list of files),
# then, for each Wayland protocol whose glue wayland-scanner generated
# (PROTOCOLS, a list of the generated .c files), the copyright and licence the
# protocol's XML carries, which the scanner copies to the top of its code.
# Run with cmake -DOUTPUT=... -DPARTS=... -DPROTOCOLS=... -DNEWLINES=UNIX|CRLF -P,
# the lists separated with |.
string(REPLACE "|" ";" PARTS "${PARTS}")
string(REPLACE "|" ";" PROTOCOLS "${PROTOCOLS}")
set(text "Quillow carries code of other projects, compiled or linked into it.\nTheir notices follow, as each one asks.\n")
foreach(part IN LISTS PARTS)
    file(READ "${part}" notice)
    string(APPEND text "\n\n${notice}")
endforeach()
foreach(glue IN LISTS PROTOCOLS)
    get_filename_component(name "${glue}" NAME)
    string(REGEX REPLACE "-protocol\\.c$" "" name "${name}")
    file(READ "${glue}" code)
    # The second comment of the file: the first names the scanner.
    if(NOT code MATCHES "^/\\*[^\n]*\\*/\n\n/\\*\n(.*)\n \\*/\n")
        message(FATAL_ERROR "${glue} carries no copyright comment")
    endif()
    string(REGEX REPLACE "\n \\*/\n.*" "" notice "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "(^|\n) \\* ?" "\\1" notice "${notice}")
    string(REGEX REPLACE "(^|\n) \\*" "\\1" notice "${notice}")
    set(heading "The Wayland protocol ${name} (its glue, made by wayland-scanner, compiled into the program)")
    string(LENGTH "${heading}" length)
    string(REPEAT "-" ${length} rule)
    string(APPEND text "\n\n${heading}\n${rule}\n\n${notice}\n")
endforeach()
if(NEWLINES STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
