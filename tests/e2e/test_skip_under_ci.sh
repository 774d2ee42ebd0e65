# A test that cannot run here is skipped (exit 77, which ctest counts as such)
# except under CI, where it fails: lib.sh's skip on its own, and the package
# test run without root, the first reason it gives.
# Usage: bash test_skip_under_ci.sh <program> <work dir>  (QUORVEL_E2E_LIB names lib.sh)

PROGRAM=$1
WORK_DIR=$2
LIB=${QUORVEL_E2E_LIB:-$(dirname "$0")/lib.sh}
source "$LIB"
mkdir -p "$WORK_DIR"

# status <command...>: its exit status.
status() {
    local s=0
    "$@" >"$WORK_DIR/out.log" 2>&1 || s=$?
    echo "$s"
}

echo "# skip, by the value of CI"
while read -r value expected; do
    [ "$value" == - ] && value=""
    expect_eq "CI='$value': skip exits $expected" "$expected" \
        "$(status env CI="$value" bash -c 'source "$0"; skip "no reason"' "$LIB")"
done <<'CASES'
- 77
false 77
0 77
true 1
1 1
CASES
expect_eq "under CI the reason is told" "FAIL: cannot run under CI: no reason" \
    "$(env CI=true bash -c 'source "$0"; skip "no reason"' "$LIB" 2>&1)"

echo "# the package test without root"
# A stand-in build folder and copies of the scripts, all readable by anyone: the
# test gives up for want of root before it looks further.
tree=$(mktemp -d /tmp/quorvel-skip.XXXXXX)
trap 'e2e_cleanup; rm -rf "$tree"' EXIT
mkdir -p "$tree/build/bin" "$tree/work"
touch "$tree/build/bin/quorvel" "$tree/build/CPackConfig.cmake"
cp "$LIB" "$(dirname "$0")/test_package.sh" "$tree/"
chmod -R a+rX "$tree"
chmod 777 "$tree/work"
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
for value in "" true; do
    expected=77
    [ -z "$value" ] || expected=1
    expect_eq "CI='$value': the package test exits $expected" "$expected" \
        "$(status env CI="$value" QUORVEL_E2E_LIB="$tree/lib.sh" QUORVEL_VERSION=0 \
            "${as_user[@]}" bash "$tree/test_package.sh" "$tree/build/bin/quorvel" "$tree/work")"
    grep -q "installing a package needs root" "$WORK_DIR/out.log" &&
        pass "CI='$value': for want of root" || fail "CI='$value': $(cat "$WORK_DIR/out.log")"
done
finish
