#!/bin/sh
# Runs a test program in a private mount namespace where /proc is an empty
# tmpfs, as in early boot or a minimal container: nothing below
# /proc/self/fd can be opened.
#
#   without_proc.sh PROGRAM [ARGS...]
#
# Exit status: PROGRAM's, or 77 when no private mount namespace can be
# made here (as root it must be possible: that is a failure, 1, instead).
set -eu

if [ "$(id -u)" = 0 ]; then
  unshare_args="--mount --propagation private"
else
  unshare_args="--user --map-root-user --mount --propagation private"
fi
# shellcheck disable=SC2086
if ! why=$(unshare $unshare_args sh -c 'mount -t tmpfs none /proc' 2>&1); then
  echo "without_proc.sh: cannot hide /proc in a private mount namespace: $why" >&2
  [ "$(id -u)" = 0 ] && exit 1
  exit 77
fi
status=0
# shellcheck disable=SC2086,SC2016
unshare $unshare_args sh -c 'mount -t tmpfs none /proc && exec env OSTREL_WIFI_WITHOUT_PROC=1 "$@"' \
  sh "$@" || status=$?
[ "$status" != 77 ] || status=1
exit "$status"
