// The page's half of the browser backend (BackendWeb.cpp), linked in with
// emscripten's --js-library: what only the page can do. It listens to the
// canvas and the document and hands each event to the program, keeps the one
// timer of the event loop, sizes the canvas and fits it into the viewport,
// and copies the presented areas of the frame to the canvas.
//
// The program is called back, never polled: each listener and the timer call
// the exported quillow_page_event(kind, code, shift, x, y), which runs one
// turn of the toolkit's loop and arms the timer for the next deadline.

mergeInto(LibraryManager.library, {
    $QuillowPage: {
        // What the program is told, as quillow_page_event's first argument
        // (the same numbers as BackendWeb.cpp's PageEventKind).
        TimerRang: 0,
        KeyDown: 1,
        MouseDown: 2,
        Resized: 3,
        Shown: 4,

        canvas: null,
        context: null,
        frame: null,
        width: 0,
        height: 0,
        // The pending deadline, on the clock the page and a worker share
        // (performance.timeOrigin + performance.now()), or null.
        deadline: null,
        sequence: 0,
        timeout: 0,
        worker: null,
        workerFailed: false,
        picture: null,
        picturePixels: 0,

        post: function(kind, code, shift, x, y) {
            _quillow_page_event(kind, code, shift, x, y);
        },

        // The timer for the deadline. While the page is visible it is the
        // page's own setTimeout, the cheapest wake-up there is. A hidden tab's
        // timers are slowed to one a second, but a dedicated worker's are
        // not, so while hidden the worker keeps the deadline as well; either
        // may ring first, and the sequence number lets only one count.
        arm: function(delayMs) {
            const page = QuillowPage;
            page.sequence += 1;
            clearTimeout(page.timeout);
            if (delayMs < 0) {
                page.deadline = null;
                return;
            }
            page.deadline = performance.timeOrigin + performance.now() + delayMs;
            // The page's timer is cleared whenever it is armed again, so the
            // one that rings is always the current one; and it is one
            // function for every tick, so a tick leaves nothing to collect.
            page.timeout = setTimeout(page.pageTimerRang, delayMs);
            if (document.hidden)
                page.armWorker();
        },
        armWorker: function() {
            const page = QuillowPage;
            if (page.deadline === null)
                return;
            if (!page.worker && !page.workerFailed)
                page.startWorker();
            if (page.worker)
                page.worker.postMessage([page.sequence, page.deadline]);
        },
        pageTimerRang: function() {
            QuillowPage.ring(QuillowPage.sequence);
        },
        ring: function(sequence) {
            const page = QuillowPage;
            if (sequence !== page.sequence)
                return;
            page.sequence += 1;
            clearTimeout(page.timeout);
            page.deadline = null;
            page.post(page.TimerRang, 0, 0, 0, 0);
        },
        // The worker is this script itself, started again where there is no
        // document (see WebStart.js): a file of the page's own origin, which a
        // strict host allows. A page opened from disk has no origin to load it
        // from, so there the same timer comes from a blob instead.
        startWorker: function() {
            const page = QuillowPage;
            const sources = [];
            if (Module.scriptUrl && location.protocol !== "file:")
                sources.push(function() { return new Worker(Module.scriptUrl); });
            if (Module.timerSource)
                sources.push(function() {
                    const blob = new Blob([Module.timerSource], { type: "text/javascript" });
                    return new Worker(URL.createObjectURL(blob));
                });
            const next = function() {
                page.worker = null;
                while (sources.length) {
                    try {
                        const worker = sources.shift()();
                        worker.onmessage = function(e) { page.ring(e.data); };
                        worker.onerror = function(e) {
                            e.preventDefault();
                            if (page.worker === worker)
                                next();
                        };
                        page.worker = worker;
                        page.armWorker();
                        return;
                    } catch (error) {
                        // Refused by the browser or the host's policy: the next source.
                    }
                }
                // No worker at all: the page's own timer serves, slowed down
                // while hidden.
                page.workerFailed = true;
            };
            next();
        },

        // The frame drawn at one frame pixel per CSS pixel, shrunk to fit a
        // viewport smaller than the page, never enlarged: the browser's own
        // enlargement on a dense screen stays the only one, by whole device
        // pixels. The canvas keeps its size and its frame pixels, so the game
        // plays the same, and a press is mapped back through the shrink.
        //
        // The room is the layout viewport's, which the root element's client
        // size gives. innerWidth will not do: on a phone it is the visual
        // viewport, which the browser zooms out to show a page wider than
        // the screen, so that a frame too wide for an upright phone makes
        // innerWidth as wide as the frame, and the frame never shrinks.
        fit: function() {
            const page = QuillowPage;
            const frame = page.frame;
            if (!frame)
                return;
            const root = document.documentElement;
            const margin = 2 * frame.offsetLeft;
            const room = Math.min((root.clientWidth - margin) / frame.offsetWidth,
                (root.clientHeight - margin) / frame.offsetHeight);
            const scale = Math.max(0.05, Math.min(1, room));
            frame.style.transform = scale < 1 ? "scale(" + scale + ")" : "";
            // The frame's box keeps its size in the layout: the margins take
            // off what the shrink took, so that nothing is left to scroll to.
            frame.style.marginRight = scale < 1 ? -(1 - scale) * frame.offsetWidth + "px" : "";
            frame.style.marginBottom = scale < 1 ? -(1 - scale) * frame.offsetHeight + "px" : "";
            // Shrunk, nearest-neighbour sampling would drop whole rows of
            // pixels: the browser's smoothing shows them all.
            page.canvas.style.imageRendering = scale < 1 ? "auto" : "";
        },
    },

    // Sets up the page for a client area of width by height: the canvas and
    // its listeners, and the frame around it. Returns 0 when the page has no
    // canvas for the game, -1 when the canvas gives no 2D context, 1 when all
    // is well.
    quillow_page_open__deps: ['$QuillowPage'],
    quillow_page_open: function(caption, width, height) {
        const page = QuillowPage;
        const canvas = document.getElementById("canvas");
        if (!canvas)
            return 0;
        const context = canvas.getContext("2d", { alpha: false });
        if (!context)
            return -1;
        const frame = canvas.parentElement;
        page.canvas = canvas;
        page.context = context;
        page.frame = frame;
        page.width = width;
        page.height = height;
        document.title = UTF8ToString(caption);

        const shift = function(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); };
        // Client coordinates back to frame pixels, through any CSS scaling.
        const place = function(e, f) {
            const rect = canvas.getBoundingClientRect();
            const x = rect.width > 0 ? (e.clientX - rect.left) * canvas.width / rect.width : 0;
            const y = rect.height > 0 ? (e.clientY - rect.top) * canvas.height / rect.height : 0;
            f(Math.floor(x), Math.floor(y));
        };
        const focus = function() { canvas.focus({ preventScroll: true }); };
        canvas.addEventListener("keydown", function(e) {
            // Tab still moves the focus; no other key scrolls or navigates.
            if (e.key !== "Tab")
                e.preventDefault();
            page.post(page.KeyDown, e.keyCode, shift(e), 0, 0);
        });
        // mousedown reports a second button pressed while another is held, so
        // it serves the mouse, and pointerdown serves touch and pen.
        // Preventing the default of pointerdown also keeps the browser from
        // making mouse events of a touch, so a tap counts once.
        canvas.addEventListener("mousedown", function(e) {
            e.preventDefault();
            focus();
            place(e, function(x, y) { page.post(page.MouseDown, e.button, shift(e), x, y); });
        });
        canvas.addEventListener("pointerdown", function(e) {
            if (e.pointerType === "mouse")
                return;
            e.preventDefault();
            focus();
            place(e, function(x, y) { page.post(page.MouseDown, 0, shift(e), x, y); });
        });
        // The right button opens no menu; the back and forward buttons
        // navigate on their release unless it is prevented.
        const prevent = function(e) { e.preventDefault(); };
        for (const type of ["contextmenu", "mouseup", "pointerup", "auxclick"])
            canvas.addEventListener(type, prevent);

        // The frame's content box is the client area (its strip below holds
        // the grip, see quillow.css). A change of its size is
        // told to the program, which resizes the canvas in the same task as
        // its repaint, so the picture does not flicker.
        if (frame && typeof ResizeObserver === "function") {
            new ResizeObserver(function(entries) {
                const box = entries[entries.length - 1].contentRect;
                const newWidth = Math.max(1, Math.round(box.width));
                const newHeight = Math.max(1, Math.round(box.height));
                page.fit();
                if (newWidth === page.width && newHeight === page.height)
                    return;
                page.width = newWidth;
                page.height = newHeight;
                page.post(page.Resized, 0, 0, newWidth, newHeight);
            }).observe(frame);
        }
        window.addEventListener("resize", page.fit);
        document.addEventListener("visibilitychange", function() {
            if (document.hidden) {
                page.armWorker();
            } else {
                // The worker's deadline is the page's again.
                if (page.deadline !== null)
                    page.arm(Math.max(0, Math.ceil(page.deadline - performance.timeOrigin - performance.now())));
                page.post(page.Shown, 0, 0, 0, 0);
            }
        });

        // The game runs: the line that the page shows until then goes, before
        // anything is laid out, so the first layout has no text to shape.
        const line = document.getElementById("error");
        if (line)
            line.remove();
        canvas.width = width;
        canvas.height = height;
        if (frame) {
            frame.style.width = width + "px";
            frame.style.height = height + "px";
            frame.hidden = false;
        }
        // Nothing here asks for the layout, which would make the browser lay
        // the page out now and again for the first frame: the resize
        // observer's first call, made once the page is laid out and before it
        // is painted, fits the frame to the viewport, and the focus waits
        // until the first frame is shown.
        requestAnimationFrame(function() { setTimeout(focus, 0); });
        return 1;
    },

    // Arms the timer for delayMs from now, or disarms it when negative.
    quillow_page_arm__deps: ['$QuillowPage'],
    quillow_page_arm: function(delayMs) {
        QuillowPage.arm(delayMs);
    },

    // The canvas's backing store takes the client area's size; that clears
    // it, and the full repaint that follows the resize fills it again.
    quillow_page_size_canvas__deps: ['$QuillowPage'],
    quillow_page_size_canvas: function(width, height) {
        QuillowPage.canvas.width = width;
        QuillowPage.canvas.height = height;
    },

    // Shows areas of the frame: `pixels` is the whole frame in the canvas's
    // own bytes (red, green, blue, alpha), `width` by `height`, and `areas`
    // holds each area's {left, top, width, height}. The picture over the
    // frame's bytes is made once and kept until the frame moves or memory
    // grows (which replaces the buffer under it), and each area goes to the
    // canvas as a dirty rectangle of it: a tick neither allocates nor copies
    // anything outside the areas.
    quillow_page_present__deps: ['$QuillowPage'],
    quillow_page_present: function(pixels, width, height, areas, count) {
        const page = QuillowPage;
        let picture = page.picture;
        if (!picture || page.picturePixels !== pixels || picture.width !== width || picture.height !== height
            || picture.data.buffer !== HEAPU8.buffer) {
            picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
            page.picture = picture;
            page.picturePixels = pixels;
        }
        const at = areas >> 2;
        for (let i = 0; i < count; ++i) {
            const area = at + 4 * i;
            page.context.putImageData(picture, 0, 0, HEAP32[area], HEAP32[area + 1], HEAP32[area + 2], HEAP32[area + 3]);
        }
    },
});
