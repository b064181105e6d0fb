#!/bin/sh
# The Wine prefix of one ctest run, in the build tree:
#   wine-prefix.sh create PREFIX   a new 32-bit prefix (an old one at that path is ended first)
#   wine-prefix.sh end PREFIX      stops that prefix's wine server and removes the prefix
# Only the server of this prefix is ever stopped (WINEPREFIX is always set): other users of
# Wine on the machine keep theirs.
set -eu
action=$1
prefix=$2
case "$prefix" in
  /*) ;;
  *) echo "wine-prefix.sh: the prefix must be an absolute path" >&2; exit 2 ;;
esac
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
  create)
    if [ -d "$prefix" ]; then
      wineserver -k 2>/dev/null || true
      wineserver -w 2>/dev/null || true
      rm -rf "$prefix"
    fi
    wineboot --init
    # wineboot returns before the prefix is finished; waiting for its server to go idle and
    # exit means every first-run step has been written.
    wineserver -w
    ;;
  end)
    if [ -d "$prefix" ]; then
      wineserver -k 2>/dev/null || true
      wineserver -w 2>/dev/null || true
      rm -rf "$prefix"
    fi
    ;;
  *)
    echo "usage: wine-prefix.sh create|end PREFIX" >&2
    exit 2
    ;;
esac
