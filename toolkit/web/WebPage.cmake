# The game as one web page: the program, its WebAssembly and the page around it
# in one self-contained quillow.html, which works served over http and opened
# straight from disk (a separate .wasm could not be fetched from file://).
function(quillow_web_page target)
    set(shell ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quillow.html)
    set_target_properties(${target} PROPERTIES SUFFIX .html LINK_DEPENDS ${shell})
    # One -s setting per list element: emcc would drop a second one.
    # A throw on the page shows its line and ends the program (see the file).
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WebUncaught.cpp)
    target_link_options(${target} PRIVATE
        --shell-file ${shell}
        -sDISABLE_EXCEPTION_CATCHING=1
        # The backend's wait suspends the program until the next page event.
        # Only the functions on the way down to it are instrumented (with all
        # of them the page would be a fifth larger): main(), the event loop,
        # and the backend's wait. main() calls Run() inside a try block, which
        # emscripten does through JavaScript helpers named invoke_ and a
        # signature, which call back in through dynCall_ and the signature.
        # The browser tests fail at once if the list misses one.
        -sASYNCIFY=1
        "-sASYNCIFY_ONLY=[\"main\",\"dynCall_*\",\"TApplication::*\",\"*WebBackend::WaitEvent*\"]"
        "-sASYNCIFY_IMPORTS=[\"invoke_*\"]"
        -sASYNCIFY_STACK_SIZE=16384
        -sSINGLE_FILE=1
        # Emscripten's HTML minifier crashes on its own output at -O1 and up.
        -sMINIFY_HTML=0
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
        -sINCOMING_MODULE_JS_API=[print,printErr,onAbort])
endfunction()
