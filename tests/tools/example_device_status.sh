#!/bin/sh
# The shipped example tree, as the README shows it (scripts/demo's output): status prints both
# versions and the verdict, exactly, with nothing on stderr and exit 0;
# and each copy can be signed.
#
#   example_device_status.sh TOOL EXAMPLES_DIR
set -u

tool=$1
cd "$2" || exit 1

expected='default config version  100  (device/vendor/firmware/)
OTA config version      101  (device/data/vendor/firmware/wifi/)
OTA config files        intact'

out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
"$tool" status --root device >"$out" 2>"$err"
status=$?

failed=0
if ! printf '%s\n' "$expected" | diff -u - "$out"; then failed=1; fi
if [ -s "$err" ]; then
  echo "unexpected stderr:" >&2
  cat "$err" >&2
  failed=1
fi
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0" >&2
  failed=1
fi
# Both copies as today's pack writes them: every entry with its SHA-256,
# so that the signing flow of docs/signed-sets.md runs on them (sign refuses a set
# without).
for copy in device/vendor/firmware device/data/vendor/firmware/wifi; do
  if ! "$tool" sign --message "$copy" >/dev/null; then
    echo "$copy cannot be signed: make it again with examples/make-device-tree.sh TOOL DIR and put DIR in its place" >&2
    failed=1
  fi
done
exit "$failed"
