#!/bin/sh
# The signing flow of docs/signed-sets.md ("Signing a set: the vendor's
# commands"): its shell blocks, as they stand there, run one after another
# from a root whose build/ holds the tool, and what they print.
#   signing_flow.sh WIFI_FW_CONFIG SIGNED_SETS_MD
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") doc=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-flow-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "signing flow: $*" >&2; exit 1; }

awk '
  /^## / { section = ($0 == "## Signing a set: the vendor'\''s commands") }
  section && $0 == "```sh" { inside = 1; next }
  inside && $0 == "```" { inside = 0 }
  inside { print }' "$doc" >"$work/commands"
[ "$(grep -c '^\$T keygen vendor$' "$work/commands")" = 1 ] || fail "no keygen vendor in $doc"

mkdir -p "$work/root/build/tools" "$work/tmp"
ln -s "$tool" "$work/root/build/tools/wifi-fw-config"
(cd "$work/root" && TMPDIR=$work/tmp sh -eu "$work/commands") >"$work/printed" 2>&1 ||
  fail "the commands stopped: $(cat "$work/printed")"
printed=$(cat "$work/printed")
scratch=$(find "$work/tmp" -mindepth 1 -maxdepth 1 -type d)
[ -d "$scratch" ] || fail "no one scratch directory: $scratch"

has() { grep -qxF -- "$1" "$work/printed" || fail "not printed: $1; printed: $printed"; }
id=$(sed -n 's/^wrote vendor.pem and vendor.pub.pem: key \([0-9a-f]\{16\}\)$/\1/p' "$work/printed")
[ -n "$id" ] || fail "keygen printed no key id: $printed"
has "$id"  # keyid of the public key
has "wrote set/ostrel_wifi_firmware_config_info.pb: config version 5, 2 files"
has "root/data/vendor/firmware/wifi/: authentic, signed by key $id"
has "OTA signature           valid, key $id"
has "root/data/vendor/firmware/wifi/: NOT authentic"
has "Signature Verified Successfully"
has "E WiFiFirmwareConfigLib: authenticity check: signature file set/ostrel_wifi_firmware_config_info.pb.sig: signatures by 1 distinct trusted key verify, 2 required."
k1=$(cd "$scratch" && "$tool" keyid k1.pub.pem) k2=$(cd "$scratch" && "$tool" keyid k2.pub.pem)
has "set/: authentic, signed by keys $k1, $k2"
[ "$(grep -cxF "refused: exit 1" "$work/printed")" = 2 ] || fail "not two refusals: $printed"
# Only public keys in the device's keys directories, so no key file skipped.
case $printed in *"key file"*) fail "a key file was skipped: $printed" ;; esac
for keys in "$scratch/root/vendor/firmware/ostrel_wifi_firmware_config_keys" "$scratch/keys"; do
  ! grep -l "PRIVATE KEY" "$keys"/*.pem || fail "a private key in $keys"
done
echo "signing flow: every command of docs/signed-sets.md as it says"
