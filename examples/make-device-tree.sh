#!/bin/sh
# Makes a device tree like device/ beside this script with wifi-fw-config
# pack, in a new directory: DIR, which must not exist yet, or a fresh one
# under $TMPDIR. It never writes into or removes a directory that exists,
# so that a copy of the examples (as installed with the documentation)
# keeps its own.
#   make-device-tree.sh path/to/wifi-fw-config [DIR]
# The default copy (version 100) lists the factory files; the OTA copy
# (version 101) lists the files an update delivered. Prints where it is.
set -eu
tool=$1
if [ $# -ge 2 ]; then
  out=$2
  if [ -e "$out" ] || [ -L "$out" ]; then
    echo "make-device-tree.sh: $out exists; name a new directory" >&2
    exit 2
  fi
  mkdir "$out"
else
  out=$(mktemp -d "${TMPDIR:-/tmp}/device-XXXXXX")
fi
vendor=$out/vendor/firmware
ota=$out/data/vendor/firmware/wifi
mkdir -p "$vendor/wlan" "$ota/wlan"

printf 'board calibration, factory\n' > "$vendor/wlan/board.bin"
printf 'gEnableLogging=0\nTxPower=17\n' > "$vendor/wlan/wifi.ini"
"$tool" pack --config-version 100 --dir "$vendor" wlan/board.bin wlan/wifi.ini >/dev/null

printf 'board calibration, revision 2\n' > "$ota/wlan/board.bin"
printf 'gEnableLogging=0\nTxPower=18\n' > "$ota/wlan/wifi.ini"
printf 'regulatory database 2026-11\n' > "$ota/regdb.bin"
"$tool" pack --config-version 101 --dir "$ota" wlan/board.bin wlan/wifi.ini regdb.bin >/dev/null
echo "device tree in $out"
