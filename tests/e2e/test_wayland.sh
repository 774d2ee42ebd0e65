# The program native on Wayland (QT_QPA_PLATFORM=wayland) under a headless sway:
# a picture shown exactly, Ctrl+S with a typed name and Return saving, the
# magnifier leaving the main window active and uncovered, a caption drag moving
# the window, and the main window kept on the screen and the picture pixel for
# pixel when started at scale 2. With QUORVEL_E2E_SCALES=1 it also asks for the
# picture pixel for pixel after the compositor's scale changes to 1.5 and to 2
# while the program runs, which Qt 6.4 does not meet: at 1.5 it draws at 2 for
# the compositor to shrink, and after a change the window's buffer keeps the old
# scale for the compositor to stretch.
# Usage: bash test_wayland.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh,
# QUORVEL_VIRTUAL_POINTER the pointer client built from tests/e2e/wayland)

PROGRAM=$1
WORK_DIR=$2
E2E_DIR=$(dirname "${BASH_SOURCE[0]}")
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"

for tool in sway swaymsg grim wtype; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
POINTER=${QUORVEL_VIRTUAL_POINTER:-}
[ -n "$POINTER" ] && [ -x "$POINTER" ] || skip "no pointer client (the Wayland headers were missing at build time)"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    skip "Qt's Wayland platform (qt6-wayland) is not installed"
# Debian's python3-pil, whatever python3 comes first on the path.
PYTHON=python3
$PYTHON -c 'import PIL' 2>/dev/null || PYTHON=/usr/bin/python3
$PYTHON -c 'import PIL' 2>/dev/null || skip "python3-pil is not installed"

TITLE="Extracting a rectangular image area"
DIALOG_TITLE="Please select source graphics file"

# sway refuses to run as root: as root it runs as nobody, in a folder that user owns.
SESSION=$(mktemp -d /tmp/quorvel-wayland.XXXXXX)
chmod 755 "$SESSION"
mkdir -m 700 "$SESSION/compositor" "$SESSION/program"
as_compositor=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$SESSION/compositor"
    as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
trap 'e2e_cleanup; rm -rf "$SESSION"' EXIT
cat >"$SESSION/sway.conf" <<'EOF'
output HEADLESS-1 mode 1280x800 position 0 0
for_window [app_id=".*"] floating enable
EOF
chmod 644 "$SESSION/sway.conf"
env -i PATH="$PATH" XDG_RUNTIME_DIR="$SESSION/compositor" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_compositor[@]}" sway -c "$SESSION/sway.conf" >"$WORK_DIR/sway.log" 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 1 100); do
    [ -S "$SESSION/compositor/wayland-1" ] && compgen -G "$SESSION/compositor/sway-ipc.*" >/dev/null && break
    sleep 0.1
done
[ -S "$SESSION/compositor/wayland-1" ] || {
    cat "$WORK_DIR/sway.log" >&2
    fail "sway did not start"
    finish
}
# The program and the tools run as root (the socket lets the owner's peers in as
# well as root), each with a runtime folder of its own.
export XDG_RUNTIME_DIR="$SESSION/program"
export WAYLAND_DISPLAY="$SESSION/compositor/wayland-1"
SWAYSOCK=$(compgen -G "$SESSION/compositor/sway-ipc.*" | head -n1)
export SWAYSOCK
chmod 777 "$WAYLAND_DISPLAY"
unset DISPLAY
# A keyboard that stays: each wtype run adds one and takes it away again, and the
# first key after a keyboard appears is lost.
wtype -s 100000000 &
E2E_PIDS+=($!)
mkfifo "$SESSION/pointer"
"$POINTER" 1280 800 <"$SESSION/pointer" >"$WORK_DIR/pointer.log" 2>&1 &
E2E_PIDS+=($!)
exec 7>"$SESSION/pointer"

# windows: one line a window of the program, "focused|x|y|width|height|title",
# in logical pixels of the layout.
windows() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("pid") and n.get("type") in ("con", "floating_con"):
        r = n["rect"]
        print("%d|%d|%d|%d|%d|%s" % (n.get("focused", False), r["x"], r["y"], r["width"], r["height"], n["name"]))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}

# window_of <title> [seconds]: its line from windows, once it is there.
window_of() {
    local line
    for _ in $(seq 1 $((${2:-10} * 10))); do
        line=$(windows | awk -F'|' -v t="$1" '$6 == t' | head -n1)
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.1
    done
}

# focused_title: the title of the window with the keyboard.
focused_title() {
    windows | awk -F'|' '$1 == 1 { print $6 }'
}

key() { wtype "$@"; sleep 0.3; }

pointer() {
    local command
    for command in "$@"; do
        echo "$command" >&7
        sleep 0.1
    done
}

# picture_shown <picture> <screenshot>: "exact" when the screenshot holds the picture
# pixel for pixel somewhere, else what was found.
picture_shown() {
    $PYTHON "$E2E_DIR/picture_shown.py" "$1" "$2"
}

# A picture of noise: any scaling or blur changes pixels.
PICTURE="$WORK_DIR/noise.png"
noise_png "$PICTURE" "$PYTHON"

HOME_DIR=$(fresh_folder home)
mkdir -p "$HOME_DIR/program"
install -m 755 "$PROGRAM" "$HOME_DIR/program/quorvel"
start_quorvel() {
    (cd "$HOME_DIR" && exec env HOME="$HOME_DIR" QT_QPA_PLATFORM=wayland "$HOME_DIR/program/quorvel" \
        "$PICTURE" >>"$WORK_DIR/program.log" 2>&1) &
    PROGRAM_PID=$!
    E2E_PIDS+=($PROGRAM_PID)
}
start_quorvel

echo "# open and show exactly"
main=$(window_of "$TITLE" 30)
[ -n "$main" ] || {
    cat "$WORK_DIR/program.log" >&2
    fail "no main window"
    finish
}
sleep 1.5
grim "$WORK_DIR/scale1.png"
expect_eq "the picture pixel for pixel at scale 1" exact "$(picture_shown "$PICTURE" "$WORK_DIR/scale1.png")"

echo "# Ctrl+S, a typed name, Return, Return"
for _ in $(seq 1 50); do
    [ "$(focused_title)" == "$TITLE" ] && break
    sleep 0.2
done
key -M ctrl a -m ctrl
key -M ctrl s -m ctrl
dialog=$(window_of "$DIALOG_TITLE" 5)
if [ -z "$dialog" ]; then
    # On a loaded machine the compositor has been seen to drop a key of a new
    # virtual keyboard: once more before it counts.
    echo "no save dialog yet: Ctrl+A, Ctrl+S again"
    key -M ctrl a -m ctrl
    key -M ctrl s -m ctrl
    dialog=$(window_of "$DIALOG_TITLE" 10)
fi
if [ -n "$dialog" ]; then
    sleep 0.8
    expect_eq "the save dialog keeps the keyboard" "$DIALOG_TITLE" "$(focused_title)"
    expect_eq "no options window of its own over the dialog" "" \
        "$(windows | awk -F'|' '$6 ~ /saving options/')"
    grim "$WORK_DIR/save-dialog.png"
    key "$HOME_DIR/saved.png"
    key -k Return
    sleep 0.5
    key -k Return
    wait_for_file "$HOME_DIR/saved.png" || sleep 1
    if [ -s "$HOME_DIR/saved.png" ]; then
        expect_eq "the saved file is the picture" exact "$(picture_shown "$HOME_DIR/saved.png" "$PICTURE")"
    else
        fail "nothing was saved"
    fi
    expect_eq "the main window has the keyboard again" "$TITLE" "$(focused_title)"
else
    fail "Ctrl+S showed no save dialog"
fi

echo "# Ctrl+M: the magnifier"
before=$(window_of "$TITLE")
key -M ctrl m -m ctrl
sleep 1
grim "$WORK_DIR/magnifier.png"
expect_eq "the main window stays active" "$TITLE" "$(focused_title)"
expect_eq "no window covers the main window" "" \
    "$(windows | awk -F'|' -v t="$TITLE" '$6 != t')"
expect_eq "the main window stays where it was" "$before" "$(window_of "$TITLE")"
key -M ctrl m -m ctrl

echo "# a caption drag moves the window"
IFS='|' read -r _ x y w _ _ <<<"$(window_of "$TITLE")"
grab_x=$((x + w / 2)) grab_y=$((y + 12))
pointer "move $grab_x $grab_y" down "move $((grab_x - 10)) $((grab_y - 10))" \
    "move $((grab_x - 40)) $((grab_y - 30))" "move $((grab_x - 80)) $((grab_y - 60))" \
    "move $((grab_x - 100)) $((grab_y - 80))" up
sleep 0.5
IFS='|' read -r _ x2 y2 _ _ _ <<<"$(window_of "$TITLE")"
# The window system takes over after the drag distance: up to 10 pixels less.
if ((x - x2 >= 85 && x - x2 <= 100 && y - y2 >= 65 && y - y2 <= 80)); then
    pass "the window moved from $x,$y to $x2,$y2"
else
    fail "the window moved from $x,$y to $x2,$y2, not by about -100,-80"
fi

echo "# scale 2: the main window fits the screen"
swaymsg output HEADLESS-1 scale 2 >/dev/null
sleep 1.5
# Where it stands is the compositor's choice on Wayland; its size is the program's.
IFS='|' read -r _ _ _ w h _ <<<"$(window_of "$TITLE")"
if ((w <= 640 && h <= 400)); then
    pass "the main window fits the 640 x 400 layout: ${w}x$h"
else
    fail "the main window is larger than the 640 x 400 layout: ${w}x$h"
fi

if [ "${QUORVEL_E2E_SCALES:-0}" == 1 ]; then
    echo "# the picture pixel for pixel at the compositor's scales"
    for scale in 1.5 2; do
        swaymsg output HEADLESS-1 scale "$scale" >/dev/null
        sleep 1.5
        grim "$WORK_DIR/scale$scale.png"
        expect_eq "the picture pixel for pixel at scale $scale" exact \
            "$(picture_shown "$PICTURE" "$WORK_DIR/scale$scale.png")"
    done
fi
stop_program

echo "# started at scale 2: the main window inside the screen"
start_quorvel
IFS='|' read -r _ x y w h _ <<<"$(window_of "$TITLE" 30)"
if ((x >= 0 && y >= 0 && x + w <= 640 && y + h <= 400)); then
    pass "the main window inside the 640 x 400 layout: $x,$y ${w}x$h"
else
    fail "the main window leaves the 640 x 400 layout: $x,$y ${w}x$h"
fi
sleep 1
grim "$WORK_DIR/started-scale2.png"
expect_eq "started at scale 2: the picture pixel for pixel" exact \
    "$(picture_shown "$PICTURE" "$WORK_DIR/started-scale2.png")"
stop_program
finish
