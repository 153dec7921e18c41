#!/bin/sh
# Fails when a runpath (or rpath) entry of an ELF file that the build made,
# or that it installs, is empty or relative: the loader resolves such an
# entry against the current directory, so a binary run from an untrusted
# directory could load a library planted there. Entries must be absolute or
# start with $ORIGIN.
#   check_runpaths.sh BUILD_DIR
set -eu
build_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-runpaths-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "FILE: ENTRY" for each bad entry of each ELF file under DIR, and
# counts the files it read into $work/count.
check_tree() {
  find "$1" -name CMakeFiles -prune -o -type f -print | while IFS= read -r file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    echo "$file" >> "$work/count"
    readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' \
      | tr ':' '\n' | while IFS= read -r entry; do
      case $entry in
        /*|'$ORIGIN'|'$ORIGIN/'*) ;;
        *) echo "$file: '$entry'" ;;
      esac
    done
  done
}

: > "$work/count"
check_tree "$build_dir" > "$work/bad"
built=$(wc -l < "$work/count")
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
: > "$work/count"
check_tree "$work/prefix" >> "$work/bad"
installed=$(wc -l < "$work/count")

if [ -s "$work/bad" ]; then
  echo "runpath entries that are empty or relative (the loader would search the current directory):" >&2
  sed "s|$work/prefix|<installed>|" "$work/bad" >&2
  exit 1
fi
# A search that found nothing would pass whatever the runpaths are.
if [ "$built" -lt 3 ] || [ "$installed" -lt 3 ]; then
  echo "found only $built ELF files in $build_dir and $installed installed" >&2
  exit 1
fi
echo "runpaths of $built built and $installed installed ELF files: every entry absolute or \$ORIGIN"
