# The program at a display scale on X11 (QT_SCALE_FACTOR): the main window kept
# inside the screen at 2, the magnifier's cells whole device pixels at 1.25 and
# a click on its caption leaving the keyboard with the main window (openbox), and
# the picture pixel for pixel at 1.5 and 2 (the work area drawn at the device
# pixel ratio).
# Usage: bash test_scale.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
E2E_DIR=$(dirname "${BASH_SOURCE[0]}")
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
# Debian's python3-pil, whatever python3 comes first on the path.
PYTHON=python3
$PYTHON -c 'import PIL' 2>/dev/null || PYTHON=/usr/bin/python3
$PYTHON -c 'import PIL' 2>/dev/null || skip "python3-pil is not installed"
start_xvfb "$WORK_DIR"
start_window_manager

TITLE="Extracting a rectangular image area"
PICTURE="$WORK_DIR/noise.png"
noise_png "$PICTURE" "$PYTHON"

# start_at <scale>: the program on the picture at that scale; its main window in WINDOW.
start_at() {
    local dir
    dir=$(fresh_folder "scale$1")
    install -m 755 "$PROGRAM" "$dir/quorvel"
    (cd "$dir" && exec env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$1" ./quorvel "$PICTURE" \
        >"$dir/stdout.log" 2>&1) &
    PROGRAM_PID=$!
    E2E_PIDS+=($PROGRAM_PID)
    WINDOW=$(find_window "^$TITLE\$")
    sleep 1.5
}

geometry() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

echo "# scale 2: the main window inside the 1280 x 1024 screen"
start_at 2
if [ -n "$WINDOW" ]; then
    read -r x y w h <<<"$(geometry "$WINDOW")"
    if ((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 1024)); then
        pass "inside the screen: $x,$y ${w}x$h"
    else
        fail "leaves the screen: $x,$y ${w}x$h"
    fi
    import -window root "$WORK_DIR/x11-scale2.png"
    expect_eq "the picture pixel for pixel at scale 2" exact \
        "$($PYTHON "$E2E_DIR/picture_shown.py" "$PICTURE" "$WORK_DIR/x11-scale2.png")"
else
    fail "scale 2: no main window"
fi
stop_program

echo "# scale 1.25: the magnifier's cells"
start_at 1.25
if [ -n "$WINDOW" ]; then
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key ctrl+m
    magnifier=$(find_window "^Magnifier\$" 10)
    if [ -n "$magnifier" ]; then
        # 8x down to 2x: 2.5 device pixels a cell when merely scaled.
        xdotool key ctrl+minus ctrl+minus
        # The pointer over the picture: the magnifier shows the pixels around it.
        read -r x y _ _ <<<"$(geometry "$WINDOW")"
        xdotool mousemove $((x + 150)) $((y + 200))
        sleep 1
        import -window root "$WORK_DIR/x11-magnifier.png"
        read -r mx my mw mh <<<"$(geometry "$magnifier")"
        # Along a row above the centre mark, the runs of one colour (neighbours in the
        # noise differ): whole cells of one width, not a mix of 2 and 3.
        expect_eq "every cell at 2x and scale 1.25 three device pixels wide" "3" \
            "$($PYTHON - "$WORK_DIR/x11-magnifier.png" "$mx" "$my" "$mw" "$mh" <<'PY'
import sys
from PIL import Image
x, y, w, h = map(int, sys.argv[2:6])
shot = Image.open(sys.argv[1]).convert("RGB").crop((x, y, x + w, y + h))
px = shot.load()
red = [(i, j) for j in range(shot.height) for i in range(shot.width) if px[i, j] == (255, 0, 0)]
if not red:
    print("no centre mark")
    sys.exit()
cx, row = min(p[0] for p in red), min(p[1] for p in red) - 7
runs, start = [], cx - 60
for i in range(cx - 60, cx + 60):
    if px[i, row] != px[start, row]:
        runs.append(i - start)
        start = i
print(" ".join(map(str, sorted(set(runs[1:])))))
PY
)"
        # A click on its caption leaves the keyboard with the main window.
        xdotool mousemove $((mx + 40)) $((my + 8)) click 1
        sleep 0.5
        expect_eq "a click on the magnifier's caption leaves the main window active" \
            "$WINDOW" "$(xdotool getactivewindow 2>/dev/null)"
    else
        fail "scale 1.25: Ctrl+M showed no magnifier"
    fi
else
    fail "scale 1.25: no main window"
fi
stop_program

echo "# scale 1.5: the picture pixel for pixel"
start_at 1.5
import -window root "$WORK_DIR/x11-scale1.5.png"
expect_eq "the picture pixel for pixel at scale 1.5" exact \
    "$($PYTHON "$E2E_DIR/picture_shown.py" "$PICTURE" "$WORK_DIR/x11-scale1.5.png")"
stop_program
finish
