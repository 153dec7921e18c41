#!/bin/sh
# Every build option and cache variable of the project (OSTREL_WIFI_*,
# from option() and set(... CACHE ...)) is named in docs/building.md, and
# each cache variable with a value of its own there with that default.
#   build_options_test.sh SOURCE_DIR BUILDING_MD
set -eu
src=$1
doc=$2
failed=0
found=$(mktemp "${TMPDIR:-/tmp}/build-options-XXXXXX")
trap 'rm -f "$found"' EXIT
# "NAME" or "NAME DEFAULT" per option or cache variable, each on one line.
for file in "$src/CMakeLists.txt" "$src"/cmake/*.cmake; do
  awk '
    match($0, /option\(OSTREL_WIFI_[A-Z0-9_]+/) { print substr($0, RSTART + 7, RLENGTH - 7) }
    match($0, /set\(OSTREL_WIFI_[A-Z0-9_]+ [^ ]+ CACHE/) {
      split(substr($0, RSTART + 4, RLENGTH - 10), parts, " ")
      print parts[1] " " parts[2]
    }' "$file"
done >"$found"
count=0
while read -r name default; do
  count=$((count + 1))
  if ! grep -qF "\`$name\`" "$doc" && ! grep -qF "\`$name=" "$doc" && ! grep -qF "\`-D$name=" "$doc"; then
    echo "not in $doc: $name"
    failed=1
  elif [ -n "$default" ] && [ "$default" != '""' ] &&
       ! grep -qF "\`$name\` (default \`$default\`)" "$doc"; then
    echo "not in $doc with its default: \`$name\` (default \`$default\`)"
    failed=1
  fi
done <"$found"
[ "$count" -gt 0 ] || { echo "no options found in $src"; exit 1; }
[ "$failed" = 0 ] || exit 1
echo "$count build options and cache variables, each in $(basename "$doc")"
