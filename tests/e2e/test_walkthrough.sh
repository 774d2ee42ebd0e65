# The whole program once through, as a user would, under a real X server with a
# light window manager and without one, driven only with real input (xdotool):
# start, Russian and back, open a PNG through the dialog, drag a rectangle, nudge
# every border both ways, select all, save as each of the four types, copy, the
# preview, the shortcuts window, the about window, Escape and confirm. Then every
# file written, the clipboard, the settings file and the log are checked.
# A screenshot of the whole screen is kept for every step in <work dir>/<mode>/shots/.
# Usage: bash test_walkthrough.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
CUTTER="$(dirname "$PROGRAM")/quorvel-cut"

TITLE_EN="Extracting a rectangular image area"
TITLE_RU="Извлечение прямоугольной области изображения"
# The file dialogs speak Russian only where the system's code page can show it.
DIALOG_TITLE="(Please select source graphics file|Пожалуйста, выберите графический файл)"
MENU_Y=37 # the menu bar, under the window's own border and caption
MENU_LANGUAGE_X=75
MENU_HELP_FROM_RIGHT=20

# The picture: every pixel tells where it is (red and green the low bits of x and y,
# blue their high bits), so its place on the screen and every block cut from it can be
# checked exactly. Larger than the screen, so that Browsing is offered.
PIC_W=1400
PIC_H=1100
make_picture() {
    python3 - "$1" $PIC_W $PIC_H <<'EOF'
import sys
w, h = int(sys.argv[2]), int(sys.argv[3])
rows = bytearray()
for y in range(h):
    rows += b''.join(bytes((x & 255, y & 255, 40 * (x >> 8) + 8 * (y >> 8))) for x in range(w))
open(sys.argv[1], 'wb').write(b'P6 %d %d 255\n' % (w, h) + rows)
EOF
}

STEP=0
# shot <name>: the whole screen into shots/NN-name.png.
shot() {
    sleep 0.4
    STEP=$((STEP + 1))
    import -window root "$SHOTS/$(printf '%02d' $STEP)-$1.png"
}

focus_main() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
}

# menu_item <menu x> <fraction of the popup's height>: clicks a menu of the bar, then an item.
menu_item() {
    focus_main
    xdotool mousemove --window "$WINDOW" "$1" $MENU_Y click 1
    local popup height
    popup=$(wait_other 5)
    [ -n "$popup" ] || { fail "menu at x=$1 did not open"; return 0; }
    height=$(xdotool getwindowgeometry "$popup" | awk '/Geometry/ { split($2, a, "x"); print a[2] }')
    xdotool mousemove --window "$popup" 30 "$(awk -v h="$height" -v f="$2" 'BEGIN { printf "%d", h * f }')" click 1
    wait_gone "$popup" || fail "the menu stayed open (a disabled item?)"
}

# picture_origin: the screen position of the picture's top-left pixel, "x y", or nothing.
picture_origin() {
    import -window root -depth 8 "$WORK_DIR/screen.ppm"
    python3 - "$WORK_DIR/screen.ppm" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
head = data.split(maxsplit=4)
w, h = int(head[1]), int(head[2])
pixels = data[len(data) - w * h * 3:]
needle = bytes((0, 0, 0, 1, 0, 0, 2, 0, 0))
i = pixels.find(needle)
while i >= 0 and i % 3:
    i = pixels.find(needle, i + 1)
if i >= 0:
    print(i // 3 % w, i // 3 // w)
EOF
}

# same_pixels <what> <file> <left> <top> <width> <height>: the file holds exactly that
# block of the picture.
same_pixels() {
    local diff
    expect_eq "$1: size" "$5x$6" "$(identify -format '%wx%h' "$2" 2>&1)"
    diff=$(compare -metric AE "$2" \( "$PICTURE" -crop "$5x$6+$3+$4" +repage \) null: 2>&1 || true)
    expect_eq "$1: pixels" 0 "$diff"
}

# close_to <what> <file> <left> <top> <width> <height> <max RMSE 0..1>: lossy formats.
close_to() {
    local rmse
    expect_eq "$1: size" "$5x$6" "$(identify -format '%wx%h' "$2" 2>&1)"
    rmse=$(compare -metric RMSE "$2" \( "$PICTURE" -crop "$5x$6+$3+$4" +repage \) null: 2>&1 | sed -n "s/.*(\(.*\)).*/\1/p" || true)
    if awk -v r="$rmse" -v m="$7" 'BEGIN { exit !(r != "" && r <= m) }'; then
        pass "$1: close to the picture (RMSE $rmse)"
    else
        fail "$1: RMSE '$rmse' above $7"
    fi
}

# answer_yes <message window>: clicks Yes, the left one of its two buttons at the bottom right.
answer_yes() {
    local g w h
    g=$(xdotool getwindowgeometry "$1" | awk '/Geometry/ { print $2 }')
    w=${g%x*}
    h=${g#*x}
    xdotool mousemove --window "$1" $((w - 140)) $((h - 22)) click 1
}

# save_dialog <name> <type index 1..4>: Ctrl+S, the type chosen in the dialog's type
# list, the name typed, Return; the dialog's id in DIALOG.
save_dialog() {
    focus_main
    xdotool key ctrl+s
    local dialog options
    dialog=$(find_window "^$DIALOG_TITLE\$" 10)
    [ -n "$dialog" ] || { fail "$1: no save dialog"; return 0; }
    sleep 0.5
    options=$(others | grep -vx "$dialog" | tail -n1 || true)
    shot "save-dialog-$2"
    # The type list lies under the name box, left of the preview pane: open it with the
    # mouse and pick by keyboard.
    local h
    h=$(xdotool getwindowgeometry "$dialog" | awk '/Geometry/ { split($2, a, "x"); print a[2] }')
    xdotool mousemove --window "$dialog" 200 $((h - 32)) click 1
    sleep 0.4
    xdotool key Home
    local i
    for i in $(seq 2 "$2"); do xdotool key Down; done
    xdotool key Return
    sleep 0.4
    [ -z "$options" ] || shot "options-$2"
    xdotool mousemove --window "$dialog" 200 $((h - 62)) click 1
    xdotool key ctrl+a
    xdotool type --delay 5 "$SAVED/$1"
    xdotool key Return
    DIALOG=$dialog
}

# save_as <name> <type index 1..4>: through the save dialog; the program asks before
# it creates the file, and Return answers Yes.
save_as() {
    DIALOG=""
    save_dialog "$1" "$2"
    [ -n "$DIALOG" ] || return 0
    local question
    question=$(find_window "^Quorvel\$" 5)
    if [ -n "$question" ]; then
        sleep 0.3
        shot "create-question-$2"
        xdotool key Return
    else
        fail "$1: no question before creating the file"
    fi
    wait_gone "$DIALOG" || fail "$1: the save dialog stayed open"
    sleep 1
}

# replace <name> <type index> <key>: saves over an existing file. The replace question
# starts on its second button: Return keeps the old file and the dialog stays; then
# <key> (Tab or Left) and Return replace it.
replace() {
    DIALOG=""
    save_dialog "$1" "$2"
    [ -n "$DIALOG" ] || return 0
    local question before
    before=$(identify -format '%wx%h' "$SAVED/$1" 2>&1)
    question=$(find_window "^Quorvel\$" 5)
    [ -n "$question" ] || { fail "$1: no question before replacing the file"; return 0; }
    sleep 0.3
    shot "replace-question"
    xdotool key Return
    wait_gone "$question" || fail "$1: Return did not answer the replace question"
    sleep 0.5
    expect_eq "$1: a stray Return replaced nothing" "$before" "$(identify -format '%wx%h' "$SAVED/$1" 2>&1)"
    xdotool search --onlyvisible --class quorvel 2>/dev/null | grep -qx "$DIALOG" ||
        fail "$1: the save dialog closed after No"
    # Still in the dialog's name box, with the keyboard.
    xdotool key Return
    question=$(find_window "^Quorvel\$" 5)
    [ -n "$question" ] || { fail "$1: no question the second time"; return 0; }
    sleep 0.3
    xdotool key "$3" Return
    wait_gone "$DIALOG" || fail "$1: the save dialog stayed open after Yes"
    sleep 1
}

# run <mode> <en|ru>: the walkthrough; in ru the program stays in Russian after the
# switch there and back and back again, so the screenshots show every window in it.
run() {
    local mode=$1 language=$2
    local dir="$WORK_DIR/$mode"
    chmod -R u+w "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir/program" "$dir/pictures" "$dir/saved" "$dir/shots"
    SHOTS="$dir/shots"
    SAVED="$dir/saved"
    STEP=0
    PICTURE="$dir/pictures/ramp.png"
    make_picture "$dir/pictures/ramp.ppm"
    convert "$dir/pictures/ramp.ppm" "$PICTURE"
    install -m 755 "$PROGRAM" "$dir/program/quorvel"
    # The saving options the user chose in an earlier session (all but the defaults).
    printf '[Image Params]\nGIF_Color=0\nJPG_Quality=70\nPNG_Level=9\nPNG_Color=0\n' >"$dir/program/quorvel.ini"

    echo "# $mode: start"
    # Started from its own folder: the dialogs open there, away from the pictures.
    pushd "$dir/program" >/dev/null
    start_program "$dir/program/quorvel"
    popd >/dev/null
    WINDOW=$(find_window "^$TITLE_EN\$")
    [ -n "$WINDOW" ] || { fail "$mode: no main window"; return; }
    shot start

    echo "# $mode: Russian and back"
    menu_item $MENU_LANGUAGE_X 0.75
    expect_eq "$mode: Russian title" "$TITLE_RU" "$(wait_title_of "$WINDOW" "$TITLE_RU")"
    shot russian
    menu_item $MENU_LANGUAGE_X 0.25
    expect_eq "$mode: English title" "$TITLE_EN" "$(wait_title_of "$WINDOW" "$TITLE_EN")"
    shot english
    local title=$TITLE_EN keys_title="Available keyboard shortcuts" language_index=0
    if [ "$language" == ru ]; then
        menu_item $MENU_LANGUAGE_X 0.75
        title=$TITLE_RU
        keys_title="Доступные сочетания клавиш"
        language_index=1
        expect_eq "$mode: Russian again" "$TITLE_RU" "$(wait_title_of "$WINDOW" "$TITLE_RU")"
    fi

    echo "# $mode: open the picture through the dialog"
    focus_main
    xdotool key ctrl+o
    local dialog
    dialog=$(find_window "^$DIALOG_TITLE\$" 10)
    [ -n "$dialog" ] || { fail "$mode: no open dialog"; return; }
    sleep 0.5
    shot open-dialog
    xdotool key ctrl+a
    xdotool type --delay 5 "$PICTURE"
    xdotool key Return
    wait_gone "$dialog" || fail "$mode: the open dialog stayed open"
    sleep 1
    shot opened
    local ox oy
    read -r ox oy < <(picture_origin) || true
    [ -n "${ox:-}" ] || { fail "$mode: the picture is not on the screen 1:1"; return; }
    pass "$mode: picture shown 1:1 at $ox,$oy"

    echo "# $mode: drag a rectangle from (40,30) to (139,109)"
    xdotool mousemove $((ox + 40)) $((oy + 30)) mousedown 1
    local s
    for s in 1 2 3 4 5; do
        xdotool mousemove $((ox + 40 + s * 20)) $((oy + 30 + s * 16))
        sleep 0.05
    done
    xdotool mousemove $((ox + 139)) $((oy + 109)) mouseup 1
    sleep 0.3
    shot dragged

    echo "# $mode: every border both ways, then some for good"
    focus_main
    local key
    for key in shift+Left shift+Right shift+Up shift+Down ctrl+Left ctrl+Right ctrl+Up ctrl+Down; do
        xdotool key "$key"
        sleep 0.1
        shot "nudge-$key"
    done
    # Net: left 2 outwards, top 1 inwards, right 1 inwards, bottom 2 outwards.
    xdotool key shift+Left shift+Left shift+Down ctrl+Left ctrl+Down ctrl+Down
    shot nudged
    # The block is now x 38..138, y 31..111: 101 x 81.
    save_as block.png 4
    shot saved-block
    same_pixels "$mode: block.png" "$SAVED/block.png" 38 31 101 81

    echo "# $mode: copy the block"
    focus_main
    xdotool key ctrl+c
    sleep 0.5
    DISPLAY=$DISPLAY xclip -selection clipboard -t image/png -o >"$dir/clipboard.png" 2>/dev/null || true
    if [ -s "$dir/clipboard.png" ]; then
        same_pixels "$mode: clipboard" "$dir/clipboard.png" 38 31 101 81
    else
        fail "$mode: nothing on the clipboard as image/png"
    fi

    echo "# $mode: select all and save as each type"
    focus_main
    xdotool key ctrl+a
    shot select-all
    save_as all.gif 1
    save_as all.jpg 2
    save_as all.bmp 3
    save_as all.png 4
    # The whole picture over the block, answered from the keyboard.
    if [ "$mode" == bare ]; then replace block.png 4 Tab; else replace block.png 4 Left; fi

    echo "# $mode: the preview"
    focus_main
    xdotool key ctrl+w
    local preview
    preview=$(wait_other 10)
    if [ -n "$preview" ]; then
        pass "$mode: preview shown: $(xdotool getwindowname "$preview")"
        shot preview
        xdotool mousemove --window "$preview" 50 60 click 1
        wait_gone "$preview" || fail "$mode: a click did not close the preview"
    else
        fail "$mode: no preview"
    fi

    echo "# $mode: the shortcuts and about windows from the Help menu"
    local width keys
    width=$(xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ { split($2, a, "x"); print a[1] }')
    menu_item $((width - MENU_HELP_FROM_RIGHT)) 0.5
    keys=$(wait_other 10)
    if [ -n "$keys" ]; then
        expect_eq "$mode: shortcuts window" "$keys_title" "$(xdotool getwindowname "$keys" | sed 's/^ *//')"
        shot shortcuts
        xdotool key Escape
        wait_gone "$keys" || fail "$mode: Escape did not close the shortcuts window"
    else
        fail "$mode: no shortcuts window"
    fi
    menu_item $((width - MENU_HELP_FROM_RIGHT)) 0.85
    local about
    about=$(wait_other 10)
    if [ -n "$about" ]; then
        case "$(xdotool getwindowname "$about")" in
        *About*) pass "$mode: about window" ;;
        *) fail "$mode: about window named '$(xdotool getwindowname "$about")'" ;;
        esac
        sleep 1
        shot about
        xdotool key Escape
        wait_gone "$about" || fail "$mode: Escape did not close the about window"
    else
        fail "$mode: no about window"
    fi

    echo "# $mode: Escape asks, Yes ends the program"
    focus_main
    xdotool key Escape
    local question
    question=$(wait_other 10)
    if [ -n "$question" ]; then
        shot confirm-exit
        answer_yes "$question"
    else
        fail "$mode: Escape asked nothing"
    fi
    if wait_exit "$PROGRAM_PID" 20; then
        expect_eq "$mode: ended normally" 0 "$EXIT_STATUS"
    else
        fail "$mode: the program did not end"
        kill "$PROGRAM_PID" 2>/dev/null || true
    fi

    echo "# $mode: what was written"
    same_pixels "$mode: block.png replaced" "$SAVED/block.png" 0 0 $PIC_W $PIC_H
    # The lossy two as the program's own writers make them, through the cutter.
    "$CUTTER" "$PICTURE" "$dir/expected.gif"
    "$CUTTER" --quality 70 "$PICTURE" "$dir/expected.jpg"
    expect_eq "$mode: all.gif as the GIF writer makes it" same \
        "$(cmp -s "$dir/expected.gif" "$SAVED/all.gif" && echo same || echo differs)"
    expect_eq "$mode: all.jpg as the JPEG writer makes it at quality 70" same \
        "$(cmp -s "$dir/expected.jpg" "$SAVED/all.jpg" && echo same || echo differs)"
    close_to "$mode: all.jpg" "$SAVED/all.jpg" 0 0 $PIC_W $PIC_H 0.05
    expect_eq "$mode: JPEG quality from the options" 70 "$(identify -format '%Q' "$SAVED/all.jpg" 2>&1)"
    same_pixels "$mode: all.bmp" "$SAVED/all.bmp" 0 0 $PIC_W $PIC_H
    same_pixels "$mode: all.png" "$SAVED/all.png" 0 0 $PIC_W $PIC_H
    # zlib's header keeps the level's class: 3 for levels 7 to 9.
    expect_eq "$mode: PNG level from the options" 3 "$(python3 - "$SAVED/all.png" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
i = data.find(b'IDAT')
print(data[i + 5] >> 6 if i >= 0 else '')
EOF
)"
    expect_eq "$mode: nothing else saved" "all.bmp all.gif all.jpg all.png block.png" "$(cd "$SAVED" && echo *)"
    local ini="$dir/program/quorvel.ini"
    expect_eq "$mode: Language kept" $language_index "$(ini_value "$ini" Parameters Language)"
    expect_eq "$mode: JPG_Quality kept" 70 "$(ini_value "$ini" "Image Params" JPG_Quality)"
    expect_eq "$mode: PNG_Level kept" 9 "$(ini_value "$ini" "Image Params" PNG_Level)"
    expect_eq "$mode: GIF_Color kept" 0 "$(ini_value "$ini" "Image Params" GIF_Color)"
    expect_eq "$mode: PNG_Color kept" 0 "$(ini_value "$ini" "Image Params" PNG_Color)"
    expect_eq "$mode: no failure logged" no "$([ -e "$dir/program/quorvel.log" ] && echo yes || echo no)"
}

# wait_title_of <window> <title>: the window's title once it reads so (or after 10 s).
wait_title_of() {
    local i title=""
    for i in $(seq 1 100); do
        title=$(xdotool getwindowname "$1" 2>/dev/null || true)
        [ "$title" != "$2" ] || break
        sleep 0.1
    done
    echo "$title"
}

start_xvfb "$WORK_DIR"
run bare en
start_window_manager
run openbox ru
finish
