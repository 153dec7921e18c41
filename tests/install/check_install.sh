#!/bin/sh
# Installs the build into a temporary prefix and builds two outside
# consumers against it: a C program through pkg-config and a C++ program
# through find_package. Both run against the installed example tree,
# without LD_LIBRARY_PATH.
# PREFIX_PATH (colon-separated, as the build's CMAKE_PREFIX_PATH) is where
# the consumers look for protobuf, as a user with protobuf of their own
# would tell them.
#   check_install.sh BUILD_DIR [PREFIX_PATH]
set -eu
build_dir=$1
prefix_path=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in lib/ostrel_wifi_firmware_config_version_c_wrapper.so \
            lib/ostrel_wifi_firmware_config_info_cc_proto.so \
            include/ostrel_wifi_firmware_config.h include/ostrel_wifi_firmware_config_info.pb.h \
            share/ostrel_wifi_firmware_config/ostrel_wifi_firmware_config_info.proto \
            bin/wifi-fw-config share/doc/ostrel_wifi_firmware_config/examples/README.md \
            lib/pkgconfig/ostrel-wifi-firmware-config.pc \
            lib/cmake/ostrel_wifi_firmware_config/ostrel_wifi_firmware_config-config.cmake; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
tree=$prefix/share/doc/ostrel_wifi_firmware_config/examples/device

# The installed tool finds the installed libraries by itself.
"$prefix/bin/wifi-fw-config" status --root "$tree"

PKG_CONFIG_PATH=$prefix/lib/pkgconfig
rpaths=""  # the package's own flags carry the runpath to $prefix/lib
old_ifs=$IFS
IFS=:
for dir in $prefix_path; do
  PKG_CONFIG_PATH=$PKG_CONFIG_PATH:$dir/lib/pkgconfig
  rpaths="$rpaths -Wl,-rpath,$dir/lib"
done
IFS=$old_ifs
export PKG_CONFIG_PATH
# shellcheck disable=SC2046,SC2086
cc -std=c11 -Wall -Werror -o "$work/c_consumer" "$here/c_consumer/main.c" \
  $(pkg-config --cflags --libs ostrel-wifi-firmware-config) $rpaths
c_out=$(env -u LD_LIBRARY_PATH "$work/c_consumer" "$tree/vendor/firmware/")
[ "$c_out" = "version 100" ] || { echo "C consumer printed: $c_out" >&2; exit 1; }

cmake -S "$here/cpp_consumer" -B "$work/cpp_build" \
  -DCMAKE_PREFIX_PATH="$prefix${prefix_path:+;$(echo "$prefix_path" | tr : ';')}" >/dev/null
cmake --build "$work/cpp_build" >/dev/null
cpp_out=$(env -u LD_LIBRARY_PATH "$work/cpp_build/cpp_consumer" "$tree/data/vendor/firmware/wifi/")
[ "$cpp_out" = "version 101, 3 files, intact" ] || { echo "C++ consumer printed: $cpp_out" >&2; exit 1; }

echo "C consumer (pkg-config): $c_out"
echo "C++ consumer (find_package): $cpp_out"
