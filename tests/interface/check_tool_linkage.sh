#!/bin/sh
# The tool as its default build links it: a position-independent executable
# (ELF type DYN, PIE among its flags), loading no shared library, its
# relative relocations packed when the linker can (--packed).
#   check_tool_linkage.sh TOOL [--packed]
set -eu
tool=$1
packed=${2:-}
fail() { echo "check_tool_linkage: $*" >&2; exit 1; }

readelf -h "$tool" | grep -qE '^ *Type: +DYN ' || fail "not of ELF type DYN: $(readelf -h "$tool" | grep Type:)"
dynamic=$(readelf -d "$tool")
echo "$dynamic" | grep -qE '\(FLAGS_1\) +Flags:.* PIE' || fail "no PIE flag"
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ -z "$needed" ] || fail "loads shared libraries: $needed"
! readelf -l "$tool" | grep -q 'INTERP' || fail "names a program interpreter"
[ -z "$packed" ] || echo "$dynamic" | grep -qE '\(RELR\)' || fail "no packed relative relocations (DT_RELR)"
"$tool" --version >/dev/null || fail "does not run"
