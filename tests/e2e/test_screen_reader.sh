# A screen reader's view through AT-SPI, in both languages: every shown control
# of every window named, the focus where the keyboard user needs it (the exit
# question's answer, the about window's Tab, the saving options reached by F6),
# Help found walking the tree, the picture area telling the selection
# (screen_reader.py does the reading and the keys).
# Usage: bash test_screen_reader.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"

# The system Python holds the bindings (python3-pyatspi), the buses come from
# dbus and at-spi2-core.
PYTHON=/usr/bin/python3
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (package dbus)"
command -v dbus-send >/dev/null || skip "dbus-send is not installed (package dbus)"
[ -x "$BUS_LAUNCHER" ] || skip "$BUS_LAUNCHER is not installed (package at-spi2-core)"
# Only a missing module skips; one that is there and fails to load fails below.
"$PYTHON" -c 'import importlib.util, sys; sys.exit(importlib.util.find_spec("pyatspi") is None)' ||
    skip "pyatspi is not installed (package python3-pyatspi)"

PICTURE="$QUORVEL_TESTDATA/pngsuite/basn2c08.png"
[ -f "$PICTURE" ] || { fail "no test picture $PICTURE"; finish; }

start_xvfb "$WORK_DIR"

# A session bus of our own, and the accessibility bus on it, switched on as a
# screen reader switches it on.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
E2E_PIDS+=("$(sed -n 2p <<<"$bus")")
"$BUS_LAUNCHER" --launch-immediately >"$WORK_DIR/bus-launcher.log" 2>&1 &
E2E_PIDS+=($!)
enabled=""
for _ in $(seq 1 50); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null 2>&1; then
        enabled=yes
        break
    fi
    sleep 0.1
done
[ -n "$enabled" ] || { fail "the accessibility bus did not start"; finish; }

# run <en|ru>: the program started in that language, read and driven.
run() {
    local language=$1 dir="$WORK_DIR/$1"
    rm -rf "$dir"
    mkdir -p "$dir/program"
    install -m 755 "$PROGRAM" "$dir/program/quorvel"
    [ "$language" == en ] || printf '[Parameters]\nLanguage=1\n' >"$dir/program/quorvel.ini"
    pushd "$dir/program" >/dev/null
    start_program "$dir/program/quorvel" QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    popd >/dev/null
    if "$PYTHON" "$(dirname "${QUORVEL_E2E_LIB:-$0}")/screen_reader.py" "$PROGRAM_PID" \
        "$language" "$PICTURE" 32 32; then
        pass "$language: the screen reader's checks"
    else
        fail "$language: the screen reader's checks (above)"
    fi
    stop_program
}

run en
run ru
finish
