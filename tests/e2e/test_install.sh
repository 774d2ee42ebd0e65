# The installed program: `cmake --install` into a staging root, the desktop entry
# and the AppStream file validated, the icons checked against the sizes they
# claim, and the installed program started as a user who cannot write to the
# prefix: its settings must go to $XDG_CONFIG_HOME, nothing into the prefix.
# Usage: bash test_install.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)
# The build folder is the one that holds <program> in its bin/.

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"

BUILD_DIR=$(cd "$(dirname "$PROGRAM")/.." && pwd)
[ -f "$BUILD_DIR/CMakeCache.txt" ] || { echo "no build folder above $PROGRAM" >&2; exit 1; }

APP_ID=org.quorvel.Quorvel
TITLE_EN="Extracting a rectangular image area"

echo "# cmake --install into a staging root"
stage=$(fresh_folder stage)
prefix=/usr
root="$stage$prefix"
if ! DESTDIR="$stage" cmake --install "$BUILD_DIR" --prefix "$prefix" >"$WORK_DIR/install.log" 2>&1; then
    cat "$WORK_DIR/install.log" >&2
    fail "cmake --install failed"
    finish
fi
for exe in quorvel quorvel-cut; do
    expect_eq "bin/$exe installed and executable" yes "$([ -x "$root/bin/$exe" ] && echo yes || echo no)"
done
desktop="$root/share/applications/$APP_ID.desktop"
metainfo="$root/share/metainfo/$APP_ID.metainfo.xml"
expect_eq "desktop entry installed" yes "$([ -f "$desktop" ] && echo yes || echo no)"
expect_eq "metainfo installed" yes "$([ -f "$metainfo" ] && echo yes || echo no)"

echo "# the desktop entry and the metainfo validate"
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    pass "appstreamcli validate"
else
    fail "appstreamcli validate: $out"
fi
# The tree as a whole: the metainfo's launchable names the installed desktop entry.
if out=$(appstreamcli validate-tree --no-net "$stage$prefix" 2>&1); then
    pass "appstreamcli validate-tree"
else
    fail "appstreamcli validate-tree: $out"
fi

# desktop_value <key>: the key's value in the main group of the desktop entry.
desktop_value() {
    awk -v key="$1" '/^\[/ { main = ($0 == "[Desktop Entry]") } main && index($0, key "=") == 1 {
        print substr($0, length(key) + 2); exit }' "$desktop"
}
expect_eq "Categories" "Graphics;2DGraphics;RasterGraphics;" "$(desktop_value Categories)"
expect_eq "MimeType" "image/png;image/jpeg;image/gif;image/bmp;image/webp;image/avif;image/heic;image/heif;image/tiff;" "$(desktop_value MimeType)"
expect_eq "the metainfo names the same media types" "$(desktop_value MimeType | tr ';' '\n' | sed '/^$/d')" \
    "$(grep -o '<mediatype>[^<]*' "$metainfo" | sed 's/<mediatype>//')"
exec_name=$(desktop_value Exec | awk '{ print $1 }')
expect_eq "Exec names an installed program" yes "$([ -x "$root/bin/$exec_name" ] && echo yes || echo no)"
icon=$(desktop_value Icon)

echo "# the icon in the hicolor theme, each file the size its folder claims"
for size in 16 22 24 32 48 64 128 256; do
    file="$root/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if [ -f "$file" ]; then
        expect_eq "icon ${size}x${size}" "PNG ${size}x${size}" "$(identify -format '%m %wx%h' "$file" 2>&1)"
    else
        fail "icon ${size}x${size} missing: $file"
    fi
done

echo "# the installed cutter runs"
cut_out="$WORK_DIR/cut.png"
rm -f "$cut_out"
"$root/bin/quorvel-cut" --rect 0,0,9,4 "$root/share/icons/hicolor/32x32/apps/$icon.png" "$cut_out"
expect_eq "quorvel-cut wrote a 10 x 5 block" "10 5 PNG" "$("$root/bin/quorvel-cut" --info "$cut_out" 2>&1)"

echo "# the installed program keeps its settings in the XDG folders"
start_xvfb "$WORK_DIR"
home=$(fresh_folder home)
mkdir -p "$home/config" "$home/state"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    # The superuser writes anywhere: run as an ordinary user, as for a system install.
    chmod -R 777 "$home"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod -R a-w "$stage"
fi
before=$(cd "$stage" && find . | sort)
env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" HOME="$home" \
    "${run_as[@]}" "$root/bin/quorvel" >"$WORK_DIR/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=($PROGRAM_PID)
WINDOW=$(find_window "^$TITLE_EN\$")
if [ -n "$WINDOW" ]; then
    pass "the installed program shows its main window"
    ini="$home/config/quorvel/quorvel.ini"
    expect_eq "Message written at start under XDG_CONFIG_HOME" 1 "$(ini_value "$ini" Parameters Message)"
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" 2>/dev/null || true
    xdotool key alt+F4
    if wait_exit "$PROGRAM_PID" 20; then
        expect_eq "ended normally" 0 "$EXIT_STATUS"
        expect_eq "Image Params written at the end under XDG_CONFIG_HOME" 100 \
            "$(ini_value "$ini" "Image Params" JPG_Quality)"
    else
        fail "the program did not end after Alt+F4"
    fi
else
    fail "the installed program showed no main window"
    cat "$WORK_DIR/program.log" >&2 || true
fi
expect_eq "nothing written into the prefix" "$before" "$(cd "$stage" && find . | sort)"
chmod -R u+w "$stage"

finish
