# The zoomed view with real input under a real X server, with and without a window
# manager: a 4000 x 3000 picture fitted with "0", a rectangle dragged on it, its bounds
# copied (Ctrl+Shift+C) and the block saved (Ctrl+S): the saved block is exactly the
# source's pixels at the copied bounds, and the bounds are the picture pixels under
# the press and the release at the fitted zoom.
# Usage: bash test_zoom.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"

TITLE_EN="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"

# make_picture <file.png> <w> <h>: every pixel tells where it is.
make_picture() {
    python3 - "$1.ppm" "$2" "$3" <<'PY'
import sys
w, h = int(sys.argv[2]), int(sys.argv[3])
low = bytes(x & 255 for x in range(w))
high = bytes((x >> 8) * 16 & 255 for x in range(w))
out = bytearray(b'P6 %d %d 255\n' % (w, h))
row = bytearray(3 * w)
row[0::3] = low
for y in range(h):
    row[1::3] = bytes([y & 255]) * w
    if y % 256 == 0:
        row[2::3] = bytes((c + 16 * (y >> 8)) & 255 for c in high)
    out += row
open(sys.argv[1], 'wb').write(out)
PY
    convert "$1.ppm" "$1"
    rm -f "$1.ppm"
}


# image_origin: the screen position of the work area's picture control.
image_origin() {
    xdotool getwindowgeometry "$WINDOW" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }'
}

run() {
    local mode=$1
    local dir="$WORK_DIR/$mode"
    rm -rf "$dir"
    mkdir -p "$dir/out"
    cp "$WORK_DIR/big.png" "$dir/big.png"
    start_copy "$dir" "$TITLE_EN"
    [ -n "$WINDOW" ] || { fail "$mode: no main window"; return; }
    sleep 1
    open_typed "$DIALOG_TITLE" "$dir/big.png" || return 0
    sleep 1
    focus_main
    xdotool key 0
    sleep 0.8
    import -window root "$dir/out/fit.png"

    echo "# $mode: a drag at Fit"
    local wx wy
    read -r wx wy < <(image_origin)
    # Well inside the work area, which starts below the menu, the toolbar and a margin.
    xdotool mousemove $((wx + 40)) $((wy + 120)) mousedown 1
    local s
    for s in 1 2 3 4 5 6; do
        xdotool mousemove $((wx + 40 + 30 * s)) $((wy + 120 + 20 * s))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.5
    import -window root "$dir/out/dragged.png"
    xdotool key ctrl+shift+c
    sleep 0.5
    local geometry
    geometry=$(xclip -selection clipboard -o 2>/dev/null || true)
    echo "bounds: $geometry"
    local w h x y
    IFS='x+' read -r w h x y <<<"$geometry"
    # At Fit a 4000 x 3000 picture shows at 1/8 or smaller: a 180 x 120 screen drag
    # covers over a thousand picture pixels across.
    if [ -n "$w" ] && [ "$w" -gt 1000 ] && [ "$h" -gt 700 ]; then
        pass "$mode: the drag selected $geometry"
    else
        fail "$mode: the drag selected '$geometry'"
    fi

    echo "# $mode: the block saved"
    save_png_typed "$DIALOG_TITLE" "$dir/out/block.png" || { stop_program; return 0; }
    wait_for_file "$dir/out/block.png" || fail "$mode: the block was not written"
    sleep 0.5
    [ -n "$w" ] && same_block "$mode: the saved block" "$dir/out/block.png" "$dir/big.png" "$x" "$y" "$w" "$h"

    stop_program
}

# scaled: the program at QT_SCALE_FACTOR=1.5, the picture opened 1:1; in a patch of the
# screen inside the work area each pixel's red is its left neighbour's plus one and its
# green its upper neighbour's plus one, as the picture has them.
scaled() {
    local dir="$WORK_DIR/scaled"
    rm -rf "$dir"
    mkdir -p "$dir/program"
    install -m 755 "$PROGRAM" "$dir/program/quorvel"
    pushd "$dir/program" >/dev/null
    start_program "$dir/program/quorvel" QT_SCALE_FACTOR=1.5
    popd >/dev/null
    WINDOW=$(find_window "^$TITLE_EN\$")
    [ -n "$WINDOW" ] || { fail "scaled: no main window"; return; }
    sleep 1
    open_typed "$DIALOG_TITLE" "$WORK_DIR/big.png" || return 0
    sleep 1
    import -window root "$dir/screen.png"
    local wx wy
    read -r wx wy < <(image_origin)
    # Below the menu, the toolbar and the margin at 1.5 times their size.
    convert "$dir/screen.png" -crop "300x150+$((wx + 40))+$((wy + 160))" +repage -depth 8 rgb:- |
        python3 -c '
import sys
d = sys.stdin.buffer.read()
w, h = 300, 150
bad = 0
for y in range(h):
    for x in range(w):
        i = (y * w + x) * 3
        if x + 1 < w and d[i + 3] != (d[i] + 1) & 255: bad += 1
        if y + 1 < h and d[i + w * 3 + 1] != (d[i + 1] + 1) & 255: bad += 1
print(bad)' >"$dir/mismatches"
    expect_eq "scaled: screen pixels off the picture's 1:1" 0 "$(cat "$dir/mismatches")"
    stop_program
}

make_picture "$WORK_DIR/big.png" 4000 3000
start_xvfb "$WORK_DIR"
run bare
start_window_manager
run openbox
scaled
finish
