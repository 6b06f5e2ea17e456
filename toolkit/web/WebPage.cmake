# The game as a web page: quillow.html, its stylesheet and icons, its web app
# manifest and service worker (to be installed and played offline), and
# quillow.js, which holds the program with its WebAssembly inside. Nothing in
# the page is inline, so a host with a strict Content-Security-Policy can serve
# it; and the WebAssembly travels inside the script, since a page opened
# straight from disk may load a script but not fetch a .wasm beside it.
function(quillow_web_page target)
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(scripts ${here}/WebLibrary.js ${here}/WebPreJs.js ${here}/WebStart.js)
    set_target_properties(${target} PROPERTIES SUFFIX .js LINK_DEPENDS "${scripts}")
    # The rest of the page, beside the script in the build folder, where the
    # browser tests play it.
    set(pageFiles)
    set(assets ${PROJECT_SOURCE_DIR}/assets/icons)
    foreach(pair "${here}/quillow.html|quillow.html" "${here}/quillow.css|quillow.css"
            "${assets}/quillow-64.png|quillow.png" "${here}/quillow.webmanifest|quillow.webmanifest"
            "${assets}/quillow-192.png|quillow-192.png" "${assets}/quillow-512.png|quillow-512.png"
            "${assets}/quillow-maskable-512.png|quillow-maskable-512.png")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 source)
        list(GET pair 1 name)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/${name}
            DEPENDS ${source} VERBATIM)
        list(APPEND pageFiles ${CMAKE_BINARY_DIR}/${name})
        list(APPEND cachedNames ${name})
    endforeach()
    add_custom_target(${target}_page ALL DEPENDS ${pageFiles})
    add_dependencies(${target} ${target}_page)

    # The service worker that keeps the page for a visit without the network:
    # written once the script is linked, since it names a digest of every file
    # it keeps (WebServiceWorker.cmake).
    list(APPEND cachedNames quillow.js)
    set(worker ${CMAKE_BINARY_DIR}/quillow-sw.js)
    add_custom_command(OUTPUT ${worker}
        COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${here}/quillow-sw.js.in -DOUTPUT=${worker} -DFOLDER=${CMAKE_BINARY_DIR}
            "-DFILES=${cachedNames}" -DPROJECT_VERSION=${PROJECT_VERSION} -P ${here}/WebServiceWorker.cmake
        DEPENDS ${here}/quillow-sw.js.in ${here}/WebServiceWorker.cmake ${pageFiles} $<TARGET_FILE:${target}> ${target}
        VERBATIM)
    add_custom_target(${target}_offline ALL DEPENDS ${worker})
    list(APPEND pageFiles ${worker})
    set_property(TARGET ${target} PROPERTY QUILLOW_PAGE_FILES ${pageFiles})

    # A throw on the page shows its line and ends the program (see the file).
    target_sources(${target} PRIVATE ${here}/WebUncaught.cpp)
    
    # One -s setting per list element: emcc would drop a second one.
    target_link_options(${target} PRIVATE
        --js-library ${here}/WebLibrary.js
        --pre-js ${here}/WebPreJs.js
        --extern-post-js ${here}/WebStart.js
        -sDISABLE_EXCEPTION_CATCHING=1
        # The loader is a function, Quillow, which WebStart.js calls only
        # where there is WebAssembly to run.
        -sMODULARIZE=1
        -sEXPORT_NAME=Quillow
        # Compiled and started in the task that loads the script (see
        # WebPreJs.js).
        -sWASM_ASYNC_COMPILATION=0
        -sSINGLE_FILE=1
        -sENVIRONMENT=web
        # The program reads no file: its sprites are compiled in.
        -sFILESYSTEM=0
        # What the page does not use, left out for size: a general-purpose
        # allocator (a small one serves a program that allocates at start-up),
        # longjmp, errno's texts, eval.
        -sMALLOC=emmalloc
        -sSUPPORT_LONGJMP=0
        -sSUPPORT_ERRNO=0
        -sDYNAMIC_EXECUTION=0
        -sTEXTDECODER=2
        # The memory is kept small, which spares the page a full garbage
        # collection during its first ticks: Chromium schedules a full
        # mark-compact (about 5 ms of the main thread) as soon as its heaps
        # and the array buffers, the WebAssembly memory among them, hold 8 MB
        # together before anything has been collected. The page's own heaps
        # hold 4 to 5 MB of that. The game's start-up needs under 2 MB with
        # its stack: the frame (1 MB at 552 by 466), the pictures and the
        # scaled pipes. The stack's deepest use is under 64 KB (the page's
        # tests pass with 64 KB and emscripten's overflow check), so 256 KB
        # leaves room. A larger window grows the memory, as before.
        -sTOTAL_STACK=262144
        -sINITIAL_MEMORY=2097152
        # main() is called by the loader (WebPreJs.js), not by emscripten's
        # callMain, whose exit after main() returns throws.
        -sINVOKE_RUN=0
        -sINCOMING_MODULE_JS_API=[print,printErr,onAbort,instantiateWasm,onRuntimeInitialized])
endfunction()
