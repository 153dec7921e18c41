#!/bin/sh
# The install into a copy of the shipped example that docs/signed-sets.md
# shows ("Installing a set"), command for command, in a temporary directory.
#   install_flow.sh WIFI_FW_CONFIG EXAMPLES_DIR
set -eu
T=$1
examples=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install flow: $*" >&2; exit 1; }

cp -r "$examples/device" "$work/device"
cp -r "$examples/device/data/vendor/firmware/wifi" "$work/set"
echo TxPower=17 > "$work/set/wlan/wifi.ini"
"$T" pack --config-version 102 --dir "$work/set" wlan/board.bin wlan/wifi.ini regdb.bin >/dev/null

out=$("$T" install --root "$work/device" "$work/set" 2>&1) || fail "install: $out"
[ "$out" = "$work/device/data/vendor/firmware/wifi/: config version 102 installed, intact (no trusted keys: integrity check only)" ] ||
  fail "install printed: $out"
[ "$("$T" version --root "$work/device" --ota)" = 102 ] || fail "the OTA copy is not 102"
diff -r "$work/set" "$work/device/data/vendor/firmware/wifi" || fail "the installed copy is not the set"
[ "$(ls -A "$work/device/data/vendor/firmware" | tr '\n' ' ')" = ".wifi.previous wifi " ] ||
  fail "beside the OTA copy, other than the previous set: $(ls -A "$work/device/data/vendor/firmware")"

status=0
err=$("$T" install --root "$work/device" "$examples/device/data/vendor/firmware/wifi" 2>&1) || status=$?
[ "$status" = 1 ] || fail "the older set: exit $status, not 1"
[ "$err" = "wifi-fw-config: $examples/device/data/vendor/firmware/wifi/ not installed: its config version 101 is below 102, that of the set installed in $work/device/data/vendor/firmware/wifi/: refused as a rollback" ] ||
  fail "the older set: $err"
[ "$("$T" version --root "$work/device" --ota)" = 102 ] || fail "the refused install changed the OTA copy"
echo "install flow: every step as docs/signed-sets.md says"
