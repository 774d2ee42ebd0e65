# Exact cuts from the keyboard and from what the user already has, with real input
# under a real X server: a PNG put on the clipboard by another program, pasted with
# Ctrl+V and saved back pixel for pixel; bounds typed into Ctrl+B and the block copied;
# Copy bounds giving a geometry that quorvel-cut --crop cuts to the same pixels; the
# bounds recalled on another picture; a file dropped from another program's window.
# Usage: bash test_exact.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh,
# QUORVEL_DRAG_SOURCE the drag source program)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
CUTTER="$(dirname "$PROGRAM")/quorvel-cut"
E2E_DIR=$(dirname "${BASH_SOURCE[0]}")
DRAG_SOURCE=${QUORVEL_DRAG_SOURCE:-$(dirname "$PROGRAM")/../tests/e2e/drag_source}

TITLE_EN="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"

# make_picture <file.png> <w> <h> <blue>: every pixel tells where it is; the blue
# tells the pictures apart.
make_picture() {
    python3 - "$1.ppm" "$2" "$3" "$4" <<'EOF'
import sys
w, h, blue = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rows = bytearray()
for y in range(h):
    rows += b''.join(bytes((x & 255, y & 255, blue + 40 * (x >> 8) + 8 * (y >> 8))) for x in range(w))
open(sys.argv[1], 'wb').write(b'P6 %d %d 255\n' % (w, h) + rows)
EOF
    convert "$1.ppm" "$1"
    rm -f "$1.ppm"
}


# save_keyboard <file.png>: Ctrl+S, PNG chosen in the type list (the one click: the
# list is remembered), the name typed, Return, and Return to the question.
save_keyboard() {
    save_png_typed "$DIALOG_TITLE" "$1" || return 0
    wait_for_file "$1" || fail "$1 was not written"
    sleep 0.5
}

run() {
    local mode=$1
    local dir="$WORK_DIR/$mode"
    rm -rf "$dir"
    mkdir -p "$dir/out"
    make_picture "$dir/shot.png" 320 240 1
    make_picture "$dir/second.png" 200 150 100
    start_copy "$dir" "$TITLE_EN"
    [ -n "$WINDOW" ] || { fail "$mode: no main window"; return; }
    sleep 1

    echo "# $mode: a PNG on the clipboard, pasted and saved back"
    xclip -selection clipboard -t image/png -i "$dir/shot.png" &
    E2E_PIDS+=($!)
    sleep 0.5
    xdotool key ctrl+v
    sleep 1
    xdotool key ctrl+a
    save_keyboard "$dir/out/pasted.png"
    same_block "$mode: pasted and saved" "$dir/out/pasted.png" "$dir/shot.png" 0 0 320 240

    echo "# $mode: bounds typed (Ctrl+B), the block copied"
    type_bounds 10 20 109 69
    xdotool key ctrl+c
    sleep 0.5
    xclip -selection clipboard -t image/png -o >"$dir/out/copied.png" 2>/dev/null || true
    same_block "$mode: the typed block copied" "$dir/out/copied.png" "$dir/shot.png" 10 20 100 50

    echo "# $mode: Copy bounds, and quorvel-cut --crop with them"
    xdotool key ctrl+shift+c
    sleep 0.5
    local geometry
    geometry=$(xclip -selection clipboard -o 2>/dev/null || true)
    expect_eq "$mode: Copy bounds" "100x50+10+20" "$geometry"
    "$CUTTER" --crop "$geometry" "$dir/shot.png" "$dir/out/cut.png" || fail "$mode: quorvel-cut --crop failed"
    same_block "$mode: quorvel-cut --crop" "$dir/out/cut.png" "$dir/shot.png" 10 20 100 50

    echo "# $mode: the magnifier follows the left border moved by Shift+Right"
    xdotool key ctrl+m
    local magnifier
    magnifier=$(find_window "^Magnifier\$" 10)
    if [ -n "$magnifier" ]; then
        xdotool key shift+Right
        sleep 0.8
        import -window root "$dir/screen.png"
        local mg
        mg=$(xdotool getwindowgeometry "$magnifier" | awk '
            /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
            /Geometry/ { g = $2 } END { printf "%s+%d+%d", g, x, y }')
        convert "$dir/screen.png" -crop "$mg" +repage "$dir/out/magnifier.png"
        # The centre square is outlined in pure red; inside it the picture's pixel at the
        # middle of the left border, now x 11, y 44: on the frame, so inverted by it; left
        # of it x 10, outside the selection, as the picture has it.
        expect_eq "$mode: the magnifier's centre and its left neighbour" "f4d37e 0a2c01" \
            "$(python3 "$E2E_DIR/centre_cells.py" "$dir/out/magnifier.png")"
        xdotool key ctrl+m
        wait_gone "$magnifier" || fail "$mode: Ctrl+M did not hide the magnifier"
    else
        fail "$mode: Ctrl+M showed no magnifier"
    fi

    echo "# $mode: a file dropped from another window; the bounds recalled on it"
    "$DRAG_SOURCE" "$dir/second.png" >"$dir/drag.out" 2>&1 &
    E2E_PIDS+=($!)
    local source
    source=$(find_window "^drag source\$" 10)
    if [ -n "$source" ]; then
        local sx sy wx wy
        read -r sx sy < <(xdotool getwindowgeometry "$source" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
        read -r wx wy < <(xdotool getwindowgeometry "$WINDOW" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
        xdotool mousemove $((sx + 80)) $((sy + 50)) mousedown 1
        local s
        for s in 1 2 3 4 5 6 7 8; do
            xdotool mousemove $((sx + 80 + (wx + 300 - sx - 80) * s / 8)) $((sy + 50 + (wy + 250 - sy - 50) * s / 8))
            sleep 0.1
        done
        xdotool mouseup 1
        sleep 2
        # The second picture is on: Select previous bounds, then saved.
        focus_main
        xdotool key ctrl+shift+a
        sleep 0.3
        save_keyboard "$dir/out/again.png"
        same_block "$mode: the dropped picture, cut at the bounds kept" "$dir/out/again.png" "$dir/second.png" 10 20 100 50
    else
        fail "$mode: no drag source window"
    fi

    stop_program
}

start_xvfb "$WORK_DIR"
run bare
start_window_manager
run openbox
finish
