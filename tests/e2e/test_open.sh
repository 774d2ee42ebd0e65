# Opening pictures in the real program through the real open dialog, typing the
# path as a user would; what the window shows afterwards is read off the screen.
# Usage: bash test_open.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)
# With QUORVEL_SCREENSHOT_DIR set, screenshots of the main window go there.

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
start_xvfb "$WORK_DIR"

TITLE_EN="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"
MAGENTA="#FF00FF"
GREEN="#00FF80"
PURPLE="#800080" # the status bar's "File not loaded"
NAVY="#000080"   # the status bar's path
SILVER="#C0C0C0" # the instruction text shown without a picture

pictures=$(fresh_folder pictures)
convert -size 300x200 "xc:$MAGENTA" "$pictures/first.png"
convert -size 320x180 "xc:$GREEN" "BMP3:$pictures/second.bmp"
echo "not a picture" >"$pictures/photo.txt"

# shot <name>: the main window as on the screen, into $WORK_DIR/<name>.
shot() {
    sleep 0.5
    import -window root -crop "$(xdotool getwindowgeometry "$WINDOW" | awk '
        /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
        /Geometry/ { g = $2 } END { printf "%s+%d+%d", g, x, y }')" +repage "$WORK_DIR/$1"
    if [ -n "${QUORVEL_SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$QUORVEL_SCREENSHOT_DIR"
        cp "$WORK_DIR/$1" "$QUORVEL_SCREENSHOT_DIR/$1"
    fi
}

# count <file> <colour> [geometry]: pixels of exactly that colour (in the part).
count() {
    local crop=()
    [ -z "${3:-}" ] || crop=(-crop "$3" +repage)
    convert "$1" "${crop[@]}" -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:round(mean*w*h)]" info:
}

# status_bar <file>: the geometry of the window's bottom strip, where the status bar is.
status_bar() {
    local w h
    read -r w h < <(identify -format "%w %h" "$1")
    echo "${w}x16+0+$((h - 18))"
}

# at_least <what> <minimum> <actual>
at_least() {
    if [ "$3" -ge "$2" ]; then pass "$1 ($3)"; else fail "$1: expected at least $2, got $3"; fi
}

# at_most <what> <maximum> <actual>
at_most() {
    if [ "$3" -le "$2" ]; then pass "$1 ($3)"; else fail "$1: expected at most $2, got $3"; fi
}

# open_dialog: Ctrl+O on the main window; the dialog's id in DIALOG.
open_dialog() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" || true
    xdotool key ctrl+o
    DIALOG=$(find_window "^$DIALOG_TITLE\$" 10)
    if [ -z "$DIALOG" ]; then
        fail "no open dialog titled '$DIALOG_TITLE'"
        return 1
    fi
    pass "open dialog titled '$DIALOG_TITLE'"
    sleep 0.5
}

# type_name <text>: replaces the dialog's file name with the text and presses Return.
type_name() {
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    xdotool key Return
}

dir=$(fresh_folder run)
install -m 755 "$PROGRAM" "$dir/quorvel"
start_program "$dir/quorvel"
WINDOW=$(find_window "^$TITLE_EN\$")
[ -n "$WINDOW" ] || { fail "no main window"; cat "$dir/stdout.log" >&2; finish; }

echo "# before anything is opened"
shot open-0-start.png
at_least "status bar says File not loaded" 50 "$(count "$WORK_DIR/open-0-start.png" "$PURPLE" "$(status_bar "$WORK_DIR/open-0-start.png")")"
at_least "instruction text shown" 1000 "$(count "$WORK_DIR/open-0-start.png" "$SILVER")"

echo "# a picture opened by typing its full path"
if open_dialog; then
    type_name "$pictures/first.png"
    wait_gone "$DIALOG" || fail "the dialog stayed open"
    shot open-1-first.png
    expect_eq "main window title" "$TITLE_EN" "$(xdotool getwindowname "$WINDOW")"
    expect_eq "the whole picture shown 1:1" 60000 "$(count "$WORK_DIR/open-1-first.png" "$MAGENTA")"
    bar=$(status_bar "$WORK_DIR/open-1-first.png")
    expect_eq "File not loaded gone from the status bar" 0 "$(count "$WORK_DIR/open-1-first.png" "$PURPLE" "$bar")"
    at_least "the path in the status bar" 30 "$(count "$WORK_DIR/open-1-first.png" "$NAVY" "$bar")"
    # (a few pixels of that grey belong to the pictures of the buttons)
    at_most "instruction text hidden" 50 "$(count "$WORK_DIR/open-1-first.png" "$SILVER")"
fi

echo "# the next dialog starts in that picture's folder: a bare name is enough"
if open_dialog; then
    type_name "second.bmp"
    wait_gone "$DIALOG" || fail "the dialog stayed open"
    shot open-2-second.png
    expect_eq "second picture shown" 57600 "$(count "$WORK_DIR/open-2-second.png" "$GREEN")"
    expect_eq "first picture replaced" 0 "$(count "$WORK_DIR/open-2-second.png" "$MAGENTA")"
fi

echo "# cancelling changes nothing"
if open_dialog; then
    xdotool key Escape
    wait_gone "$DIALOG" || fail "the dialog stayed open"
    shot open-3-cancelled.png
    expect_eq "picture kept after cancel" 57600 "$(count "$WORK_DIR/open-3-cancelled.png" "$GREEN")"
fi

echo "# the formats read through libraries, and a photo stored turned, each by its bare name"
ORANGE="#FF8000"
convert -size 210x110 "xc:$ORANGE" "$pictures/orange.png"
cwebp -quiet -lossless "$pictures/orange.png" -o "$pictures/orange.webp"
convert -size 220x120 "xc:$ORANGE" "PNG24:$pictures/orange-avif.png"
heif-enc -A -q 90 "$pictures/orange-avif.png" -o "$pictures/orange.avif" >/dev/null
convert -size 230x130 "xc:$ORANGE" "PNG24:$pictures/orange-heic.png"
heif-enc -q 90 "$pictures/orange-heic.png" -o "$pictures/orange.heic" >/dev/null
convert -size 240x140 "xc:$ORANGE" -compress lzw "$pictures/orange.tif"
# (Full colour: the AV1 encoder aborts on the palette file ImageMagick writes for one colour.)
# A 200 x 100 JPEG whose Exif says it was taken turned right (orientation 6).
convert -size 200x100 "xc:$ORANGE" -quality 95 "$pictures/plain.jpg"
python3 - "$pictures/plain.jpg" "$pictures/turned.jpg" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + \
    struct.pack("<HHII", 0x0112, 3, 1, 6) + struct.pack("<I", 0)
app1 = b"Exif\x00\x00" + tiff
open(sys.argv[2], "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:])
PY

# shown_box <file>: "W H" of the part of the shot in (about) orange.
shown_box() {
    convert "$1" -fuzz 8% -fill black +opaque "$ORANGE" -fill white -opaque "$ORANGE" -trim \
        -format "%w %h" info:
}

for case in "orange.webp 210 110" "orange.avif 220 120" "orange.heic 230 130" \
    "orange.tif 240 140" "turned.jpg 100 200"; do
    read -r name width height <<<"$case"
    if open_dialog; then
        type_name "$name"
        wait_gone "$DIALOG" || fail "the dialog stayed open"
        shot "open-$name.png"
        expect_eq "$name shown whole and upright" "$width $height" "$(shown_box "$WORK_DIR/open-$name.png")"
    fi
done

echo "# a file that is not a picture"
if open_dialog; then
    type_name "$pictures/photo.txt"
    wait_gone "$DIALOG" || fail "the dialog stayed open"
    # The message comes while the progress window is still up: wait for both
    # (or, failing that, whatever one shows) and take the newer, the larger id.
    message=""
    for i in $(seq 1 100); do
        others=$(xdotool search --onlyvisible --class quorvel 2>/dev/null | grep -vx "$WINDOW" | sort -n || true)
        message=$(echo "$others" | tail -n1)
        [ "$(echo "$others" | grep -c .)" -ge 2 ] && break
        [ -n "$message" ] && [ "$i" -ge 50 ] && break
        sleep 0.1
    done
    if [ -n "$message" ]; then
        pass "an error message is shown"
        sleep 0.5
        if [ -n "${QUORVEL_SCREENSHOT_DIR:-}" ]; then
            import -window root "$QUORVEL_SCREENSHOT_DIR/open-4-error.png"
        fi
        xdotool windowfocus --sync "$message" 2>/dev/null || true
        xdotool key Escape
        wait_gone "$message" || fail "the message stayed open"
    else
        fail "no error message"
    fi
    shot open-5-failed.png
    expect_eq "no picture after the failure" 0 "$(count "$WORK_DIR/open-5-failed.png" "$GREEN")"
    at_least "instruction text back" 1000 "$(count "$WORK_DIR/open-5-failed.png" "$SILVER")"
    at_least "the failed path in the status bar" 30 \
        "$(count "$WORK_DIR/open-5-failed.png" "$NAVY" "$(status_bar "$WORK_DIR/open-5-failed.png")")"
fi

xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
xdotool key alt+F4
if wait_exit "$PROGRAM_PID" 20; then
    expect_eq "ended normally" 0 "$EXIT_STATUS"
else
    fail "the program did not end"
fi

echo "# a picture named on the command line (the desktop's Open with)"
env QT_QPA_PLATFORM=xcb "$dir/quorvel" "$pictures/first.png" >"$dir/stdout-named.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=($PROGRAM_PID)
WINDOW=$(find_window "^$TITLE_EN\$")
if [ -n "$WINDOW" ]; then
    for i in $(seq 1 50); do
        shot open-6-named.png
        [ "$(count "$WORK_DIR/open-6-named.png" "$MAGENTA")" -lt 60000 ] || break
    done
    expect_eq "the named picture shown 1:1" 60000 "$(count "$WORK_DIR/open-6-named.png" "$MAGENTA")"
    at_least "its path in the status bar" 30 \
        "$(count "$WORK_DIR/open-6-named.png" "$NAVY" "$(status_bar "$WORK_DIR/open-6-named.png")")"
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    xdotool key alt+F4
    if wait_exit "$PROGRAM_PID" 20; then
        expect_eq "ended normally" 0 "$EXIT_STATUS"
    else
        fail "the program did not end"
    fi
else
    fail "no main window with a picture named on the command line"
fi

finish
