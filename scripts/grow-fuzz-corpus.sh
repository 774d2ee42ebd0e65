#!/usr/bin/env bash
# Grows the kept fuzz corpus, fuzz/corpus/<reader>/: each reader's fuzz target (sanitized)
# runs for SECONDS from the kept corpus and the seeds, then all of it is minimised with
# libFuzzer's -merge=1 back into the folder. Files named fault-* (inputs that once found a
# fault) stay whatever the merge says; no file over 256 KB is kept. One reader at a time,
# one process each. A find stops the script: fix it, then add the input as fault-<what>.
#   usage: scripts/grow-fuzz-corpus.sh [SECONDS [READER...]]   (default 300 s, every reader)
#   QUORVEL_FUZZ_BUILD_DIR  build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-300}
(($# == 0)) || shift
readers=("$@")
((${#readers[@]})) || readers=(bmp gif heif jpeg manifest png tiff webp)
build=${QUORVEL_FUZZ_BUILD_DIR:-build-fuzz}
max_len=262144

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_SANITIZE=ON -DQUORVEL_WITH_UI=OFF -DQUORVEL_WITH_BENCH=OFF -DQUORVEL_WITH_FUZZ=ON
cmake --build "$build" --target "${readers[@]/#/fuzz_}"

export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
for reader in "${readers[@]}"; do
    target="$build/fuzz/fuzz_$reader"
    kept="fuzz/corpus/$reader"
    work="$build/fuzz-grow/$reader"
    rm -rf "$work"
    mkdir -p "$kept" "$work/found" "$work/merged" "$work/artifacts"
    seeds=$(bash fuzz/seeds.sh "fuzz_$reader")
    echo "== fuzz_$reader for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -max_len=$max_len -timeout=10 -rss_limit_mb=4096 \
        -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/found" "$kept" $seeds; then
        echo "fuzz_$reader found a fault: $(ls "$work/artifacts")" >&2
        exit 1
    fi
    echo "== merging fuzz_$reader"
    "$target" -merge=1 -max_len=$max_len -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
        "$work/merged" "$kept" "$work/found" $seeds
    find "$kept" -maxdepth 1 -type f ! -name 'fault-*' -delete
    find "$work/merged" -maxdepth 1 -type f -size -$((max_len + 1))c -exec cp -t "$kept" {} +
    # The merge names a file by the SHA-1 of its bytes: a fault input it took is kept once.
    for fault in "$kept"/fault-*; do
        [ -f "$fault" ] || continue
        rm -f "$kept/$(sha1sum "$fault" | cut -c1-40)"
    done
    echo "fuzz/corpus/$reader: $(find "$kept" -type f | wc -l) files, $(du -sh "$kept" | cut -f1)"
done
