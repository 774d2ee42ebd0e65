# A picture with transparency saved from the keyboard keeps it, under a real X server:
# an RGBA PNG opened by typing its path, Ctrl+A, Ctrl+S, "kept.png" typed while another
# type is selected (the name's extension picks PNG), and every RGBA value of the file is
# the source's; with PNG_Color=0 in the settings the same keys give the opaque file,
# byte for byte the one quorvel-cut --opaque writes.
# Usage: bash test_alpha.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
CUTTER="$(dirname "$PROGRAM")/quorvel-cut"

TITLE_EN="Extracting a rectangular image area"
OPEN_TITLE="Please select source graphics file"

# make_rgba <file.png>: 61 x 37, alpha 0 on the left, partial in the middle, opaque on
# the right, and colours under alpha 0 that are not white.
make_rgba() {
    python3 - "$1" <<'EOF'
import struct, sys, zlib
w, h = 61, 37
def chunk(t, p):
    return struct.pack('>I', len(p)) + t + p + struct.pack('>I', zlib.crc32(t + p) & 0xffffffff)
raw = b''
for y in range(h):
    raw += b'\0'
    for x in range(w):
        a = 0 if x < 10 else 255 if x >= 50 else (x * 9 + y * 5) & 255
        raw += bytes(((x * 4) & 255, (y * 7) & 255, (x ^ y) & 255, a))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
EOF
}

# rgba_of <file.png>: the mode and every pixel's red, green, blue and alpha, through
# Pillow (the system's python has it); "none" when it cannot read the file.
rgba_of() {
    /usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); print(im.mode, im.convert("RGBA").tobytes().hex())' "$1" 2>/dev/null || echo none
}

# save_typed <file>: Ctrl+A, Ctrl+S, the name typed over whatever type is selected,
# Return, and Return to the create question.
save_typed() {
    focus_main
    xdotool key ctrl+a
    sleep 0.3
    xdotool key ctrl+s
    local dialog
    dialog=$(find_window "^$OPEN_TITLE\$" 10)
    [ -n "$dialog" ] || { fail "no save dialog"; return 1; }
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    xdotool key Return
    sleep 0.8
    xdotool key Return
    wait_for_file "$1" || fail "$1 was not written"
    sleep 0.5
}

run() {
    local dir=$1 pngColor=$2
    mkdir -p "$dir/program" "$dir/out"
    make_rgba "$dir/source.png"
    # JPEG selected in the save dialog, the PNG switch as given.
    printf '[Image Params]\nPNG_Color=%s\n' "$pngColor" >"$dir/program/quorvel.ini"
    start_copy "$dir" "$TITLE_EN"
    [ -n "$WINDOW" ] || { fail "no main window"; return; }
    sleep 1
    open_typed "$OPEN_TITLE" "$dir/source.png" || return
    save_typed "$dir/out/kept.png" || return
    stop_program
}

start_xvfb "$WORK_DIR"
start_window_manager

echo "# transparency kept"
dir=$(fresh_folder kept)
run "$dir" 1
if [ -s "$dir/out/kept.png" ]; then
    expect_eq "the file is RGBA" "RGBA" "$(rgba_of "$dir/out/kept.png" | cut -d' ' -f1)"
    expect_eq "every RGBA value of the source" "$(rgba_of "$dir/source.png")" "$(rgba_of "$dir/out/kept.png")"
fi

echo "# transparency switched off"
dir=$(fresh_folder opaque)
run "$dir" 0
if [ -s "$dir/out/kept.png" ]; then
    "$CUTTER" --opaque "$dir/source.png" "$dir/cut.png"
    expect_eq "the opaque file of quorvel-cut --opaque" "$(md5sum <"$dir/cut.png")" "$(md5sum <"$dir/out/kept.png")"
    expect_eq "no alpha" "RGB" "$(rgba_of "$dir/out/kept.png" | cut -d' ' -f1)"
fi
finish
