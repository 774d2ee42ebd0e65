# Start-up and normal end of the real program: the settings file it writes, the
# language it starts in, a renamed executable, a folder it cannot write to, and
# the language switched from the menu.
# Usage: bash test_startup.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)
# With QUORVEL_SCREENSHOT_DIR set, screenshots of the main window go there.

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
start_xvfb "$WORK_DIR"

# The menu bar lies under the window's own border and caption bar.
MENU_Y=37
MENU_FILE_X=20
MENU_LANGUAGE_X=75

TITLE_EN="Extracting a rectangular image area"
TITLE_RU="Извлечение прямоугольной области изображения"

# launch <folder> <file name> [env...]: copies the program in and starts it; the
# main window's id goes to WINDOW and its title to TITLE.
launch() {
    local folder=$1 name=$2
    shift 2
    [ -f "$folder/$name" ] || install -m 755 "$PROGRAM" "$folder/$name"
    start_program "$folder/$name" "$@"
    WINDOW=$(find_window "^($TITLE_EN|$TITLE_RU)\$")
    TITLE=""
    if [ -n "$WINDOW" ]; then
        TITLE=$(xdotool getwindowname "$WINDOW")
    else
        fail "$name in $folder: no main window"
        cat "$folder/stdout.log" >&2 || true
    fi
}

# wait_popup: the program's visible window other than the main one (an open menu).
wait_popup() {
    local i w
    for i in $(seq 1 50); do
        for w in $(xdotool search --onlyvisible --class quorvel 2>/dev/null || true); do
            if [ "$w" != "$WINDOW" ]; then
                sleep 0.2 # let it settle where it opens
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no menu opened"
    return 1
}

# close_program [how]: ends the program as a user would and checks it ended normally.
close_program() {
    local how=${1:-shortcut}
    case "$how" in
    shortcut) xdotool key alt+F4 ;; # the shortcut of File > Exit
    menu)
        # File is the first menu of the bar, Exit its last item.
        xdotool mousemove --window "$WINDOW" $MENU_FILE_X $MENU_Y click 1
        local popup
        popup=$(wait_popup)
        local height
        height=$(xdotool getwindowgeometry "$popup" | awk '/Geometry/ { split($2, a, "x"); print a[2] }')
        xdotool mousemove --window "$popup" 30 $((height - 10)) click 1
        ;;
    esac
    if wait_exit "$PROGRAM_PID" 20; then
        expect_eq "ended normally ($how)" 0 "$EXIT_STATUS"
    else
        fail "the program did not end after $how"
        kill "$PROGRAM_PID" 2>/dev/null || true
    fi
}

# pick_language <0|1>: chooses an item of the Language menu with the mouse.
pick_language() {
    xdotool mousemove --window "$WINDOW" $MENU_LANGUAGE_X $MENU_Y click 1
    local popup height
    popup=$(wait_popup)
    height=$(xdotool getwindowgeometry "$popup" | awk '/Geometry/ { split($2, a, "x"); print a[2] }')
    if [ "$1" = 0 ]; then
        xdotool mousemove --window "$popup" 30 $((height / 4)) click 1
    else
        xdotool mousemove --window "$popup" 30 $((height * 3 / 4)) click 1
    fi
}

# wait_title <title>: the main window's title once it reads so (or what it reads after 10 s).
wait_title() {
    local i title=""
    for i in $(seq 1 100); do
        title=$(xdotool getwindowname "$WINDOW" 2>/dev/null || true)
        [ "$title" != "$1" ] || break
        sleep 0.1
    done
    echo "$title"
}

screenshot() {
    if [ -n "${QUORVEL_SCREENSHOT_DIR:-}" ]; then
        sleep 0.5
        mkdir -p "$QUORVEL_SCREENSHOT_DIR"
        import -window root -crop "$(xdotool getwindowgeometry "$WINDOW" | awk '
            /Position/ { split($2, p, ","); x = p[1]; y = p[2] }
            /Geometry/ { g = $2 } END { printf "%s+%d+%d", g, x, y }')" +repage "$QUORVEL_SCREENSHOT_DIR/$1"
    fi
}

echo "# first start in a folder holding only the executable"
dir=$(fresh_folder first)
launch "$dir" quorvel
expect_eq "first start is English" "$TITLE_EN" "$TITLE"
ini="$dir/quorvel.ini"
expect_eq "Language written at start" 0 "$(ini_value "$ini" Parameters Language)"
expect_eq "Message written at start" 1 "$(ini_value "$ini" Parameters Message)"
expect_eq "no Image Params before the end" "" "$(ini_value "$ini" "Image Params" JPG_Quality)"
screenshot main-window-en.png
close_program menu
expect_eq "GIF_Color at the end" 1 "$(ini_value "$ini" "Image Params" GIF_Color)"
expect_eq "JPG_Quality at the end" 100 "$(ini_value "$ini" "Image Params" JPG_Quality)"
expect_eq "PNG_Level at the end" 6 "$(ini_value "$ini" "Image Params" PNG_Level)"
expect_eq "PNG_Color at the end" 1 "$(ini_value "$ini" "Image Params" PNG_Color)"
expect_eq "Parameters kept at the end" 0 "$(ini_value "$ini" Parameters Language)"

echo "# stored settings read at start and written back"
# stored Language | stored Show | expected title | Language after start | Message after start
while IFS='|' read -r language show title expected_language expected_message; do
    dir=$(fresh_folder "stored-$language-$show")
    {
        echo "[Parameters]"
        echo "Language=$language"
        [ -z "$show" ] || echo "Show=$show"
    } >"$dir/quorvel.ini"
    launch "$dir" quorvel
    expect_eq "Language=$language Show=$show: start language" "$title" "$TITLE"
    expect_eq "Language=$language: written back" "$expected_language" "$(ini_value "$dir/quorvel.ini" Parameters Language)"
    expect_eq "Show=$show: Message" "$expected_message" "$(ini_value "$dir/quorvel.ini" Parameters Message)"
    close_program shortcut
done <<CASES
7||$TITLE_RU|1|1
abc||$TITLE_EN|0|1
0x1||$TITLE_RU|1|1
0|0|$TITLE_EN|0|0
CASES

echo "# a renamed executable keeps its settings under its new name"
dir=$(fresh_folder renamed)
launch "$dir" cutter
expect_eq "settings file of the new name" 0 "$(ini_value "$dir/cutter.ini" Parameters Language)"
close_program shortcut
expect_eq "no settings file of the old name" "no" "$([ -e "$dir/quorvel.ini" ] && echo yes || echo no)"

echo "# the language switched from the menu survives a restart"
dir=$(fresh_folder switch)
launch "$dir" quorvel
pick_language 1
expect_eq "title after switching to Russian" "$TITLE_RU" "$(wait_title "$TITLE_RU")"
expect_eq "Language saved at once" 1 "$(ini_value "$dir/quorvel.ini" Parameters Language)"
screenshot main-window-ru.png
close_program shortcut
launch "$dir" quorvel
expect_eq "restart is Russian" "$TITLE_RU" "$TITLE"
pick_language 0
expect_eq "title after switching back" "$TITLE_EN" "$(wait_title "$TITLE_EN")"
expect_eq "English saved at once" 0 "$(ini_value "$dir/quorvel.ini" Parameters Language)"
close_program shortcut

echo "# a folder the program cannot write to"
dir=$(fresh_folder readonly)
xdg="$WORK_DIR/xdg"
rm -rf "$xdg"
mkdir -p "$xdg/config" "$xdg/state"
install -m 755 "$PROGRAM" "$dir/quorvel"
chmod 755 "$dir"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    # The superuser writes anywhere: run as an ordinary user instead.
    chmod -R 777 "$xdg"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod a-w "$dir"
fi
# start_program writes its output beside the executable, which is read-only here.
env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$xdg/config" XDG_STATE_HOME="$xdg/state" HOME="$xdg" \
    "${run_as[@]}" "$dir/quorvel" >"$WORK_DIR/readonly.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=($PROGRAM_PID)
WINDOW=$(find_window "^$TITLE_EN\$")
[ -n "$WINDOW" ] || { fail "read-only folder: no main window"; cat "$WORK_DIR/readonly.log" >&2; }
expect_eq "settings in the config folder" 1 "$(ini_value "$xdg/config/quorvel/quorvel.ini" Parameters Message)"
close_program shortcut
expect_eq "Image Params in the config folder" 100 "$(ini_value "$xdg/config/quorvel/quorvel.ini" "Image Params" JPG_Quality)"
expect_eq "nothing written beside the executable" "no" "$([ -e "$dir/quorvel.ini" ] && echo yes || echo no)"
chmod u+w "$dir"

finish
