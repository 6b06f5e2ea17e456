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
        // The script runs in the page's head, before the body is read: from
        // here the page's own line is hidden (quillow.css) until the game
        // either runs, which removes it, or fails, which shows it again
        // with its cause. No browser paints a failure while the game is on
        // its way, however slow the link.
        const root = document.documentElement;
        root.classList.add("starting");

        // Something went wrong: one line where the game would be, as the
        // desktop prints one to stderr. Only the first line shows; it is the
        // cause.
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
            else if (!line.isConnected && document.body)
                document.body.prepend(line);
            root.classList.remove("starting");
        };
        const message = function(error) {
            return error && error.message ? error.message : String(error);
        };
        window.addEventListener("error", function(e) { showError("quillow: " + message(e.error || e.message)); });
        window.addEventListener("unhandledrejection", function(e) { showError("quillow: " + message(e.reason)); });

        const script = document.currentScript;
        const start = function() {
            if (typeof WebAssembly !== "object") {
                showError("quillow: this browser cannot run WebAssembly, which the game needs");
                return;
            }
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
        };
        // The game starts as soon as its canvas is there.
        if (document.getElementById("canvas") || document.readyState !== "loading")
            start();
        else
            document.addEventListener("DOMContentLoaded", start);

        // Kept for a visit without the network, once the page has loaded
        // (quillow-sw.js). A page opened from disk has no origin to keep it
        // under, and needs none.
        if ("serviceWorker" in navigator && script && location.protocol !== "file:") {
            window.addEventListener("load", function() {
                navigator.serviceWorker.register(new URL("quillow-sw.js", script.src).href).catch(function(error) {
                    console.warn("quillow: the page will not play offline (" + message(error) + ")");
                });
            });
        }
    })();
}
