#!/bin/sh
# The README's 30-second tour, as it stands there: its commands run as
# shown and print what it shows (key ids aside, which are new every run),
# and its C program builds as shown and, in a device root whose OTA
# directory is empty, answers with the failure it would give there.
#   readme_tour.sh WIFI_FW_CONFIG README LIBRARY INCLUDE_DIR BUILD_DIR IN_DEVICE_ROOT [C_FLAGS]
# C_FLAGS: those the library was built with that its callers need too (a
# sanitizer's).
set -eu
tool=$1 readme=$2 library=$3 include_dir=$4 build_dir=$5 in_device_root=$6 c_flags=${7:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-tour-XXXXXX")
program=$(mktemp "$build_dir/readme-tour-XXXXXX")
trap 'rm -rf "$work" "$program"' EXIT
fail() { echo "readme tour: $*" >&2; exit 1; }

# The first block of the given language after the tour's heading.
block() {
  awk -v lang="$1" '
    /^## / { tour = ($0 == "## A 30-second tour") }
    tour && !done && $0 == "```" lang { inside = 1; next }
    inside && $0 == "```" { inside = 0; done = 1 }
    inside { print }' "$readme"
}
block sh >"$work/commands"
block text >"$work/shown"
block c >"$work/main.c"
for part in commands shown main.c; do
  [ -s "$work/$part" ] || fail "no $part in the tour of $readme"
done

# The commands as written, from a root whose build/ holds the tool; their
# own scratch directory comes under $work.
mkdir -p "$work/root/build/tools" "$work/tmp"
ln -s "$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" "$work/root/build/tools/wifi-fw-config"
(cd "$work/root" && TMPDIR=$work/tmp sh -eu "$work/commands") >"$work/printed" 2>&1 ||
  fail "the commands stopped: $(cat "$work/printed")"
[ "$(grep -oE '(^|[^0-9a-f])[0-9a-f]{16}([^0-9a-f]|$)' "$work/printed" |
     tr -cd '0-9a-f\n' | sort -u | wc -l)" = 1 ] || fail "not one key id in: $(cat "$work/printed")"
key_ids() { sed -E 's/(^|[^0-9a-f])[0-9a-f]{16}([^0-9a-f]|$)/\1<key id>\2/g' "$1"; }
key_ids "$work/shown" >"$work/shown.ids"
key_ids "$work/printed" >"$work/printed.ids"
diff -u "$work/shown.ids" "$work/printed.ids" || fail "the tour prints otherwise than it shows"

# The C program, built as an outside C99 program against the build's library.
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Wpedantic -Werror $c_flags -I"$include_dir" -o "$program" "$work/main.c" \
  "$library" -Wl,-rpath,"$(dirname "$library")"
status=0
"$in_device_root" "$build_dir" "$program" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "the C program: exit $status, not 1; $(cat "$work/out" "$work/err")"
[ "$(cat "$work/out")" = "no config set: reason 2" ] || fail "the C program printed: $(cat "$work/out")"
for line in \
  "E WiFiFirmwareConfigLib: wifi firmware config info file in /data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb read error: No such file or directory." \
  "E WiFiFirmwareConfigLib: integrity check: no config info file or file info is not available."; do
  grep -qxF "$line" "$work/err" || fail "the C program did not log: $line; it logged: $(cat "$work/err")"
done
echo "readme tour: every command prints what the README shows, and the C program builds and answers"
