#!/bin/sh
# The tree keeps .clang-format's layout: every C and C++ file of the
# library, the tool, the tests, the benchmarks and the fuzzers, as
# clang-format 14 (Debian 12's) lays it out.
#   format_test.sh SOURCE_DIR
set -eu
source_dir=$1
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "format_test: clang-format-14 is not installed (scripts/install-deps --tests installs it)" >&2
  exit 1
fi
cd "$source_dir"
files=$(find include src tools tests bench fuzz -name '*.cc' -o -name '*.h' -o -name '*.c' | sort)
if ! "$format" --dry-run --Werror $files; then
  echo "format_test: the files above are not laid out as .clang-format says: run clang-format-14 -i on them" >&2
  exit 1
fi
echo "format_test: $(echo "$files" | wc -l) files as .clang-format lays them out"
