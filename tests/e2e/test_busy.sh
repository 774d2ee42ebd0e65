# Long work behind the progress window with real input: a save, held at its first
# rows while a hold file exists (QUORVEL_TEST_HOLD), is under way while the window
# is dragged by its body and its stop button asked; "No" lets the save finish,
# "Yes" leaves no file. A close request to the progress window asks the same
# question.
# Usage: bash test_busy.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
E2E_DIR=$(dirname "${BASH_SOURCE[0]}")
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
start_xvfb "$WORK_DIR"

TITLE_EN="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"

# A 3000 x 2000 picture of gradients, as a 24-bit BMP.
make_picture() {
    python3 - "$1" <<'PY'
import struct, sys
w, h = 3000, 2000
row = w * 3
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54 + row * h, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, row * h, 2835, 2835, 0, 0))
    base = bytes((x * (c + 1)) % 256 for x in range(w) for c in range(3)) * 2
    for y in range(h):
        f.write(base[y % w * 3:][:row])
PY
}

geometry() {
    xdotool getwindowgeometry "$1" | awk '
        /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
        /Geometry/ { split($2, g, "x"); w = g[1]; h = g[2] } END { print x, y, w, h }'
}

# save_as <name>: Ctrl+S, PNG chosen, the name typed and the create question answered.
save_as() {
    save_png_typed "$DIALOG_TITLE" "$1" || return 1
    wait_gone "$SAVE_DIALOG" || fail "the save dialog stayed"
}

# progress_window: the borderless window that came last, once it is up.
progress_window() {
    local i w
    for i in $(seq 1 100); do
        w=$(others | tail -n1)
        if [ -n "$w" ] && [ "$(geometry "$w" | awk '{ print $3 }')" -lt 600 ]; then
            echo "$w"
            return 0
        fi
        sleep 0.1
    done
}

run() {
    local mode=$1
    local dir="$WORK_DIR/$mode"
    rm -rf "$dir"
    mkdir -p "$dir/out" "$dir/program"
    make_picture "$dir/picture.bmp"
    local hold="$dir/hold"
    export QUORVEL_TEST_HOLD="first-rows:$hold"
    start_copy "$dir" "$TITLE_EN"
    [ -n "$WINDOW" ] || { fail "$mode: no main window"; return; }
    sleep 1
    xdotool key ctrl+o
    local open
    open=$(find_window "^$DIALOG_TITLE\$" 10)
    [ -n "$open" ] || { fail "$mode: no open dialog"; return; }
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 5 "$dir/picture.bmp"
    xdotool key Return
    wait_gone "$open" || fail "$mode: the open dialog stayed"
    sleep 3
    xdotool key ctrl+a

    echo "# $mode: the progress window moves by its body while the picture is written"
    touch "$hold"
    save_as "$dir/out/kept.png"
    local progress x y w h
    progress=$(progress_window)
    [ -n "$progress" ] || { fail "$mode: no progress window"; return; }
    read -r x y w h < <(geometry "$progress")
    import -window root "$dir/busy.png" 2>/dev/null || true
    xdotool mousemove $((x + w / 2)) $((y + 30)) mousedown 1
    for i in 1 2 3 4; do
        xdotool mousemove $((x + w / 2 + 20 * i)) $((y + 30 + 15 * i))
        sleep 0.1
    done
    xdotool mouseup 1
    sleep 0.3
    local nx ny
    read -r nx ny _ _ < <(geometry "$progress")
    expect_eq "$mode: dragged 80 right and 60 down" "80 60" "$((nx - x)) $((ny - y))"
    expect_eq "$mode: nothing written yet" "" "$(ls "$dir/out")"

    echo "# $mode: stop asked, answered No: the save goes on"
    xdotool mousemove $((nx + w - 7 - 16)) $((ny + h - 7 - 16)) click 1
    local question
    question=$(wait_other 10)
    if [ -n "$question" ] && [ "$question" != "$progress" ]; then
        pass "$mode: the stop question"
        import -window root "$dir/question.png" 2>/dev/null || true
        xdotool key Escape
    else
        fail "$mode: no stop question"
    fi
    rm -f "$hold"
    local i
    for i in $(seq 1 600); do
        [ -f "$dir/out/kept.png" ] && break
        sleep 0.1
    done
    expect_eq "$mode: the whole block written" "3000x2000" "$(identify -format %wx%h "$dir/out/kept.png" 2>&1)"

    echo "# $mode: stop asked, answered Yes: no file, the window usable again"
    sleep 1
    touch "$hold"
    save_as "$dir/out/stopped.png"
    progress=$(progress_window)
    if [ -n "$progress" ]; then
        read -r x y w h < <(geometry "$progress")
        xdotool mousemove $((x + w - 7 - 16)) $((y + h - 7 - 16)) click 1
        question=$(wait_other 10)
        if [ -n "$question" ] && [ "$question" != "$progress" ]; then
            read -r x y w h < <(geometry "$question")
            xdotool mousemove $((x + w - 140)) $((y + h - 18)) click 1 # Yes
            rm -f "$hold"
            wait_gone "$progress" || fail "$mode: the progress window stayed"
            sleep 1
            expect_eq "$mode: nothing written" "kept.png" "$(ls -A "$dir/out")"
            # The main window takes keys again: Ctrl+S brings the save dialog.
            xdotool key ctrl+s
            local again
            again=$(find_window "^$DIALOG_TITLE\$" 10)
            if [ -n "$again" ]; then
                pass "$mode: the main window answers again"
                xdotool key Escape
            else
                fail "$mode: no save dialog after the stop"
            fi
        else
            fail "$mode: no stop question"
        fi
    else
        fail "$mode: no progress window for the second save"
    fi

    echo "# $mode: a close request to the progress window asks too; Yes: no file"
    sleep 1
    touch "$hold"
    save_as "$dir/out/closed.png"
    progress=$(progress_window)
    if [ -n "$progress" ]; then
        python3 "$E2E_DIR/close_request.py" "$progress"
        # A window other than the progress window: the question takes a moment.
        question=
        for i in $(seq 1 100); do
            question=$(others | grep -vx "$progress" | tail -n1) || true
            [ -n "$question" ] && break
            sleep 0.1
        done
        sleep 0.3
        if [ -n "$question" ] && xdotool search --onlyvisible --class quorvel | grep -x "$progress" >/dev/null; then # both shown
            pass "$mode: the close request asks"
            read -r x y w h < <(geometry "$question")
            xdotool mousemove $((x + w - 140)) $((y + h - 18)) click 1 # Yes
            rm -f "$hold"
            wait_gone "$progress" || fail "$mode: the progress window stayed"
            sleep 1
            expect_eq "$mode: nothing written after the close request" "kept.png" \
                "$(ls -A "$dir/out")"
        else
            fail "$mode: the close request asked nothing"
        fi
    else
        fail "$mode: no progress window for the third save"
    fi
    rm -f "$hold"
    stop_program
}

run bare
start_window_manager
run openbox
finish
