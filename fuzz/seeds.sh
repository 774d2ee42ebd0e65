#!/usr/bin/env bash
# Prints the seed folders for a fuzz target, from the conformance pictures.
here=$(cd "$(dirname "$0")" && pwd)
data=${QUORVEL_TESTDATA:-$(dirname "$here")/tests/data}
case "$1" in
fuzz_png) echo "$data/pngsuite $data/libpng-pngsuite $data/testpngs $data/testpngs/crashers" ;;
fuzz_gif) echo "$data/gif/giflib $data/gif/peterdn-gif-test-suite $data/gif/image-gif $data/gif/pygif-test-suite" ;;
fuzz_bmp) echo "$data/bmpsuite/g $data/bmpsuite/q $data/bmpsuite/b $data/bmp-extra/libjpeg-turbo" ;;
fuzz_jpeg) echo "$data/jpeg/libjpeg-turbo $data/jpeg/generated" ;;
fuzz_webp) echo "$data/webp" ;;
fuzz_heif) echo "$data/heif" ;;
fuzz_tiff) echo "$data/tiff" ;;
fuzz_manifest) ;; # no conformance files: its kept corpus began from a hand-made CSV, COCO and YOLO file
fuzz_metadata) echo "$data/jpeg/generated/orientation $data/webp $data/heif $data/tiff $data/pngsuite" ;;
esac
