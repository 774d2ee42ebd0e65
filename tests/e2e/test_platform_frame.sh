# The program's own window frames under a real X server, with no window manager
# and under openbox: gradient captions, moving by the caption with the snap-back
# into the work area, resizing by an edge, the about hook on a double click
# (never a maximised window), the window menu, and silent sounds.
# Usage: bash test_platform_frame.sh <frame_demo> <work dir>
# With QUORVEL_SCREENSHOT_DIR set, the screenshots go there (else the work dir).

DEMO=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
SHOTS=${QUORVEL_SCREENSHOT_DIR:-$WORK_DIR}
mkdir -p "$SHOTS"
export XDG_RUNTIME_DIR="$WORK_DIR/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

# wait_line <file> <pattern> [seconds]: the last line matching, once there is one.
wait_line() {
    local i
    for i in $(seq 1 $((${3:-10} * 10))); do
        if grep -q -E "$2" "$1" 2>/dev/null; then
            grep -E "$2" "$1" | tail -n1
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# demo <kind> <log name>: starts the demo; its pid in DEMO_PID, its stdout in LOG.
demo() {
    LOG="$WORK_DIR/$2.out"
    QT_QPA_PLATFORM=xcb "$DEMO" "$1" >"$LOG" 2>"$WORK_DIR/$2.err" &
    DEMO_PID=$!
    E2E_PIDS+=($DEMO_PID)
    READY=$(wait_line "$LOG" '^ready ' 20) || { fail "$2: the window did not show"; return 1; }
    AREA=($(wait_line "$LOG" '^workarea '))
}

stop_demo() {
    kill "$DEMO_PID" 2>/dev/null || true
    wait "$DEMO_PID" 2>/dev/null || true
}

# geometry <window id>: "x y w h" of the window on the screen.
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

shot() {
    sleep 0.3
    import -window root "$SHOTS/platform-$1.png"
}

# drag <from x> <from y> <to x> <to y>: a left-button drag in a few steps (the
# pointer stops at the screen's edges).
drag() {
    local i px py
    xdotool mousemove "$1" "$2" mousedown 1
    for i in 1 2 3 4 5; do
        px=$(($1 + ($3 - $1) * i / 5))
        py=$(($2 + ($4 - $2) * i / 5))
        xdotool mousemove $((px < 0 ? 0 : px)) $((py < 0 ? 0 : py))
        sleep 0.05
    done
    xdotool mouseup 1
}

run_case() {
    local wm=$1 title id x y w h ax ay aw ah n
    echo "== $wm"

    # The main window: caption, move and snap-back, double click.
    title="Extracting a rectangular image area"
    demo main "main-$wm" || return
    id=$(wait_window "$title")
    [ -n "$id" ] || { fail "$wm: no main window"; return; }
    read -r _ ax ay aw ah <<<"${AREA[*]}"
    read -r x y w h <<<"$(geometry "$id")"
    shot "main-$wm"

    drag $((x + 250)) $((y + 12)) $((x + 250 + 900)) $((y + 12 + 700))
    wait_line "$LOG" '^exitsizemove ' >/dev/null || fail "$wm: no end of move"
    sleep 0.3
    read -r x y w h <<<"$(geometry "$id")"
    expect_eq "$wm: snapped back to the work area's right" $((ax + aw - w)) "$x"
    expect_eq "$wm: snapped back to the work area's bottom" $((ay + ah - h)) "$y"
    shot "snapback-$wm"

    local fromx=$x fromy=$y
    drag $((x + 250)) $((y + 12)) $((x + 250 - 1500)) $((y + 12 - 900))
    sleep 0.8
    read -r x y w h <<<"$(geometry "$id")"
    if [ "$wm" == bare ]; then
        expect_eq "$wm: snapped back to the work area's left" "$ax" "$x"
        expect_eq "$wm: snapped back to the work area's top" "$ay" "$y"
    elif ((x < fromx && y < fromy && x >= ax && y >= ay)); then
        # The window manager ran the move (startSystemMove) and holds the window at
        # the screen's edge as it sees fit; the end of the move keeps it inside.
        pass "$wm: moved up and left by the window manager, inside the work area at $x,$y"
    else
        fail "$wm: from $fromx,$fromy to $x,$y: not up and left inside the work area at $ax,$ay"
    fi

    local before="$x $y $w $h"
    xdotool mousemove $((x + 250)) $((y + 12)) click --repeat 2 --delay 80 1
    wait_line "$LOG" '^about 1$' >/dev/null || fail "$wm: the double click did not call AboutProc"
    sleep 0.5
    expect_eq "$wm: the double click leaves the window as it was" "$before" "$(geometry "$id")"
    if xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED; then
        fail "$wm: the window was maximised"
    fi
    n=$(grep -c '^about' "$LOG")
    expect_eq "$wm: one about call for one double click" 1 "$n"
    shot "about-$wm"
    stop_demo

    # The message window: window menu by a right click, its About entry.
    demo message "message-$wm" || return
    id=$(wait_window "Quorvel")
    read -r x y w h <<<"$(geometry "$id")"
    xdotool mousemove $((x + 150)) $((y + 12)) click 3
    sleep 0.5
    shot "menu-$wm"
    xdotool key Up Return
    if wait_line "$LOG" '^about 1$' >/dev/null; then
        pass "$wm: the window menu's About entry calls AboutProc"
    else
        fail "$wm: the menu's About entry did not call AboutProc"
    fi
    stop_demo

    # The shortcuts window: resized by its lower right corner.
    demo keys "keys-$wm" || return
    id=$(wait_window "Keyboard shortcuts")
    read -r x y w h <<<"$(geometry "$id")"
    drag $((x + w - 2)) $((y + h - 2)) $((x + w + 58)) $((y + h + 38))
    wait_line "$LOG" '^exitsizemove ' >/dev/null || fail "$wm: no end of resize"
    sleep 0.3
    read -r _ _ w2 h2 <<<"$(geometry "$id")"
    expect_eq "$wm: resized by the corner" "$((w + 60)) $((h + 40))" "$w2 $h2"
    # The options tool window beside it: no window menu, no close button.
    local keys_pid=$DEMO_PID keys_log=$LOG
    demo tool "tool-$wm" || return
    shot "windows-$wm"
    stop_demo
    DEMO_PID=$keys_pid
    stop_demo
}

# No window manager at all.
start_xvfb "$WORK_DIR"
run_case bare

# Sounds on a machine without a sound device: nothing on the terminal, no wait.
demo_sound_out=$(QT_QPA_PLATFORM=xcb "$DEMO" sound 2>"$WORK_DIR/sound.err")
read -r _ ms started <<<"$demo_sound_out"
expect_eq "sounds print nothing" "" "$(cat "$WORK_DIR/sound.err")"
if [ -n "$ms" ] && [ "$ms" -lt 500 ]; then
    pass "sounds return at once ($ms ms, $started started)"
else
    fail "sounds took '$ms' ms"
fi

# openbox, with margins that make an odd work area.
start_xvfb "$WORK_DIR"
cat >"$WORK_DIR/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>30</top><bottom>50</bottom><left>70</left><right>10</right></margins>
</openbox_config>
XML
openbox --sm-disable --config-file "$WORK_DIR/rc.xml" >"$WORK_DIR/openbox.log" 2>&1 &
E2E_PIDS+=($!)
sleep 1
run_case openbox

finish
