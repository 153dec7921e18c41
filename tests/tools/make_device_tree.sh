#!/bin/sh
# examples/make-device-tree.sh, run from a copy of the examples as the
# documentation installs them: it makes the shipped tree again, byte for
# byte, in a new directory, and leaves the copy's own tree and any
# directory that exists as they were.
#   make_device_tree.sh WIFI_FW_CONFIG EXAMPLES_DIR
set -eu
tool=$1 examples=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-examples-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "make-device-tree: $*" >&2; exit 1; }

copy=$work/share/doc/ostrel_wifi_firmware_config/examples
mkdir -p "$copy" "$work/tmp" "$work/cwd"
cp -R "$examples/." "$copy/"
# Every file of the copy with its inode and change time: a tree removed and
# made again, even alike, differs.
state() { find "$copy" -printf '%i %C@ %p\n' | sort; }
state >"$work/before"
unchanged() {
  state | diff "$work/before" - >&2 || fail "the copy of the examples was written to ($1)"
}

# Without DIR, from elsewhere: a fresh directory, the copy untouched.
out=$(cd "$work/cwd" && TMPDIR=$work/tmp "$copy/make-device-tree.sh" "$tool") ||
  fail "without DIR: exit $?"
fresh=${out#device tree in }
[ "$out" != "$fresh" ] && [ -d "$fresh" ] || fail "without DIR it printed: $out"
case $fresh in "$work/tmp/"*) ;; *) fail "not under TMPDIR: $fresh" ;; esac
diff -r "$examples/device" "$fresh" || fail "the tree made differs from the shipped one"
unchanged "without DIR"

# With a new DIR: made there.
out=$("$copy/make-device-tree.sh" "$tool" "$work/new") || fail "with a new DIR: exit $?"
[ "$out" = "device tree in $work/new" ] || fail "with a new DIR it printed: $out"
diff -r "$examples/device" "$work/new" || fail "the tree made in DIR differs from the shipped one"

# With a DIR that exists (the copy's own tree, an empty directory): refused.
mkdir "$work/empty"
for dir in "$copy/device" "$work/empty"; do
  status=0
  err=$("$copy/make-device-tree.sh" "$tool" "$dir" 2>&1 >/dev/null) || status=$?
  [ "$status" = 2 ] || fail "DIR $dir that exists: exit $status, not 2"
  [ "$err" = "make-device-tree.sh: $dir exists; name a new directory" ] || fail "DIR $dir: $err"
done
unchanged "with DIR"
[ -z "$(ls -A "$work/empty")" ] || fail "something was written into an existing directory"
echo "make-device-tree: the shipped tree again, in a new directory only"
