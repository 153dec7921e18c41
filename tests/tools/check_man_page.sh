#!/bin/sh
# The manual page: it renders without a warning, it names every command
# and every option that the tool's help lists, its JSON OUTPUT names every
# member of the JSON that the tool writes, and cmake --install puts it
# where man finds it under the prefix.
#   check_man_page.sh TOOL MAN_PAGE BUILD_DIR
set -eu
tool=$1
page=$2
build_dir=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_man_page: $*" >&2; exit 1; }

groff -man -Tutf8 -ww -z "$page" 2>"$work/warnings"
MANWIDTH=80 man -l --warnings=w "$page" >/dev/null 2>>"$work/warnings"
[ ! -s "$work/warnings" ] || fail "warnings: $(cat "$work/warnings")"

# Plain text, one paragraph a line, nothing hyphenated.
groff -man -Tascii -rLL=10000n -rHY=0 -P-cbu "$page" >"$work/page"
names() { grep -qE -- "(^|[^-a-zA-Z0-9])$1([^-a-zA-Z0-9]|\$)" "$work/page"; }

commands=$("$tool" --help | sed -n '/^commands:$/,/^$/s/^  \([a-z0-9-]*\) .*/\1/p')
[ -n "$commands" ] || fail "no commands in the tool's help"
for command in $commands; do
  grep -qE "^ +$command( |\$)" "$work/page" || fail "the page has no entry for the command $command"
done

for command in "" $commands; do
  # shellcheck disable=SC2086
  options=$("$tool" $command --help | sed -n '/^options:$/,/^$/p' |
            grep -oE -- '(^|[ ,])--?[a-zA-Z][-a-zA-Z0-9]*' | tr -d ' ,')
  [ -n "$options" ] || fail "no options in the help of '$command'"
  for option in $options; do
    names "$option" || fail "the page does not name $option (of '${command:-the tool}')"
  done
done

# The JSON of show, status and verify, with trusted keys and a policy and
# without, from a device image made here.
image=$work/image keys=$work/image/vendor/firmware/ostrel_wifi_firmware_config_keys
ota=$work/image/data/vendor/firmware/wifi
mkdir -p "$keys" "$ota" "$work/plain"
echo calibration >"$ota/board.bin"
cp "$ota/board.bin" "$work/plain/"
(cd "$work" && "$tool" keygen vendor >/dev/null)
cp "$work/vendor.pub.pem" "$keys/"
printf 'threshold=1\ncompatible=acme-router-v2\n' >"$keys/policy"
"$tool" pack --config-version 7 --compatible acme-router-v2 --dir "$ota" --sign "$work/vendor.pem" \
  board.bin >/dev/null
"$tool" pack --config-version 7 --dir "$work/plain" board.bin >/dev/null
{
  "$tool" show --json "$ota/ostrel_wifi_firmware_config_info.pb"
  "$tool" -q status --json --root "$image"
  "$tool" -q verify --json --keys "$keys" --dir "$ota"
  "$tool" -q verify --json --dir "$work/plain"
  "$tool" -q status --json --root "$work/plain"
} >"$work/json" || true
members=$(grep -oE '"[a-z0-9_]+":' "$work/json" | tr -d '":' | sort -u)
[ "$(echo "$members" | wc -w)" -gt 10 ] || fail "too few JSON members written: $(cat "$work/json")"
sed -n '/^JSON OUTPUT$/,/^TRUSTED KEYS$/p' "$work/page" >"$work/json_section"
[ -s "$work/json_section" ] || fail "no section JSON OUTPUT"
for member in $members; do
  grep -qE "(^|[^a-z0-9_])$member([^a-z0-9_]|\$)" "$work/json_section" ||
    fail "JSON OUTPUT does not name the member $member"
done

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
found=$(man -M "$work/prefix/share/man" -w wifi-fw-config) || fail "man does not find the installed page"
[ "$found" = "$work/prefix/share/man/man1/wifi-fw-config.1" ] || fail "man found $found"
cmp -s "$found" "$page" || fail "the installed page is not $page"
echo "check_man_page: $(echo $commands | wc -w) commands and their options named; installed as $found"
