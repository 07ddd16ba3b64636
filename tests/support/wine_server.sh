#!/bin/sh
# wine_server.sh start|stop: keeps one wine server up for the prefix in WINEPREFIX while the
# end-to-end tests run the Windows programs, so that each run does not pay for starting one.
# COSTTOOLS_WINE and COSTTOOLS_WINESERVER name the programs.
set -eu
: "${WINEPREFIX:?}" "${COSTTOOLS_WINE:?}" "${COSTTOOLS_WINESERVER:?}"

case ${1:-} in
start)
    mkdir -p "$WINEPREFIX"
    # The server and the helpers wineboot leaves running outlive this script: they must not
    # hold the test runner's output pipes open, or the runner waits for them.
    log=$WINEPREFIX/wine_server.log
    # Persistent, but not for ever: should the stop step never run, the server still leaves
    # a few minutes after its last program.
    "$COSTTOOLS_WINESERVER" -p300 </dev/null >"$log" 2>&1
    # Creates the prefix on the first run; later runs find it ready.
    if ! "$COSTTOOLS_WINE" wineboot -i </dev/null >>"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
    ;;
stop)
    "$COSTTOOLS_WINESERVER" -k 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
