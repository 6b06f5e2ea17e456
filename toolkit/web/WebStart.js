// The end of quillow.js (emscripten's --extern-post-js), outside the program's
// loader, which is the function Quillow above: what starts the game on the
// page, and what the same script does when it runs as the page's timer worker.

// The timer of a hidden tab (see WebLibrary.js): each message is a sequence
// number and a deadline on the clock the page and the worker share, and the
// worker answers with the number when the deadline comes. A new message
// replaces the one before.
function quillowTimer() {
    let timeout = 0;
    onmessage = function(e) {
        clearTimeout(timeout);
        const delay = Math.max(0, Math.ceil(e.data[1] - performance.timeOrigin - performance.now()));
        timeout = setTimeout(function() { postMessage(e.data[0]); }, delay);
    };
}

if (typeof document === "undefined") {
    quillowTimer();
} else {
    (function() {
        // Something went wrong: one line where the game would be, as the
        // desktop prints one to stderr. Only the first line shows; it is the
        // cause. The page holds a line of its own from the start, for a
        // browser or host that never runs this script, and the game removes
        // it once it runs (WebLibrary.js).
        let shown = false;
        const showError = function(text) {
            if (shown)
                return;
            shown = true;
            const line = document.getElementById("error") || document.createElement("p");
            line.id = "error";
            line.hidden = false;
            line.textContent = text;
            const frame = document.getElementById("frame");
            if (frame)
                frame.replaceWith(line);
            else if (!line.isConnected)
                document.body.prepend(line);
        };
        const message = function(error) {
            return error && error.message ? error.message : String(error);
        };
        window.addEventListener("error", function(e) { showError("quillow: " + message(e.error || e.message)); });
        window.addEventListener("unhandledrejection", function(e) { showError("quillow: " + message(e.reason)); });

        if (typeof WebAssembly !== "object") {
            showError("quillow: this browser cannot run WebAssembly, which the game needs");
            return;
        }
        const script = document.currentScript;
        const program = Quillow({
            print: function(text) { console.log(text); },
            printErr: function(text) { console.error(text); showError(text); },
            onAbort: function(what) { showError("quillow: the program stopped (" + what + ")"); },
            showError: showError,
            // Where the timer worker comes from (WebLibrary.js).
            scriptUrl: script ? script.src : "",
            timerSource: "(" + quillowTimer.toString() + ")();",
        });
        // An abort rejects this as well, and has shown its line already.
        program.ready.catch(function() {});
    })();
}
