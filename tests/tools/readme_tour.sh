#!/bin/sh
# The README's 30-second tour, as it stands there: its commands run as
# shown and print what it shows (key ids aside, which are new every run),
# and its C program, built as shown against the build installed into a
# prefix, starts without LD_LIBRARY_PATH and, in a device root whose OTA
# directory is empty, answers with the failure it would give there.
#   readme_tour.sh WIFI_FW_CONFIG README BUILD_DIR IN_DEVICE_ROOT [C_FLAGS [PREFIX_PATH]]
# C_FLAGS: those the library was built with that its callers need too (a
# sanitizer's). PREFIX_PATH (colon-separated, as the build's
# CMAKE_PREFIX_PATH): where a protobuf of the user's own is, which the
# user names to pkg-config and in a runpath, as docs/building.md says.
set -eu
tool=$1 readme=$2 build_dir=$3 in_device_root=$4 c_flags=${5:-} prefix_path=${6:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-tour-XXXXXX")
# In the build tree, which the device root holds.
installed=$(mktemp -d "$build_dir/readme-tour-XXXXXX")
trap 'rm -rf "$work" "$installed"' EXIT
fail() { echo "readme tour: $*" >&2; exit 1; }

# The n-th block (the first by default) of the given language after the
# tour's heading.
block() {
  awk -v lang="$1" -v n="${2:-1}" '
    /^## / { tour = ($0 == "## A 30-second tour") }
    tour && seen < n && $0 == "```" lang { inside = 1; seen++; next }
    inside && $0 == "```" { inside = 0 }
    inside && seen == n { print }' "$readme"
}
block sh >"$work/commands"
block text >"$work/shown"
block c >"$work/main.c"
block sh 2 >"$work/build"
for part in commands shown main.c build; do
  [ -s "$work/$part" ] || fail "no $part in the tour of $readme"
done
grep -q /opt/wifi-fw "$work/build" || fail "the build of the C program names no prefix /opt/wifi-fw"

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

# The C program, built by the README's commands as an outside C99 program,
# every warning an error, against the build installed where the README
# says /opt/wifi-fw. Only a protobuf of the user's own is named besides.
prefix=$installed/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
protobuf_pc="" protobuf_rpaths=""
old_ifs=$IFS
IFS=:
for dir in $prefix_path; do
  protobuf_pc="$protobuf_pc:$dir/lib/pkgconfig"
  protobuf_rpaths="$protobuf_rpaths -Wl,-rpath,$dir/lib"
done
IFS=$old_ifs
mkdir "$installed/program"
cp "$work/main.c" "$installed/program/"
{
  echo "cc() { command cc -std=c99 -Wall -Wextra -Wpedantic -Werror $c_flags \"\$@\" $protobuf_rpaths; }"
  sed -e "s|/opt/wifi-fw/lib/pkgconfig|&$protobuf_pc|" -e "s|/opt/wifi-fw|$prefix|g" "$work/build"
} >"$installed/build"
(cd "$installed/program" && env -u LD_LIBRARY_PATH -u PKG_CONFIG_PATH sh -eu "$installed/build") \
  >"$work/built" 2>&1 || fail "the C program does not build as shown: $(cat "$work/built")"
[ -x "$installed/program/a.out" ] || fail "the build of the C program made no a.out"
status=0
env -u LD_LIBRARY_PATH "$in_device_root" "$build_dir" "$installed/program/a.out" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "the C program: exit $status, not 1; $(cat "$work/out" "$work/err")"
[ "$(cat "$work/out")" = "no config set: reason 2" ] || fail "the C program printed: $(cat "$work/out")"
for line in \
  "E WiFiFirmwareConfigLib: wifi firmware config info file in /data/vendor/firmware/wifi/ostrel_wifi_firmware_config_info.pb read error: No such file or directory." \
  "E WiFiFirmwareConfigLib: integrity check: no config info file or file info is not available."; do
  grep -qxF "$line" "$work/err" || fail "the C program did not log: $line; it logged: $(cat "$work/err")"
done
echo "readme tour: every command prints what the README shows, and the C program builds as shown and answers"
