#!/bin/sh
# The manual page: it renders without a warning, it names every command
# and every option that the tool's help lists, and cmake --install puts it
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

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
found=$(man -M "$work/prefix/share/man" -w wifi-fw-config) || fail "man does not find the installed page"
[ "$found" = "$work/prefix/share/man/man1/wifi-fw-config.1" ] || fail "man found $found"
cmp -s "$found" "$page" || fail "the installed page is not $page"
echo "check_man_page: $(echo $commands | wc -w) commands and their options named; installed as $found"
