#!/bin/sh
# Runs a test program in a private mount namespace, chrooted into a fresh
# tree that holds empty /vendor/firmware/ and /data/vendor/firmware/wifi/
# beside the system's own directories, so that the entry points with
# built-in locations can be tested at their real paths without touching the
# host's /.
#
#   in_device_root.sh BUILD_DIR PROGRAM [ARGS...]
#
# BUILD_DIR is bound at its own path so that PROGRAM and the project's
# libraries are found, and so is every other directory that PROGRAM's
# shared libraries resolve to (a protobuf under its own prefix, say).
#
# Exit status: PROGRAM's, or 77 (and nothing else) when no private mount
# namespace can be made here; PROGRAM then runs unconfined with
# OSTREL_WIFI_NO_DEVICE_ROOT saying why, so that its tests skip and any
# other failure still shows. As root a namespace must be possible: that is
# a failure (1) instead.
set -eu

no_root_status=77
build_dir=$1
shift

if [ "$(id -u)" = 0 ]; then
  unshare_args="--mount --propagation private"
else
  unshare_args="--user --map-root-user --mount --propagation private"
fi

# shellcheck disable=SC2086
if ! why=$(unshare $unshare_args true 2>&1); then
  if [ "$(id -u)" = 0 ]; then
    echo "in_device_root.sh: cannot make a mount namespace as root: $why" >&2
    exit 1
  fi
  OSTREL_WIFI_NO_DEVICE_ROOT="no private mount namespace can be made here (unshare $unshare_args: $why)"
  export OSTREL_WIFI_NO_DEVICE_ROOT
  echo "in_device_root.sh: $OSTREL_WIFI_NO_DEVICE_ROOT" >&2
  status=0
  "$@" || status=$?
  [ "$status" != 0 ] || exit "$no_root_status"
  [ "$status" != "$no_root_status" ] || status=1
  exit "$status"
fi

# Directories of PROGRAM's resolved shared libraries that the binds below
# do not already bring, one a line.
library_dirs=$(ldd "$1" 2>/dev/null | sed -n 's|^.* => \(/.*\) (0x[0-9a-f]*)$|\1|p' |
  while IFS= read -r library; do
    dir=$(dirname "$library")
    case $dir/ in
      /usr/* | /lib/* | /lib32/* | /lib64/* | /libx32/* | "$build_dir"/*) ;;
      *) echo "$dir" ;;
    esac
  done | sort -u)

root=$(mktemp -d "${TMPDIR:-/tmp}/wifi-fw-root-XXXXXX")
trap 'rm -rf --one-file-system "$root"' EXIT INT TERM
mkdir -p "$root/vendor/firmware" "$root/data/vendor/firmware/wifi" "$root/tmp"
chmod 1777 "$root/tmp"

# shellcheck disable=SC2016
inside='
set -eu
root=$1 build_dir=$2 library_dirs=$3
shift 3
bind() {
  if [ -L "$1" ]; then
    mkdir -p "$root$(dirname "$1")"
    cp -P "$1" "$root$1"
  elif [ -d "$1" ]; then
    mkdir -p "$root$1"
    mount --rbind "$1" "$root$1"
  fi
}
for dir in /usr /bin /sbin /lib /lib32 /lib64 /libx32 /etc /proc /dev "$build_dir"; do
  bind "$dir"
done
printf "%s\n" "$library_dirs" | while IFS= read -r dir; do
  [ -z "$dir" ] || bind "$dir"
done
cd "$root"
exec chroot "$root" /usr/bin/env OSTREL_WIFI_DEVICE_ROOT=1 TMPDIR=/tmp sh -c "cd \"\$0\" && exec \"\$@\"" "$build_dir" "$@"
'
# The program's own status, except that 77 never comes from in here.
status=0
# shellcheck disable=SC2086
unshare $unshare_args sh -c "$inside" sh "$root" "$build_dir" "$library_dirs" "$@" || status=$?
[ "$status" != "$no_root_status" ] || status=1
exit "$status"
