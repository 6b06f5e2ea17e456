# Sourced by the scripts that run Windows programs (check-windows,
# check-package): a Wine prefix of their own, made once per run, and one Wine
# server for the whole run. The caller keeps an array `cleanup` of commands
# that its EXIT trap runs; the prefix and the server are ended there.

# Makes the prefix and starts the server. No Mono or Gecko, which would only be
# downloaded and are never needed.
start_wine() {
    WINEPREFIX=$(mktemp -d)
    export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    cleanup+=("wineserver -k 2>/dev/null; rm -rf '$WINEPREFIX'")
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # One Wine server for the whole run, and the services Wine runs beside every
    # program started once, here. Otherwise each test's program starts them, they
    # inherit its output, and ctest waits for them to end with the server, seconds
    # after each test.
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Ends the Wine server and starts a new one on the same prefix: a program run
# afterwards meets the server as a player's program would, without the input
# state (a key held down, a window kept on top) that earlier tests' windows
# left in it.
restart_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
}

# The density Wine reports to the programs started from now on, in dots per
# inch: 96 is an ordinary screen, 192 one at 200 %. Wine 8 reports it (a
# program aware of DPI reads 192 from GetDpiForSystem) but, unlike Windows,
# never enlarges a window that is not aware.
wine_set_logpixels() { # dpi
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}

# Every call that asks Windows for DPI awareness, traced by Wine's relay in the
# programs started from now on with WINEDEBUG=+relay, and nothing else. Wine 8
# makes every program aware of each monitor's DPI before it runs, and refuses
# what the program asks for then, so what it asks is all there is to see.
wine_trace_dpi_requests() {
    local calls="user32.SetProcessDpiAwarenessContext;user32.SetThreadDpiAwarenessContext"
    calls+=";shcore.SetProcessDpiAwareness;user32.SetProcessDPIAware"
    wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$calls" /f </dev/null >/dev/null 2>&1
}

# From such a trace on stdin, the calls the executable made itself, in order,
# one a line, as "SetProcessDpiAwarenessContext(fffffffc)=0" (the argument and
# what came back, in hex): those that return into the executable's image. Wine's
# own DLLs switch their threads' awareness back and forth for themselves.
wine_dpi_requests() { # exe
    local base size line thread name argument ret
    base=$((16#$(i686-w64-mingw32-objdump -p "$1" | awk '$1 == "ImageBase" {print $2}')))
    size=$((16#$(i686-w64-mingw32-objdump -p "$1" | awk '$1 == "SizeOfImage" {print $2}')))
    declare -A pending=()
    while IFS= read -r line; do
        if [[ $line =~ ^([0-9a-f]+):Call\ [a-z0-9]+\.([A-Za-z]+)\(([0-9a-f]*)\)\ ret=([0-9a-f]+) ]]; then
            thread=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]} argument=${BASH_REMATCH[3]} ret=$((16#${BASH_REMATCH[4]}))
            ((ret >= base && ret < base + size)) && pending[$thread]="$name($argument)"
        elif [[ $line =~ ^([0-9a-f]+):Ret\ \ [a-z0-9]+\.[A-Za-z]+\(\)\ retval=([0-9a-f]+) ]]; then
            thread=${BASH_REMATCH[1]}
            if [ -n "${pending[$thread]:-}" ]; then
                printf '%s=%x\n' "${pending[$thread]}" "$((16#${BASH_REMATCH[2]}))"
                unset "pending[$thread]"
            fi
        fi
    done < <(tr -d '\0') # the trace holds a stray zero byte or two
}
