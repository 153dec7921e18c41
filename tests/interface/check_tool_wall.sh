#!/bin/sh
# The wall between the tool and the library: with the tool's include path,
# the public header and the shared layers compile, and a private header of
# the library is not found.
#   check_tool_wall.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT

if ! cmake --build "$build" --target tool_wall_shared >"$out" 2>&1; then
  cat "$out" >&2
  echo "check_tool_wall: what the tool may include does not compile" >&2
  exit 1
fi
if cmake --build "$build" --target tool_wall_private >"$out" 2>&1; then
  echo "check_tool_wall: the tool's include path reaches config_set/check.h, a private header" >&2
  exit 1
fi
if ! grep -q 'config_set/check.h: No such file or directory' "$out"; then
  cat "$out" >&2
  echo "check_tool_wall: the private header failed for another reason than not being found" >&2
  exit 1
fi
echo "check_tool_wall: the tool reaches include/, common/ and platform/, and no private header"
