#!/bin/sh
# Runs a Windows program under Wine in the 32-bit prefix given first:
#   wine-run.sh PREFIX PROGRAM.exe [ARG...]
# Quiet (WINEDEBUG=-all) and without the desktop integration a test has no use for. The
# prefix is made by the tests' setup fixture; a missing one is made here on first use.
set -eu
prefix=$1
shift
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec wine "$@"
