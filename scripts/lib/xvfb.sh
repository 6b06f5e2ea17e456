# Sourced by the scripts that need a private X server, never the desktop: the
# window tests move the pointer and press keys, and the probes close windows
# by name.
#
#     source scripts/lib/xvfb.sh
#     trap xvfb_stop EXIT       # or call xvfb_stop from the script's own trap
#     xvfb_start NAME [SCREEN]  # NAME prefixes the messages; SCREEN is
#                               # WIDTHxHEIGHTxDEPTH, 1280x1024x24 unless given
#
# xvfb_start starts Xvfb on a display number it picks itself (-displayfd), so
# that servers started side by side never collide, waits until it answers,
# and exports DISPLAY.

xvfb_pid=""

xvfb_start() { # name [screen]
    local name=$1 screen=${2:-1280x1024x24} display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        rm -f "$display_file"
        echo "$name: Xvfb did not start" >&2
        return 1
    fi
    DISPLAY=":$(cat "$display_file")"
    export DISPLAY
    rm -f "$display_file"
    echo "$name: Xvfb on $DISPLAY"
}

xvfb_stop() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
}
