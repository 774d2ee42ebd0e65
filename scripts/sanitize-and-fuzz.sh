#!/usr/bin/env bash
# The whole test suite (core, windows, end-to-end) under AddressSanitizer and
# UndefinedBehaviorSanitizer (the kept fuzz corpus replayed too), then every
# reader's fuzz target for FUZZ_SECONDS (default 60) each, starting from its kept
# corpus (fuzz/corpus/<reader>/) and the seeds. Fails on a failing test and on any
# sanitizer report, also one from a program whose exit status a test does not look at.
#   QUORVEL_SAN_BUILD_DIR  build folder (default build-san)
#   QUORVEL_SAN_LABELS     ctest label regex to run a part only (default: everything)
#   FUZZ_SECONDS=0         skip the fuzzing
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
build=${QUORVEL_SAN_BUILD_DIR:-build-san}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_SANITIZE=ON -DQUORVEL_WITH_UI=ON -DQUORVEL_WITH_BENCH=OFF -DQUORVEL_WITH_FUZZ=ON
cmake --build "$build" --parallel "$jobs"

# Every report goes to a file of its own (<prefix>.<pid>), so a report from a program an
# end-to-end test started and stopped is not lost in a log nobody reads. The folder is
# open to all: one test runs the program as another user.
reports="$root/$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"
# Qt, fontconfig and the X libraries are not instrumented; the suppressions name only
# what they keep until the process ends, never our own code.
san_env=(
    ASAN_OPTIONS="detect_leaks=1:log_path=$reports/report"
    LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
)
labels=()
[ -z "${QUORVEL_SAN_LABELS:-}" ] || labels=(-L "$QUORVEL_SAN_LABELS")
status=0
start=$(date +%s)
# The instrumented programs are two to three times slower, which the end-to-end tests' waits
# for windows do not always absorb on a busy machine: a failing test gets one more try. A
# sanitizer report of the first try still fails the run (the reports stay in the folder).
# The Debian package is tested from the plain build: an instrumented one is never shipped.
env "${san_env[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" \
    --timeout 900 --repeat until-pass:2 -E '^e2e\.test_package$' "${labels[@]}" || status=$?
echo "sanitized test run: $(($(date +%s) - start)) s"

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
    echo "== ${#found[@]} sanitizer report(s):" >&2
    for f in "${found[@]}"; do
        echo "-- $f" >&2
        cat "$f" >&2
    done
    status=1
fi
if ((status)); then
    echo "sanitized test run FAILED" >&2
    exit "$status"
fi

for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && ((seconds > 0)) || continue
    name=$(basename "$target")
    corpus="$build/fuzz-corpus/$name"
    mkdir -p "$corpus"
    kept="fuzz/corpus/${name#fuzz_}"
    seeds=$(bash fuzz/seeds.sh "$name")
    echo "== $name for ${seconds}s"
    # The same leak suppressions as the test run: a reader's library may keep what its
    # error path allocated, which libFuzzer would otherwise report as ours.
    env LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0" \
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=2048 \
        -print_final_stats=1 "$corpus" "$kept" $seeds
done
