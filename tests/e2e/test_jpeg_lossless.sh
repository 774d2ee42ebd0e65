# Lossless JPEG cuts with real input under a real X server: a JPEG opened with Ctrl+O,
# bounds on its block grid typed into Ctrl+B and saved as JPEG with Ctrl+S; bounds off the
# grid moved onto it with Ctrl+J and saved. Each file must decode exactly as jpegtran's
# crop of the same rectangle (a re-encoded cut would not).
# Usage: bash test_jpeg_lossless.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"

TITLE_EN="Extracting a rectangular image area"
OPEN_TITLE="Please select source graphics file"
# 227 x 149, 4:2:0: blocks of 16 x 16.
SOURCE_JPEG="${QUORVEL_TESTDATA:-$(dirname "$0")/../data}/jpeg/generated/baseline-420-q85.jpg"

# save_jpeg <file.jpg>: Ctrl+S, JPEG picked in the type list (the second), the name
# typed, Return, and Return to the create question.
save_jpeg() {
    xdotool key ctrl+s
    local dialog
    dialog=$(find_window "^$OPEN_TITLE\$" 10)
    [ -n "$dialog" ] || { fail "no save dialog"; return 0; }
    sleep 0.5
    save_as_type "$dialog" "Home Down" "$1"
    wait_for_file "$1" || fail "$1 was not written"
    sleep 0.5
}

# same_as_jpegtran <what> <saved.jpg> <geometry>: the saved file decodes to exactly the
# pixels of jpegtran's crop of the source.
same_as_jpegtran() {
    local out=$2.jpegtran.jpg diff
    jpegtran -crop "$3" -outfile "$out" "$SOURCE"
    expect_eq "$1: size" "${3%%+*}" "$(identify -format '%wx%h' "$2" 2>&1)"
    djpeg -ppm -outfile "$2.ppm" "$2" || fail "$1: djpeg refused the file"
    djpeg -ppm -outfile "$out.ppm" "$out"
    diff=$(compare -metric AE "$2.ppm" "$out.ppm" null: 2>&1 || true)
    expect_eq "$1: decoded as jpegtran -crop $3" 0 "$diff"
}

run() {
    local mode=$1
    local dir="$WORK_DIR/$mode"
    rm -rf "$dir"
    mkdir -p "$dir/out"
    SOURCE="$dir/source.jpg"
    cp "$SOURCE_JPEG" "$SOURCE"
    start_copy "$dir" "$TITLE_EN"
    [ -n "$WINDOW" ] || { fail "$mode: no main window"; return; }
    sleep 1
    open_typed "$OPEN_TITLE" "$SOURCE" || { stop_program; return; }

    echo "# $mode: bounds on the grid typed (Ctrl+B), saved as JPEG (Ctrl+S)"
    type_bounds 16 32 120 100
    save_jpeg "$dir/out/on-grid.jpg"
    same_as_jpegtran "$mode: on the grid" "$dir/out/on-grid.jpg" "105x69+16+32"

    echo "# $mode: bounds off the grid, Ctrl+J, Copy bounds, saved"
    type_bounds 21 45 226 148
    xdotool key ctrl+j
    sleep 0.3
    xdotool key ctrl+shift+c
    sleep 0.5
    expect_eq "$mode: aligned bounds" "211x117+16+32" "$(xclip -selection clipboard -o 2>/dev/null || true)"
    save_jpeg "$dir/out/aligned.jpg"
    same_as_jpegtran "$mode: aligned" "$dir/out/aligned.jpg" "211x117+16+32"

    stop_program
}

start_xvfb "$WORK_DIR"
run bare
start_window_manager
run openbox
finish
