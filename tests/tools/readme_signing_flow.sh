#!/bin/sh
# The README's signing flow, command for command, in a temporary directory.
#   readme_signing_flow.sh WIFI_FW_CONFIG
set -eu
T=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-flow-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "readme flow: $*" >&2; exit 1; }

mkdir -p set/wlan
echo board > set/wlan/board.bin
echo regdb > set/regdb.bin

openssl genpkey -algorithm ed25519 -out vendor.key
openssl pkey -in vendor.key -pubout -out vendor.pem
id=$("$T" keyid vendor.pem)

"$T" pack --config-version 5 --dir set --sign vendor.key wlan/board.bin regdb.bin

mkdir -p root/vendor/firmware/ostrel_wifi_firmware_config_keys root/data/vendor/firmware/wifi
cp vendor.pem root/vendor/firmware/ostrel_wifi_firmware_config_keys/
cp -r set/. root/data/vendor/firmware/wifi/

out=$("$T" verify --keys root/vendor/firmware/ostrel_wifi_firmware_config_keys --root root 2>/dev/null)
[ "$out" = "root/data/vendor/firmware/wifi/: authentic, signed by key $id" ] || fail "verify: $out"
"$T" -q status --root root | grep -q "^OTA signature           valid, key $id\$" || fail "status"

echo tampered > root/data/vendor/firmware/wifi/regdb.bin
if "$T" -q verify --keys root/vendor/firmware/ostrel_wifi_firmware_config_keys --root root; then
  fail "a tampered set verified"
fi

# The hardware-signer flow, through regular files.
"$T" sign --message set > m.bin
openssl pkeyutl -sign -rawin -inkey vendor.key -in m.bin -out s.bin
"$T" sign --attach s.bin --pubkey vendor.pem set
openssl pkeyutl -verify -pubin -inkey vendor.pem -rawin -in m.bin -sigfile s.bin
echo "readme flow: every step as the README says"
