#!/bin/sh
# scripts/demo builds the default target, every library and the tool, so
# that the README's `cmake --install build` after it finds each file it
# installs: a build of the tool alone (--target) leaves the shared
# libraries unbuilt, and the install stops at the first.
#   demo_build_test.sh DEMO
set -eu
demo=$1
builds=$(grep -E '^[[:space:]]*cmake --build ' "$demo") || {
  echo "$demo runs no cmake --build"
  exit 1
}
case " $builds " in
  *" --target"* | *" -t "*) echo "$demo builds only some targets: $builds"; exit 1 ;;
esac
echo "$demo builds every target that cmake --install installs"
