#!/bin/sh
# Fails when the symbols that LIBRARY exports differ from those listed in
# EXPORTS: an accidental export or a lost entry point.
#   check_exports.sh LIBRARY EXPORTS
set -eu
library=$1 expected_list=$2
actual=$(mktemp) expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT

# Sanitizer runtimes add symbols of their own; only the library's count.
nm -D --defined-only "$library" | awk '{print $3}' | c++filt \
  | grep -v -E '^(__asan|__ubsan|__sanitizer|__lsan|__tsan|__sancov)' | LC_ALL=C sort > "$actual"
grep -v -e '^#' -e '^$' "$expected_list" | LC_ALL=C sort > "$expected"

if ! diff -u "$expected" "$actual"; then
  echo "exports of $library differ from $expected_list (- listed, + exported)" >&2
  exit 1
fi
echo "exports of $(basename "$library"): $(wc -l < "$actual") symbols, as listed"
