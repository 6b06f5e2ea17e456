// Inside the program's loader (emscripten's --pre-js): how the WebAssembly
// embedded in this script becomes the running module, and where main() starts.
//
// The module is compiled and instantiated at once, in the task that loads the
// script, so the first frame is painted before the browser's next frame. Its
// bytes are the base64 text emscripten puts in wasmBinaryFile; the browser's
// own decoder (Uint8Array.fromBase64) turns them into bytes far faster than a
// loop over atob's characters does, which the other browsers still get.
Module["instantiateWasm"] = function(imports, receiveInstance) {
    const text = wasmBinaryFile.slice(wasmBinaryFile.indexOf(",") + 1);
    let bytes;
    if (typeof Uint8Array.fromBase64 === "function") {
        bytes = Uint8Array.fromBase64(text);
    } else {
        const binary = atob(text);
        bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; ++i)
            bytes[i] = binary.charCodeAt(i);
    }
    let instance;
    try {
        instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), imports);
    } catch (error) {
        // Told apart by cause, not by the browser's wording, which differs
        // from engine to engine: a host's Content-Security-Policy without
        // 'wasm-unsafe-eval' refuses every module, the smallest one there is
        // too, while a browser that cannot run this one runs that. Some
        // engines refuse the compile, WebKit the instance: the smallest
        // module is taken as far as this one was.
        let everyModuleRefused = false;
        try {
            new WebAssembly.Instance(new WebAssembly.Module(new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00])), {});
        } catch (refusal) {
            everyModuleRefused = true;
        }
        Module["showError"](everyModuleRefused
            ? "quillow: the page's host does not allow WebAssembly (its Content-Security-Policy needs script-src 'wasm-unsafe-eval')"
            : "quillow: the browser cannot run the game's WebAssembly (" + error.message + ")");
        // Nothing more runs: the program stays unstarted and says no more.
        return {};
    }
    receiveInstance(instance);
    return instance.exports;
};

// main() runs as soon as the runtime is ready, in the same task, where
// emscripten's own callMain would run it; but callMain ends with exit(), which
// throws to unwind the caller even when main() has returned and the program
// lives on, and the first exception a page throws costs the browser well over
// a millisecond to set up, all before the first frame. The page passes no
// words to the program, so main() has no arguments.
Module["onRuntimeInitialized"] = function() {
    Module["_main"](0, 0);
};
