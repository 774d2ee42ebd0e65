# Shared helpers of the end-to-end tests: a private X server, the program started
# and stopped like a user would, and the settings file read back.
# Sourced by test_*.sh; they are run as: bash test_x.sh <program> <work dir>.

set -euo pipefail

# A desktop session has a UTF-8 locale; without one (a bare CI shell) Qt writes a
# Russian title into WM_NAME as Latin-1 text, and xdotool, which searches WM_NAME,
# never finds the window.
case "$(locale charmap 2>/dev/null)" in
UTF-8) ;;
*) export LC_ALL=C.UTF-8 ;;
esac

E2E_PIDS=()
E2E_FAILURES=0

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    E2E_FAILURES=$((E2E_FAILURES + 1))
}

pass() {
    echo "ok: $*"
}

# expect_eq <what> <expected> <actual>
expect_eq() {
    if [ "$2" == "$3" ]; then
        pass "$1"
    else
        fail "$1: expected '$2', got '$3'"
    fi
}

# under_ci: true when CI runs the tests (CI set, as CI services set it, to anything
# but false or 0).
under_ci() {
    [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]
}

# skip <reason>: the test cannot run on this machine; ctest counts exit 77 as skipped
# (SKIP_RETURN_CODE in tests/e2e/CMakeLists.txt). Under CI it fails instead: CI's
# machine is set up for every test, and a skip there would hide one that never ran.
skip() {
    if under_ci; then
        echo "FAIL: cannot run under CI: $*" >&2
        exit 1
    fi
    echo "skipped: $*"
    exit 77
}

finish() {
    if ((E2E_FAILURES)); then
        echo "$E2E_FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# Starts Xvfb on a display number it picks itself and exports DISPLAY. -noreset: by
# default the server resets when its last client leaves, and a program started in that
# moment cannot connect.
start_xvfb() {
    local dir=$1 fifo_file="$1/xvfb-display"
    rm -f "$fifo_file"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$fifo_file" >"$dir/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    local i
    for i in $(seq 1 100); do
        if [ -s "$fifo_file" ]; then
            export DISPLAY=":$(head -n1 "$fifo_file")"
            if xdpyinfo >/dev/null 2>&1; then
                return 0
            fi
        fi
        sleep 0.1
    done
    echo "Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2 || true
    exit 1
}

# Starts a window manager when one is wanted (openbox), so that windows get the
# frames and activation a desktop gives them.
start_window_manager() {
    openbox --sm-disable >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    sleep 0.5
}

# start_program <executable> [env assignments...]: runs it on the private display;
# the process id is in PROGRAM_PID.
start_program() {
    local exe=$1
    shift
    env QT_QPA_PLATFORM=xcb "$@" "$exe" >"$(dirname "$exe")/stdout.log" 2>&1 &
    PROGRAM_PID=$!
    E2E_PIDS+=($PROGRAM_PID)
}

# find_window <regex> [seconds]: the id of the first visible window whose title
# matches, or nothing. Searched again and again rather than with --sync: xdotool
# gives up when a window vanishes while it looks (a splash closing, a menu).
find_window() {
    local regex=$1 limit=${2:-30} i id
    for i in $(seq 1 $((limit * 10))); do
        id=$(xdotool search --onlyvisible --name "$regex" 2>/dev/null | head -n1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
}

# wait_window <title>: the id of the first window with exactly that title.
wait_window() {
    find_window "^${1}\$"
}

# wait_exit <pid> [seconds]: true when the process ended in time, its status in EXIT_STATUS.
wait_exit() {
    local pid=$1 limit=${2:-10} i
    for i in $(seq 1 $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            EXIT_STATUS=0
            wait "$pid" || EXIT_STATUS=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# ini_value <file> <section> <key>: the value, or nothing; names compared without case.
ini_value() {
    [ -f "$1" ] || return 0
    awk -v section="$2" -v key="$3" '
        BEGIN { section = tolower(section); key = tolower(key) }
        { sub(/\r$/, "") }
        /^\[.*\]$/ { current = tolower(substr($0, 2, length($0) - 2)); next }
        current == section {
            eq = index($0, "=")
            if (eq > 0 && tolower(substr($0, 1, eq - 1)) == key) { print substr($0, eq + 1); exit }
        }' "$1"
}

# fresh_folder <name>: an empty folder under the work dir.
fresh_folder() {
    local dir="$WORK_DIR/$1"
    chmod -R u+w "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "$dir"
}

# others: the program's visible windows other than the main one ($WINDOW).
others() {
    local w
    for w in $(xdotool search --onlyvisible --class quorvel 2>/dev/null || true); do
        [ "$w" == "$WINDOW" ] || echo "$w"
    done
}

# wait_other [seconds]: the id of a window of the program other than the main one.
wait_other() {
    local i w limit=${1:-10}
    for i in $(seq 1 $((limit * 10))); do
        w=$(others | tail -n1)
        if [ -n "$w" ]; then
            sleep 0.3
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
}

# wait_gone <window>: true once the window is no longer shown.
wait_gone() {
    local i
    for i in $(seq 1 50); do
        xdotool search --onlyvisible --class quorvel 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.1
    done
    return 1
}

# start_copy <folder> <title>: the program copied into <folder>/program and started from
# there (its settings file stays in that folder); the main window's id in WINDOW, or
# nothing when no window of that title came.
start_copy() {
    mkdir -p "$1/program"
    install -m 755 "$PROGRAM" "$1/program/quorvel"
    pushd "$1/program" >/dev/null
    start_program "$1/program/quorvel"
    popd >/dev/null
    WINDOW=$(find_window "^$2\$")
}

# save_as_type <save dialog id> <keys> <file>: in the open save dialog, the type picked
# in the type list by the keys (for example "End Up": PNG, the one before the last), the
# name typed, Return, and Return to the create question.
save_as_type() {
    local h
    h=$(xdotool getwindowgeometry "$1" | awk '/Geometry/ { split($2, a, "x"); print a[2] }')
    xdotool mousemove --window "$1" 200 $((h - 32)) click 1
    sleep 0.4
    # The keys are words on purpose.
    # shellcheck disable=SC2086
    xdotool key $2 Return
    sleep 0.4
    xdotool mousemove --window "$1" 200 $((h - 62)) click 1
    xdotool key ctrl+a
    xdotool type --delay 5 "$3"
    xdotool key Return
    sleep 0.8
    xdotool key Return
}

# save_png_as <save dialog id> <file>: save_as_type with PNG.
save_png_as() {
    save_as_type "$1" "End Up" "$2"
}

# save_png_typed <dialog title> <file>: Ctrl+S, PNG chosen, the name typed and the
# create question answered; the save dialog's id is left in SAVE_DIALOG. False when no
# save dialog came.
save_png_typed() {
    xdotool key ctrl+s
    SAVE_DIALOG=$(find_window "^$1\$" 10)
    [ -n "$SAVE_DIALOG" ] || { fail "no save dialog"; return 1; }
    sleep 0.5
    save_png_as "$SAVE_DIALOG" "$2"
}

# wait_for_file <file>: true once it exists and is not empty (5 s at most).
wait_for_file() {
    local i
    for i in $(seq 1 50); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# focus_main: the main window (WINDOW) gets the keyboard.
focus_main() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" 2>/dev/null || true
}

# open_typed <dialog title> <file>: Ctrl+O on the main window, the full path typed,
# Return; false when no open dialog came.
open_typed() {
    focus_main
    xdotool key ctrl+o
    local dialog
    dialog=$(find_window "^$1\$" 10)
    [ -n "$dialog" ] || { fail "no open dialog"; return 1; }
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    wait_gone "$dialog" || fail "the open dialog stayed"
    sleep 1
}

# type_bounds <left> <top> <right> <bottom>: Ctrl+B, the four values in the order Tab
# visits them, Return.
type_bounds() {
    xdotool key ctrl+b
    sleep 1
    xdotool key ctrl+a
    xdotool type "$1"
    local value
    for value in "$2" "$3" "$4"; do
        xdotool key Tab ctrl+a
        xdotool type "$value"
    done
    xdotool key Return
    sleep 0.5
}

# stop_program: ends the program started last, whatever it is doing.
stop_program() {
    kill "$PROGRAM_PID" 2>/dev/null || true
    wait_exit "$PROGRAM_PID" 10 || true
}

# same_block <what> <file> <picture> <left> <top> <width> <height>: the file holds
# exactly that block of the picture.
same_block() {
    local diff
    expect_eq "$1: size" "$6x$7" "$(identify -format '%wx%h' "$2" 2>&1)"
    diff=$(compare -metric AE "$2" \( "$3" -crop "$6x$7+$4+$5" +repage \) null: 2>&1 || true)
    expect_eq "$1: pixels" 0 "$diff"
}

# noise_png <path> <python>: a 240 x 160 picture of noise, the same every time,
# in which any scaling or blur changes pixels.
noise_png() {
    "$2" - "$1" <<'PY'
import random, sys
from PIL import Image
random.seed(28)
im = Image.new("RGB", (240, 160))
im.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(240 * 160)])
im.save(sys.argv[1])
PY
}
