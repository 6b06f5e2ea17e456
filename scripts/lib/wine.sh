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
