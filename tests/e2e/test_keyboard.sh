# Keyboard only, as a user without a mouse: after each window of the program
# closes the keys reach the main window again, the arrow keys walk the whole menu
# bar (Help included), and a message with only Close closes on Return. Without a
# window manager first (where nothing else hands the focus back), then under one.
# Usage: bash test_keyboard.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"

TITLE_EN="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"

# focus_back <what>: the keyboard focus is on the main window again (never clicked).
focus_back() {
    local i focus=""
    for i in $(seq 1 30); do
        focus=$(xdotool getwindowfocus 2>/dev/null || true)
        [ "$focus" != "$WINDOW" ] || break
        sleep 0.1
    done
    expect_eq "$1: focus back on the main window" "$WINDOW" "$focus"
}

# popup_x: the open menu's left edge, from the main window's, or nothing.
popup_x() {
    local popup px wx
    popup=$(wait_other 5)
    [ -n "$popup" ] || return 0
    px=$(xdotool getwindowgeometry "$popup" | awk '/Position/ { split($2, p, ","); print p[1] }')
    wx=$(xdotool getwindowgeometry "$WINDOW" | awk '/Position/ { split($2, p, ","); print p[1] }')
    echo $((px - wx))
}

# popup_side: "left" or "right" for the open menu's place on the main window, or nothing.
popup_side() {
    local x ww
    x=$(popup_x)
    [ -n "$x" ] || return 0
    ww=$(xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ { split($2, a, "x"); print a[1] }')
    if ((x > ww / 2)); then echo right; else echo left; fi
}

# key_to_menu <key>: presses the key with a menu open; prints where the menu that is
# open then lies (popup_x).
key_to_menu() {
    xdotool key "$1"
    sleep 0.4
    popup_x
}

run() {
    local mode=$1
    local dir="$WORK_DIR/$mode"
    rm -rf "$dir"
    start_copy "$dir" "$TITLE_EN"
    [ -n "$WINDOW" ] || { fail "$mode: no main window"; return; }
    sleep 1
    focus_back "$mode: at start"

    echo "# $mode: Help opened and closed with Escape; Alt then Down opens File"
    # Help by the mouse, then by the arrow keys from File; a few times each, since
    # the menu bar holding Help and the main one once both answered Alt.
    local width round side
    width=$(xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ { split($2, a, "x"); print a[1] }')
    for round in 1 2 3 4; do
        if ((round % 2)); then
            xdotool mousemove --window "$WINDOW" $((width - 25)) 37 click 1
        else
            xdotool mousemove --window "$WINDOW" 20 37 click 1
            sleep 0.4
            xdotool key Left
        fi
        expect_eq "$mode: Help open ($round)" right "$(popup_side)"
        xdotool key Escape
        sleep 0.3
        xdotool key alt
        sleep 0.3
        xdotool key Down
        sleep 0.4
        side=$(popup_side)
        expect_eq "$mode: Escape, Alt, Down opens File ($round)" left "$side"
        # Escape closes the menu, a second one leaves the bar; without a menu the
        # first would already ask to exit.
        [ -n "$side" ] && xdotool key Escape && sleep 0.3 && xdotool key Escape
        sleep 0.3
    done
    focus_back "$mode: after the menus"

    echo "# $mode: the about window (F1), closed with Escape"
    xdotool key F1
    local about
    about=$(wait_other 10)
    if [ -n "$about" ]; then
        sleep 0.5
        xdotool key Escape
        wait_gone "$about" || fail "$mode: Escape did not close the about window"
        focus_back "$mode: after the about window"
    else
        fail "$mode: F1 showed no about window"
    fi

    echo "# $mode: the open dialog (Ctrl+O), closed with Escape"
    xdotool key ctrl+o
    local dialog
    dialog=$(find_window "^$DIALOG_TITLE\$" 10)
    if [ -n "$dialog" ]; then
        sleep 0.5
        xdotool key Escape
        wait_gone "$dialog" || fail "$mode: Escape did not close the open dialog"
        focus_back "$mode: after the open dialog"
    else
        fail "$mode: Ctrl+O showed no open dialog"
    fi

    echo "# $mode: the menu bar by arrow keys, Help included"
    # File is opened with the mouse on the bar; from there on only keys.
    xdotool mousemove --window "$WINDOW" 20 37 click 1
    # Each menu opens under its own title, and the titles stand File, Language, Edit,
    # View, Tools, Help from left to right: where a menu lies tells which one it is.
    local file help language edit view tools
    file=$(popup_x)
    help=$(key_to_menu Left)
    expect_eq "$mode: Help, Right -> File" "$file" "$(key_to_menu Right)"
    language=$(key_to_menu Right)
    edit=$(key_to_menu Right)
    view=$(key_to_menu Right)
    tools=$(key_to_menu Right)
    expect_eq "$mode: Tools, Right -> Help" "$help" "$(key_to_menu Right)"
    expect_eq "$mode: Help, Left -> Tools" "$tools" "$(key_to_menu Left)"
    expect_eq "$mode: Tools, Right -> Help again" "$help" "$(key_to_menu Right)"
    if [ -n "$file" ] && [ -n "$language" ] && [ -n "$edit" ] && [ -n "$view" ] &&
        [ -n "$tools" ] && [ -n "$help" ] &&
        ((file < language && language < edit && edit < view && view < tools && tools < help)); then
        pass "$mode: File, Left -> Help; Right walks File, Language, Edit, View, Tools, Help in order"
    else
        fail "$mode: menus opened at File $file, Left $help, then Right $language $edit $view $tools"
    fi

    echo "# $mode: Help > Information by Return; the message closes on Return"
    xdotool key Return
    local message
    message=$(wait_other 10)
    if [ -n "$message" ]; then
        expect_eq "$mode: the information message" Quorvel "$(xdotool getwindowname "$message")"
        sleep 0.3
        xdotool key Return
        wait_gone "$message" || fail "$mode: Return did not close the information message"
        focus_back "$mode: after the information message"
    else
        fail "$mode: Return on Help's first item showed nothing"
    fi

    echo "# $mode: Escape asks; Escape answers no; Escape asks again"
    xdotool key Escape
    local question
    question=$(wait_other 10)
    if [ -n "$question" ]; then
        xdotool key Escape
        wait_gone "$question" || fail "$mode: Escape did not close the exit question"
        focus_back "$mode: after the exit question"
        xdotool key Escape
        question=$(wait_other 10)
        [ -n "$question" ] || fail "$mode: the second Escape asked nothing"
    else
        fail "$mode: Escape asked nothing"
    fi
    stop_program
}

start_xvfb "$WORK_DIR"
run bare
start_window_manager
run openbox
finish
