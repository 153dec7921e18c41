#!/bin/sh
# Runs a test program in a private mount namespace, chrooted into a fresh
# tree that holds empty /vendor/firmware/ and /data/vendor/firmware/wifi/
# beside the system's own directories, so that the entry points with
# built-in locations can be tested at their real paths without touching the
# host's /.
#
#   in_device_root.sh BUILD_DIR PROGRAM [ARGS...]
#
# BUILD_DIR is bound at its own path so that PROGRAM and its libraries are
# found. Where no namespace can be made, PROGRAM runs unconfined with
# OSTREL_WIFI_NO_DEVICE_ROOT saying why, and its tests skip; as root that is
# a failure instead.
set -eu

build_dir=$1
shift

if [ "$(id -u)" = 0 ]; then
  unshare_args="--mount --propagation private"
else
  unshare_args="--user --map-root-user --mount --propagation private"
fi

# shellcheck disable=SC2086
if ! unshare $unshare_args true 2>/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    echo "in_device_root.sh: cannot make a mount namespace as root" >&2
    exit 1
  fi
  OSTREL_WIFI_NO_DEVICE_ROOT="no private mount namespace can be made here (unshare $unshare_args failed)"
  export OSTREL_WIFI_NO_DEVICE_ROOT
  exec "$@"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-root-XXXXXX")
trap 'rm -rf --one-file-system "$root"' EXIT INT TERM
mkdir -p "$root/vendor/firmware" "$root/data/vendor/firmware/wifi" "$root/tmp"
chmod 1777 "$root/tmp"

# shellcheck disable=SC2016
inside='
set -eu
root=$1 build_dir=$2
shift 2
for dir in /usr /bin /sbin /lib /lib32 /lib64 /libx32 /etc /proc /dev "$build_dir"; do
  if [ -L "$dir" ]; then
    mkdir -p "$root$(dirname "$dir")"
    cp -P "$dir" "$root$dir"
  elif [ -d "$dir" ]; then
    mkdir -p "$root$dir"
    mount --rbind "$dir" "$root$dir"
  fi
done
cd "$root"
exec chroot "$root" /usr/bin/env OSTREL_WIFI_DEVICE_ROOT=1 TMPDIR=/tmp sh -c "cd \"\$0\" && exec \"\$@\"" "$build_dir" "$@"
'
# shellcheck disable=SC2086
unshare $unshare_args sh -c "$inside" sh "$root" "$build_dir" "$@"
