# Selecting with the real mouse and keys in the real program: a drag, two
# border moves, Ctrl+C read back from the clipboard, and File > Save through the
# real dialog; the pixels compared with the picture's own block.
# Usage: bash test_select.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)
# With QUORVEL_SCREENSHOT_DIR set, screenshots go there.

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
start_xvfb "$WORK_DIR"

TITLE_EN="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"
MARK="#FF00FF"

# A picture whose pixels all differ from their neighbours, with a 2 x 2 mark at
# its top left corner that tells where it is on the screen.
pictures=$(fresh_folder pictures)
convert -size 640x480 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*7+j*3)%16)/15' \
    +channel -fill "$MARK" -draw "rectangle 0,0 1,1" -depth 8 "$pictures/pattern.png"

root_shot() {
    sleep 0.5
    import -window root "$WORK_DIR/$1"
    if [ -n "${QUORVEL_SCREENSHOT_DIR:-}" ]; then
        mkdir -p "$QUORVEL_SCREENSHOT_DIR"
        cp "$WORK_DIR/$1" "$QUORVEL_SCREENSHOT_DIR/$1"
    fi
}

# same_pixels <what> <file> <expected file>: both the same size and every pixel equal.
same_pixels() {
    local got expected differ
    got=$(identify -format "%wx%h" "$2" 2>/dev/null || echo none)
    expected=$(identify -format "%wx%h" "$3")
    if [ "$got" != "$expected" ]; then
        fail "$1: size $got, expected $expected"
        return
    fi
    differ=$(compare -metric AE "$2" "$3" null: 2>&1 || true)
    expect_eq "$1" 0 "$differ"
}

focus_main() {
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
}

# wait_modal: the program's visible window other than the main one.
wait_modal() {
    local i w
    for i in $(seq 1 50); do
        for w in $(xdotool search --onlyvisible --class quorvel 2>/dev/null || true); do
            if [ "$w" != "$WINDOW" ] && [ "$w" != "${1:-}" ]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
}

# The superuser writes anywhere: the program runs as an ordinary user, so that
# a folder without write permission refuses it.
dir=$(fresh_folder run)
refused=$(fresh_folder readonly)
home=$(fresh_folder home)
install -m 755 "$PROGRAM" "$dir/quorvel"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 777 "$dir" "$home"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 555 "$refused"
env QT_QPA_PLATFORM=xcb HOME="$home" "${run_as[@]}" "$dir/quorvel" >"$WORK_DIR/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=($PROGRAM_PID)
WINDOW=$(find_window "^$TITLE_EN\$")
[ -n "$WINDOW" ] || { fail "no main window"; cat "$WORK_DIR/program.log" >&2; finish; }

echo "# the picture opened through the dialog"
focus_main
xdotool key ctrl+o
dialog=$(find_window "^$DIALOG_TITLE\$" 10)
[ -n "$dialog" ] || { fail "no open dialog"; finish; }
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 5 "$pictures/pattern.png"
xdotool key Return
sleep 1
root_shot select-0-opened.png
read -r X0 Y0 < <(convert "$WORK_DIR/select-0-opened.png" -fill black +opaque "$MARK" -fill white -opaque "$MARK" \
    txt:- | awk -F'[,:]' '/#FFFFFF/ { print $1, $2; exit }')
if [ -z "${X0:-}" ]; then
    fail "the picture is not on the screen"
    finish
fi
pass "picture's corner on the screen at $X0,$Y0"

echo "# a drag from (10, 20) to (109, 69)"
focus_main
xdotool mousemove $((X0 + 10)) $((Y0 + 20)) mousedown 1
for step in 30 60 90; do
    xdotool mousemove $((X0 + 10 + step)) $((Y0 + 20 + step / 2))
    sleep 0.05
done
xdotool mousemove $((X0 + 109)) $((Y0 + 69))
sleep 0.1
xdotool mouseup 1
root_shot select-1-dragged.png

echo "# Ctrl+C puts exactly that block on the clipboard"
xdotool key ctrl+c
sleep 0.5
xclip -selection clipboard -t image/png -o >"$WORK_DIR/clip-1.png" 2>/dev/null || true
convert "$pictures/pattern.png" -crop 100x50+10+20 +repage "$WORK_DIR/expected-1.png"
same_pixels "clipboard holds the 100 x 50 block, no frame" "$WORK_DIR/clip-1.png" "$WORK_DIR/expected-1.png"

echo "# Shift+Right and Ctrl+Down move the left and the bottom border"
xdotool key shift+Right
xdotool key ctrl+Down ctrl+Down
xdotool key ctrl+c
sleep 0.5
xclip -selection clipboard -t image/png -o >"$WORK_DIR/clip-2.png" 2>/dev/null || true
convert "$pictures/pattern.png" -crop 99x52+11+20 +repage "$WORK_DIR/expected-2.png"
same_pixels "clipboard after the moves: 99 x 52 from (11, 20)" "$WORK_DIR/clip-2.png" "$WORK_DIR/expected-2.png"

echo "# File > Save as BMP through the real dialog"
focus_main
xdotool key ctrl+s
save=$(find_window "^$DIALOG_TITLE\$" 10)
if [ -n "$save" ]; then
    pass "save dialog titled '$DIALOG_TITLE'"
    sleep 0.8
    root_shot select-2-save-dialog.png
    # The type list (bottom row) from JPEG one down to BMP, then the name box
    # above it, clicked where the dialog lays them out.
    read -r sx sy sh < <(xdotool getwindowgeometry "$save" | awk '
        /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
        /Geometry/ { split($2, g, "x"); h = g[2] } END { print x, y, h }')
    xdotool mousemove $((sx + 220)) $((sy + sh - 25)) click 1
    sleep 0.5
    xdotool key Down Return
    sleep 0.3
    xdotool mousemove $((sx + 220)) $((sy + sh - 55)) click 1
    sleep 0.2
    root_shot select-3-save-bmp.png
    xdotool key ctrl+a
    # A name without a save type's extension gets the selected type's.
    xdotool type --delay 5 "$dir/cut"
    xdotool key Return
    question=$(wait_modal "$save")
    if [ -n "$question" ]; then
        sleep 0.3
        root_shot select-4-question.png
        # "Yes", the left of the two buttons at the bottom.
        read -r qw qh < <(xdotool getwindowgeometry "$question" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
        xdotool mousemove --window "$question" $((qw * 2 / 5)) $((qh - 20)) click 1
    fi
    for i in $(seq 1 50); do
        [ -e "$dir/cut.bmp" ] && break
        sleep 0.1
    done
    expect_eq "the type's extension given to the name" "yes" "$([ -e "$dir/cut.bmp" ] && echo yes || echo no)"
    expect_eq "nothing under the name typed" "no" "$([ -e "$dir/cut" ] && echo yes || echo no)"
    same_pixels "the saved BMP is the block" "$dir/cut.bmp" "$WORK_DIR/expected-2.png"
else
    fail "no save dialog"
fi

echo "# a save the system refuses: reported through the failure hook, no file left"
focus_main
xdotool key ctrl+s
save=$(find_window "^$DIALOG_TITLE\$" 10)
if [ -n "$save" ]; then
    sleep 0.8
    read -r sx sy sh < <(xdotool getwindowgeometry "$save" | awk '
        /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
        /Geometry/ { split($2, g, "x"); h = g[2] } END { print x, y, h }')
    xdotool mousemove $((sx + 220)) $((sy + sh - 55)) click 1
    sleep 0.2
    xdotool key ctrl+a
    xdotool type --delay 5 "$refused/refused"
    root_shot select-5-refused-name.png
    xdotool key Return
    question=$(wait_modal "$save")
    root_shot select-6-refused-question.png
    if [ -n "$question" ]; then
        sleep 0.3
        read -r qw qh < <(xdotool getwindowgeometry "$question" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
        xdotool mousemove --window "$question" $((qw * 2 / 5)) $((qh - 20)) click 1
    fi
    failure=""
    for i in $(seq 1 50); do
        [ -s "$dir/quorvel.log" ] && failure=$(wait_modal) && break
        sleep 0.1
    done
    if [ -n "$failure" ]; then
        pass "the failure is told in a message"
        root_shot select-7-failure.png
        xdotool windowfocus --sync "$failure" 2>/dev/null || true
        xdotool key Escape
    else
        fail "no failure message"
    fi
    expect_eq "one line in the log" 1 "$(tr '\r' '\n' <"$dir/quorvel.log" | grep -c .)"
    expect_eq "the line has its three tabs" 3 "$(tr -cd '\t' <"$dir/quorvel.log" | wc -c)"
    expect_eq "no file written" "no" "$([ -e "$refused/refused.bmp" ] && echo yes || echo no)"
    expect_eq "no file left beside it" "" "$(ls -A "$refused" 2>/dev/null | grep -i refused || true)"
    sleep 0.5
    focus_main
    xdotool key ctrl+c
    sleep 0.5
    xclip -selection clipboard -t image/png -o >"$WORK_DIR/clip-3.png" 2>/dev/null || true
    same_pixels "the program goes on working" "$WORK_DIR/clip-3.png" "$WORK_DIR/expected-2.png"
else
    fail "no save dialog"
fi

# popup_after <known ids...>: the newest visible window of the program not among them.
popup_after() {
    local i w known=" $* "
    for i in $(seq 1 30); do
        for w in $(xdotool search --onlyvisible --class quorvel 2>/dev/null || true); do
            if [[ "$known" != *" $w "* ]]; then
                sleep 0.3
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
}

close_menus() {
    local h
    h=$(xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ { split($2, g, "x"); print g[2] }')
    xdotool mousemove --window "$WINDOW" 200 $((h - 8)) click 1
    sleep 0.3
}

# hover_last <popup>: the pointer on the popup's last item.
hover_last() {
    local h
    h=$(xdotool getwindowgeometry "$1" | awk '/Geometry/ { split($2, g, "x"); print g[2] }')
    xdotool mousemove --window "$1" 40 $((h - 12))
}

if [ -n "${QUORVEL_SCREENSHOT_DIR:-}" ]; then
    echo "# pictures of the menus, in both languages"
    for language in en ru; do
        focus_main
        # Edit > Move border > the first border's submenu.
        xdotool mousemove --window "$WINDOW" 120 37 click 1
        edit=$(popup_after "$WINDOW")
        if [ -n "$edit" ]; then
            hover_last "$edit"
            move=$(popup_after "$WINDOW" "$edit")
            [ -z "$move" ] || xdotool mousemove --window "$move" 40 10
            sleep 0.8
            root_shot "menu-edit-$language.png"
        fi
        # A click on the status bar closes every menu.
        close_menus
        sleep 0.3
        xdotool mousemove --window "$WINDOW" 20 37 click 1
        sleep 0.8
        root_shot "menu-file-$language.png"
        close_menus
        xdotool mousemove $((X0 + 50)) $((Y0 + 40)) click 3
        sleep 0.8
        root_shot "context-menu-$language.png"
        close_menus
        # Language > the other language.
        xdotool mousemove --window "$WINDOW" 75 37 click 1
        lang=$(popup_after "$WINDOW")
        [ -z "$lang" ] || hover_last "$lang"
        [ "$language" == ru ] && xdotool mousemove --window "$lang" 40 10
        sleep 0.3
        xdotool click 1
        sleep 0.5
    done
fi

focus_main
xdotool key alt+F4
if wait_exit "$PROGRAM_PID" 20; then
    expect_eq "ended normally" 0 "$EXIT_STATUS"
else
    fail "the program did not end"
fi

finish
