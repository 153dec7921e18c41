#!/bin/sh
# A C++ caller of a standard before C++17 gets the header's #error, first,
# naming what it needs, rather than errors from inside the C++ face.
#   check_cxx_before_17.sh CXX INCLUDE_DIR
set -eu
cxx=$1 include_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-cxx-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '#include "ostrel_wifi_firmware_config.h"\nint main() { return 0; }\n' >"$work/caller.cc"
expected='C++ callers need C++17 or later (-std=c++17)'
for standard in c++11 c++14; do
  if "$cxx" -std=$standard -fsyntax-only -I "$include_dir" "$work/caller.cc" 2>"$work/err"; then
    echo "-std=$standard compiled" >&2
    exit 1
  fi
  first=$(grep -m1 'error' "$work/err" || true)
  case $first in
    *"#error"*"$expected"*) ;;
    *) echo "-std=$standard: the first error is not the header's: $first" >&2; exit 1 ;;
  esac
done
echo "C++11 and C++14 callers stop at the header's #error"
