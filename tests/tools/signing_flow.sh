#!/bin/sh
# The signing flow of docs/signed-sets.md ("Signing a set: the vendor's
# commands"), command for command, in a temporary directory.
#   signing_flow.sh WIFI_FW_CONFIG
set -eu
T=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-flow-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "signing flow: $*" >&2; exit 1; }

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

# Two of three keys, and one device class.
mkdir -p keys
for k in k1 k2 k3; do "$T" keygen $k >/dev/null; cp $k.pub.pem keys/; done
printf 'threshold=2\ncompatible=acme-router-v2\n' > keys/policy
"$T" pack --config-version 6 --compatible acme-router-v2 --dir set --sign k1.pem \
    wlan/board.bin regdb.bin >/dev/null
status=0
err=$("$T" verify --keys keys --dir set 2>&1 >/dev/null) || status=$?
[ "$status" = 1 ] || fail "one of two signatures: exit $status, not 1"
case $err in
  *"signatures by 1 distinct trusted key verify, 2 required."*) ;;
  *) fail "one of two signatures: $err" ;;
esac
"$T" sign --key k2.pem --keys keys/ set/ >/dev/null
"$T" -q verify --keys keys --dir set >/dev/null || fail "two of three signatures did not verify"
echo "signing flow: every step as docs/signed-sets.md says"
