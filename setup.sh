#!/usr/bin/env bash
# One command from a fresh Debian 12 machine:
#   ./setup.sh run    install what is missing, build, start the program
#   ./setup.sh test   install what is missing, build, run every test suite
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
build=${QUORVEL_BUILD_DIR:-build}

packages=(
    # build
    cmake g++ make pkg-config ninja-build
    qt6-base-dev libgl-dev libxcb1-dev zlib1g-dev libjpeg62-turbo-dev libcanberra-dev
    libwebp-dev libheif-dev libdav1d-dev libtiff-dev liblcms2-dev libexiv2-dev libdeflate-dev
    # fonts standing in for the families the windows name
    fonts-liberation2 fonts-dejavu-core fonts-wine
    # sound theme for the system sounds
    sound-theme-freedesktop
    # Qt's own texts of the file dialogs in Russian
    qt6-translations-l10n
    # formatting check of the sources
    clang-format-14
    # tests: GoogleTest, established decoders as oracles, a real X server and input
    libgtest-dev libpng-dev libgif-dev libjpeg-turbo-progs imagemagick
    xvfb xdotool openbox x11-utils xclip python3
    # the program native on Wayland, and its test on a headless compositor: Qt's
    # Wayland platform, sway with screenshots, keys and the clipboard, and what
    # builds the test's pointer client (wayland-scanner comes with libwayland-dev)
    qt6-wayland sway grim wtype wl-clipboard libwayland-dev libwayland-bin
    # tests: a screen reader's view (a session bus, the accessibility bus, pyatspi)
    dbus at-spi2-core python3-pyatspi
    # tests: makers and oracles of WebP, HEIC/AVIF and TIFF files (Debian 12's
    # libheif1 has its HEVC and AV1 encoders built in: no plugin packages;
    # avifenc writes the colours into the AV1 data itself, heif-enc does not)
    webp libheif-examples libavif-bin libtiff-tools python3-pil
    # tests: the oracle of colour profiles, Exif and resolution in every container
    libimage-exiftool-perl
    # validators of the installed desktop entry and AppStream file
    desktop-file-utils appstream
    # the Debian package (cmake --build build --target package): dpkg-shlibdeps
    # works out the libraries the binaries need, with file telling binaries apart
    dpkg-dev file
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"

case "$mode" in
run)
    exec "$build/bin/quorvel"
    ;;
test)
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
