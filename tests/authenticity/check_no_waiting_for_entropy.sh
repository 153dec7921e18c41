#!/bin/sh
# A check never waits for the kernel's entropy pool: under strace, every
# getrandom call of an authenticity check, through the tool and through the
# shared library, carries GRND_NONBLOCK, and libsodium's start does ask
# (else nothing would be proved). Exit 77 when strace cannot trace here.
#   check_no_waiting_for_entropy.sh TOOL CHECK_SET
set -eu
tool=$1
check_set=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-entropy-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_no_waiting_for_entropy: $*" >&2; exit 1; }

command -v strace >/dev/null || { echo "no strace" >&2; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "strace cannot trace here" >&2; exit 77; }

"$tool" keygen "$work/vendor" >/dev/null
mkdir "$work/set" "$work/keys"
echo board > "$work/set/board.bin"
"$tool" -q pack --config-version 3 --dir "$work/set" --sign "$work/vendor.pem" board.bin >/dev/null
cp "$work/vendor.pub.pem" "$work/keys/"

# LeakSanitizer cannot run under ptrace; the other builds' runs check leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# name: the check, then its command
traced() {
  name=$1
  shift
  strace -f -qq -e trace=getrandom -o "$work/$name.trace" "$@" >/dev/null ||
    fail "$name: the check did not pass: $*"
  grep -q 'getrandom(' "$work/$name.trace" || fail "$name: no getrandom call at all"
  if grep 'getrandom(' "$work/$name.trace" | grep -v 'GRND_NONBLOCK' >"$work/$name.waiting"; then
    fail "$name: getrandom without GRND_NONBLOCK: $(cat "$work/$name.waiting")"
  fi
}
traced tool "$tool" verify --keys "$work/keys/" --dir "$work/set/"
traced library "$check_set" "$work/set/" "$work/keys/"
