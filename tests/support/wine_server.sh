#!/bin/sh
# wine_server.sh start|stop: keeps one wine server up for the prefix in WINEPREFIX while the
# end-to-end tests run the Windows programs, so that each run does not pay for starting one.
set -eu
: "${WINEPREFIX:?}"
# Debian's wine package names the server wineserver; without its alternatives link it is
# wineserver-stable, and the wine64 package has its own in /usr/lib/wine.
wineserver=$(command -v wineserver || command -v wineserver-stable || echo /usr/lib/wine/wineserver)
if ! command -v wine >/dev/null || [ ! -x "$wineserver" ]; then
    echo "wine_server.sh: wine is missing: install Debian's wine and wine64" >&2
    exit 1
fi

case ${1:-} in
start)
    mkdir -p "$WINEPREFIX"
    unset DISPLAY  # headless: the programs and wineboot open no window
    # The server and the helpers wineboot leaves running outlive this script: they must not
    # hold the test runner's output pipes open, or the runner waits for them.
    log=$WINEPREFIX/wine_server.log
    # Persistent, but not for ever: should the stop step never run, the server still leaves
    # a few minutes after its last program.
    "$wineserver" -p300 </dev/null >"$log" 2>&1
    # Creates the prefix on the first run, with no offer to install Mono or Gecko; later runs
    # find it ready.
    if ! WINEDLLOVERRIDES=mscoree,mshtml= wine wineboot -i </dev/null >>"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
    ;;
stop)
    "$wineserver" -k 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
