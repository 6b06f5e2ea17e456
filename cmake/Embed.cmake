# Turns a file into a C++ array at build time, with nothing but CMake itself, so
# the sprites travel inside the executable and nothing is read from disk.
#
# quillow_embed(<target> <symbol> <file>) adds a generated source to <target>
# that defines
#     extern const unsigned char <symbol>[];
#     extern const std::size_t <symbol>Size;

set(QUILLOW_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake")

function(quillow_embed target symbol file)
    get_filename_component(input "${file}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
                -P "${QUILLOW_EMBED_SCRIPT}"
        DEPENDS "${input}" "${QUILLOW_EMBED_SCRIPT}"
        COMMENT "Embedding ${file} as ${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()
