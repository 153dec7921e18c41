#!/bin/sh
# Rebuilds examples/device/ with wifi-fw-config pack:
#   examples/make-device-tree.sh path/to/wifi-fw-config
# The default copy (version 100) lists the factory files; the OTA copy
# (version 101) lists the files an update delivered.
set -eu
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
vendor=$here/device/vendor/firmware
ota=$here/device/data/vendor/firmware/wifi

rm -rf "$here/device"
mkdir -p "$vendor/wlan" "$ota/wlan"

printf 'board calibration, factory\n' > "$vendor/wlan/board.bin"
printf 'gEnableLogging=0\nTxPower=17\n' > "$vendor/wlan/wifi.ini"
"$tool" pack --config-version 100 --dir "$vendor" wlan/board.bin wlan/wifi.ini

printf 'board calibration, revision 2\n' > "$ota/wlan/board.bin"
printf 'gEnableLogging=0\nTxPower=18\n' > "$ota/wlan/wifi.ini"
printf 'regulatory database 2026-11\n' > "$ota/regdb.bin"
"$tool" pack --config-version 101 --dir "$ota" wlan/board.bin wlan/wifi.ini regdb.bin
