# The Debian package: made with cpack from the build folder into the work dir,
# its control fields and contents checked, installed with apt-get, the installed
# programs run with the build folder out of sight, and the package removed again,
# also when a check fails. The machine is left as it was: without root, when a
# quorvel package is installed already, or when apt would have to install other
# packages too, the test is skipped instead. Under CI (lib.sh's under_ci) those
# skips fail, except the other packages, which are installed with it and left.
# Usage: bash test_package.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh;
# QUORVEL_VERSION is the project's version)

PROGRAM=$1
WORK_DIR=$2
source "${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}"
mkdir -p "$WORK_DIR"
# apt-get takes a file for a package name only by a path with a slash in front.
WORK_DIR=$(cd "$WORK_DIR" && pwd)

BUILD_DIR=$(cd "$(dirname "$PROGRAM")/.." && pwd)
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "no CPack configuration in $BUILD_DIR" >&2; exit 1; }
VERSION=${QUORVEL_VERSION:?QUORVEL_VERSION is not set}
TITLE_EN="Extracting a rectangular image area"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
# Any state but not-installed is somebody's copy (or its leftovers): not ours to remove.
state=$(dpkg-query -W -f='${db:Status-Status}' quorvel 2>/dev/null || true)
[ -z "$state" ] || [ "$state" == not-installed ] || skip "a quorvel package is on this machine already ($state)"

echo "# the package made by cpack"
out="$WORK_DIR/package"
rm -rf "$out"
mkdir -p "$out"
# Into the work dir, not the build folder: the build's own `package` output is left alone.
if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$out" >"$WORK_DIR/cpack.log" 2>&1; then
    cat "$WORK_DIR/cpack.log" >&2
    fail "cpack failed"
    finish
fi
arch=$(dpkg --print-architecture)
deb="$out/quorvel_${VERSION}_$arch.deb"
expect_eq "one package, named for version and architecture" "$deb" "$(ls "$out"/*.deb)"
[ -f "$deb" ] || finish

# field <name>: the control field of the package.
field() {
    dpkg-deb -f "$deb" "$1"
}
expect_eq "Package" quorvel "$(field Package)"
expect_eq "Version" "$VERSION" "$(field Version)"
expect_eq "Architecture" "$arch" "$(field Architecture)"
[ -n "$(field Maintainer)" ] && pass "Maintainer: $(field Maintainer)" || fail "no Maintainer"
[ -n "$(field Description)" ] && pass "Description present" || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# depends_on <package>: the package is named in Depends (alone or as an alternative).
depends_on() {
    tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep -qx "$1"
}
for p in fonts-liberation2 fonts-dejavu-core fonts-wine sound-theme-freedesktop qt6-translations-l10n; do
    depends_on "$p" && pass "Depends on $p (used at run time, not linked)" || fail "Depends lacks $p"
done
expect_eq "Recommends" qt6-wayland "$(field Recommends)"
# Only dpkg-shlibdeps can have put these there: the libraries the binaries link.
for p in libc6 libqt6widgets6 libheif1 libdav1d6 libtiff6 libwebp7 libjpeg62-turbo zlib1g; do
    depends_on "$p" && pass "Depends on $p (from the binaries)" || fail "Depends lacks $p"
done

echo "# the package's files"
# contents <type>: the paths of the package's entries of that type (- files, d folders).
dpkg-deb -c "$deb" >"$WORK_DIR/contents.txt"
contents() {
    awk -v type="$1" 'substr($1, 1, 1) == type { print $6 }' "$WORK_DIR/contents.txt" | sed 's|^\./|/|; s|/$||' | sort
}
has() {
    contents - | grep -qx "$1" && pass "holds $1" || fail "does not hold $1"
}
has /usr/bin/quorvel
has /usr/bin/quorvel-cut
has /usr/share/applications/org.quorvel.Quorvel.desktop
has /usr/share/metainfo/org.quorvel.Quorvel.metainfo.xml
for size in 16 22 24 32 48 64 128 256; do
    has "/usr/share/icons/hicolor/${size}x${size}/apps/quorvel.png"
done
has /usr/share/doc/quorvel/copyright
has /usr/share/doc/quorvel/changelog.gz
expect_eq "nothing outside /usr" "" "$(contents - | grep -v '^/usr/' || true)"
# Exactly what the install rules give: cmake --install into a staging root beside it.
stage="$WORK_DIR/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$BUILD_DIR" --prefix /usr >"$WORK_DIR/install.log" 2>&1 || fail "cmake --install failed"
expect_eq "the files the install rules install, no more" "$(cd "$stage" && find . -type f | sed 's|^\.||' | sort)" \
    "$(contents -)"
rm -rf "$stage"
expect_eq "every file root's, 644 or 755" "" \
    "$(awk '$2 != "root/root" || ($1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x") { print }' "$WORK_DIR/contents.txt")"

echo "# installed with apt-get"
# Only the package itself may be installed: anything apt would pull in besides
# would stay on the machine afterwards.
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
if ! plan=$("${apt_get[@]}" install -s -y "$deb" 2>&1); then
    echo "$plan" >&2
    fail "apt-get cannot install the package"
    finish
fi
extra=$(awk '$1 == "Inst" && $2 != "quorvel" { print $2 }' <<<"$plan" | tr '\n' ' ')
if [ -n "$extra" ]; then
    # CI's machine is there for the tests: the package is tested with what it brings,
    # which stays installed after the package is removed.
    under_ci || skip "installing would also install: $extra"
    echo "note: under CI, installed with the package and left installed: $extra"
fi

# Work files the installed programs see, outside the build folder (which may be hidden).
SCRATCH=$(mktemp -d /tmp/quorvel-package.XXXXXX)
chmod 755 "$SCRATCH"
INSTALLED=no
remove_package() {
    [ "$INSTALLED" == yes ] || return 0
    local i state
    for i in $(seq 1 60); do
        state=$(dpkg-query -W -f='${db:Status-Status}' quorvel 2>/dev/null || true)
        if [ -z "$state" ] || [ "$state" == not-installed ] || dpkg -r quorvel >"$WORK_DIR/remove.log" 2>&1; then
            INSTALLED=no
            return 0
        fi
        # dpkg takes no lock timeout: wait while another apt or dpkg holds it.
        grep -qi lock "$WORK_DIR/remove.log" || break
        sleep 5
    done
    cat "$WORK_DIR/remove.log" >&2
    return 1
}
cleanup() {
    e2e_cleanup
    remove_package || echo "FAIL: the quorvel package could not be removed" >&2
    rm -rf "$SCRATCH"
}
trap cleanup EXIT
INSTALLED=yes
if ! "${apt_get[@]}" install -y "$deb" >"$WORK_DIR/apt.log" 2>&1; then
    cat "$WORK_DIR/apt.log" >&2
    fail "apt-get install failed"
    finish
fi
expect_eq "dpkg knows it installed" "install ok installed $VERSION" \
    "$(dpkg-query -W -f='${Status} ${Version}' quorvel 2>&1)"

echo "# the installed programs do not lean on the build tree"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for exe in /usr/bin/quorvel /usr/bin/quorvel-cut; do
    paths=$(readelf -d "$exe" | grep -E '\((RUNPATH|RPATH)\)' || true)
    expect_eq "$exe has no RUNPATH or RPATH" "" "$paths"
    libs=$(ldd "$exe" 2>&1)
    if grep -q "not found" <<<"$libs"; then
        fail "$exe: libraries not found: $(grep 'not found' <<<"$libs" | tr '\n' ' ')"
    elif grep -qF -e "$BUILD_DIR" -e "$source_dir" <<<"$libs"; then
        fail "$exe loads a library from the build or source tree"
    else
        pass "$exe finds every library in the system"
    fi
done
# Run from another folder with the build folder hidden behind an empty one, where
# the kernel lets us make a private mount namespace; else from another folder only.
hide=()
if unshare --mount --propagation private mount -t tmpfs none "$BUILD_DIR" 2>/dev/null; then
    hide=(unshare --mount --propagation private sh -c 'mount -t tmpfs none "$0" && exec "$@"' "$BUILD_DIR")
    expect_eq "the build folder looks empty to the installed programs" "" "$("${hide[@]}" ls -A "$BUILD_DIR" 2>&1)"
else
    echo "note: no private mount namespace here; the programs run with the build folder in place"
fi
elsewhere="$SCRATCH/elsewhere"
mkdir "$elsewhere"
cd "$elsewhere"

echo "# the installed quorvel-cut"
expect_eq "--info on a HEIC photo: the size ImageMagick reads" \
    "$(identify -format '%w %h' "$QUORVEL_TESTDATA/heif/photo.heic") HEIF" \
    "$("${hide[@]}" /usr/bin/quorvel-cut --info "$QUORVEL_TESTDATA/heif/photo.heic" 2>&1)"
convert -seed 11 -size 97x61 plasma:fractal -depth 8 "$elsewhere/plasma.png"
expect_eq "--info on a PNG" "97 61 PNG" "$("${hide[@]}" /usr/bin/quorvel-cut --info plasma.png 2>&1)"
if "${hide[@]}" /usr/bin/quorvel-cut --crop 40x25+30+17 plasma.png cut.png 2>"$WORK_DIR/cut.log"; then
    expect_eq "the cut's size" "40x25" "$(identify -format '%wx%h' cut.png)"
    convert plasma.png -crop 40x25+30+17 +repage reference.png
    expect_eq "the cut's pixels are ImageMagick's crop" 0 \
        "$(compare -metric AE cut.png reference.png null: 2>&1)"
else
    fail "quorvel-cut --crop failed: $(cat "$WORK_DIR/cut.log")"
fi
expect_eq "quorvel-cut wrote only its output" "cut.png plasma.png reference.png" "$(ls | tr '\n' ' ' | sed 's/ $//')"

echo "# the installed program starts"
start_xvfb "$WORK_DIR"
home="$SCRATCH/home"
mkdir -p "$home/config" "$home/state"
chmod -R 777 "$home"
# As an ordinary user, as anyone but root runs it: root could write beside /usr/bin/quorvel.
(cd "$home" && exec env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
    HOME="$home" "${hide[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/quorvel) \
    >"$WORK_DIR/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=($PROGRAM_PID)
WINDOW=$(find_window "^$TITLE_EN\$")
if [ -n "$WINDOW" ]; then
    pass "the installed program shows its main window"
    expect_eq "its settings under XDG_CONFIG_HOME" yes \
        "$([ -f "$home/config/quorvel/quorvel.ini" ] && echo yes || echo no)"
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" 2>/dev/null || true
    xdotool key alt+F4
    if wait_exit "$PROGRAM_PID" 20; then
        expect_eq "ended normally" 0 "$EXIT_STATUS"
    else
        fail "the program did not end after Alt+F4"
    fi
else
    fail "the installed program showed no main window"
    cat "$WORK_DIR/program.log" >&2 || true
fi
cd "$WORK_DIR"

echo "# removed again"
remove_package || fail "dpkg -r quorvel failed"
expect_eq "dpkg forgot it" "" "$(dpkg-query -W -f='${db:Status-Status}' quorvel 2>/dev/null | grep -v '^not-installed$' || true)"
for f in /usr/bin/quorvel /usr/bin/quorvel-cut /usr/bin/quorvel.ini /usr/bin/quorvel.log \
    /usr/share/applications/org.quorvel.Quorvel.desktop /usr/share/doc/quorvel; do
    expect_eq "$f gone" no "$([ -e "$f" ] && echo yes || echo no)"
done

finish
