#!/usr/bin/env bash
# The one extension bundle for every 1.9 host:
#   scripts/xpi.sh -DZOLVANE_KEY_SUFFIX_FILE=/path/to/key-suffix [--out DIR] [--replace]
#                  [-DVAR=VALUE]...
# configures and builds the component for the three targets, passing every -D to each
# configure (one key suffix file, salt and mask serve all three), and writes
# DIR/zolvane-<version>.xpi (DIR: build/xpi unless --out names another; a relative DIR or
# suffix file is taken from the folder the script is run in):
#   install.rdf                                          naming the three platforms
#   components/IZolvaneTools.xpt                         the type library (one for all)
#   platform/Linux_x86_64-gcc3/components/libZolvaneTools.so
#   platform/Linux_x86-gcc3/components/libZolvaneTools.so
#   platform/WINNT_x86-msvc/components/ZolvaneTools.dll
# each library stripped. The builds are kept in DIR/<target>/ (the two Linux ones with
# their zolvane program, which the bundle test loads the libraries with). Each run configures
# them afresh from its own arguments alone: nothing of an earlier run's -D stays.
#
# A bundle carries the deployment's secret (the key suffix is inside every library), so it
# is built only from a suffix file named explicitly, never from the checkout's own. A bundle
# already in DIR whose libraries carry another key suffix id (another deployment's, or one the
# script cannot read) is left alone, before anything is built, unless --replace is given. The
# script checks that the new bundle's libraries carry one id, the suffix file's, and prints it.
#
#   scripts/xpi.sh --unstamped [--out DIR] [--replace] [-DVAR=VALUE]...
# builds the same bundle from no suffix file: its libraries seal nothing until
# `zolvane stamp --key-suffix-file FILE IN.xpi OUT.xpi` writes a deployment's suffix into them,
# and the result is byte for byte the bundle built here from FILE. One commit gives one bundle:
# the libraries are linked without time stamps and the archive is written in a fixed order with
# fixed dates (SOURCE_DATE_EPOCH when set) and modes (xpi/zip_bundle.py).
set -euo pipefail

usage() {
  echo "usage: scripts/xpi.sh -DZOLVANE_KEY_SUFFIX_FILE=/path/to/key-suffix [--out DIR] [--replace] [-DVAR=VALUE]..." >&2
  echo "       scripts/xpi.sh --unstamped [--out DIR] [--replace] [-DVAR=VALUE]..." >&2
  exit 2
}

# Paths given are the caller's: resolved here, before the script moves to the source root.
defines=()
suffix_file=
out=
replace=0
unstamped=
while [ $# -gt 0 ]; do
  case $1 in
    --unstamped) unstamped=1 ;;
    -DZOLVANE_KEY_SUFFIX_FILE=* | -DZOLVANE_KEY_SUFFIX_FILE:*=*)
      suffix_file=${1#*=}
      [ -n "$suffix_file" ] || break
      suffix_file=$(realpath -m -- "$suffix_file")
      defines+=("-DZOLVANE_KEY_SUFFIX_FILE:FILEPATH=$suffix_file")
      ;;
    -D?*=*) defines+=("$1") ;;
    --out)
      [ $# -ge 2 ] && [ -n "$2" ] || usage
      out=$(realpath -m -- "$2")
      shift
      ;;
    --out=?*) out=$(realpath -m -- "${1#--out=}") ;;
    --replace) replace=1 ;;
    *) usage ;;
  esac
  shift
done
cd "$(dirname "$0")/.."
root=$PWD
[ -n "$out" ] || out=$root/build/xpi
if [ -n "$unstamped" ]; then
  if [ -n "$suffix_file" ]; then
    echo "xpi.sh: --unstamped builds from no key suffix file; leave out -DZOLVANE_KEY_SUFFIX_FILE" \
         "(stamp the bundle with zolvane stamp --key-suffix-file FILE IN OUT instead)." >&2
    exit 2
  fi
  defines+=("-DZOLVANE_UNSTAMPED=ON")
elif [ -z "$suffix_file" ]; then
  echo "xpi.sh: give the deployment's key suffix file as -DZOLVANE_KEY_SUFFIX_FILE=/path: a bundle" \
       "carries the suffix inside its libraries, so it is built only from a file named explicitly" \
       "(see the README's Key suffix section)." >&2
  exit 2
fi
if [ -n "$unstamped" ]; then
  id=unstamped
else
  defines+=("-DZOLVANE_UNSTAMPED=OFF")
  if [ ! -f "$suffix_file" ]; then
    echo "xpi.sh: ZOLVANE_KEY_SUFFIX_FILE names $suffix_file, which is not a file." >&2
    exit 2
  fi
  # The id the new libraries will carry, from the file itself, under configure's checks of it.
  id=$(cmake -DKEY_SUFFIX_FILE="$suffix_file" -P cmake/PrintKeySuffixId.cmake) || exit 2
fi

# The key suffix ids of the libraries in bundle $1, one line each ("<bundle>!<path inside>: key
# suffix id <16 hex>" or "...: unstamped"), as zolvane stamp --show of the x86-64 build in $2
# reads them, every target's library from the file alone. Nothing when that program is not
# there (an earlier run's builds removed) or cannot read the bundle.
bundle_ids() {
  local xpi=$1 builds=$2
  local zolvane=$builds/linux-x86_64/host/cli/zolvane
  [ -x "$zolvane" ] || return 0
  "$zolvane" stamp --show "$xpi" 2>/dev/null || true
}

version=$(sed -n 's/^project(ZolvaneTools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
xpi=$out/zolvane-$version.xpi
# An unstamped bundle holds no deployment's secret: replacing it loses nothing.
if [ -f "$xpi" ] && [ "$replace" -eq 0 ]; then
  ids=$(bundle_ids "$xpi" "$out" | sed -n 's/.*: key suffix id //p; s/.*: unstamped$/unstamped/p' | sort -u)
  if [ "$ids" != "$id" ] && [ "$ids" != unstamped ]; then
    echo "xpi.sh: $xpi is there already, and its libraries carry key suffix id" \
         "${ids:-(none that can be read)}, not $id, this suffix file's: it may be another" \
         "deployment's. Build into another folder with --out DIR, or give --replace to" \
         "replace it." >&2
    exit 2
  fi
fi

missing=()
command -v i686-w64-mingw32-g++-win32 >/dev/null || missing+=("i686-w64-mingw32-g++-win32 (g++-mingw-w64-i686-win32)")
command -v i686-w64-mingw32-strip >/dev/null || missing+=("i686-w64-mingw32-strip (binutils-mingw-w64-i686)")
command -v strip >/dev/null || missing+=("strip (binutils)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'xpi.sh: missing %s\n' "${missing[@]}" >&2
  exit 1
fi

mkdir -p "$out"
jobs=${ZOLVANE_JOBS:-4}

# preset, folder, then extra configure options; the bundle's builds are optimised and leave
# out what a bundle does not ship.
configure_and_build() {
  local preset=$1 dir=$2
  shift 2
  echo "== $preset -> $dir"
  cmake --preset "$preset" -B "$dir" --fresh -DCMAKE_BUILD_TYPE=Release -DZOLVANE_BUILD_BENCH=OFF \
        -DZOLVANE_BUILD_FUZZ=OFF -DZOLVANE_BUILD_SCRIPT_HOST=OFF "$@" "${defines[@]}" >/dev/null
}
configure_and_build user "$out/linux-x86_64"
cmake --build "$out/linux-x86_64" -j "$jobs" --target ZolvaneTools zolvane
configure_and_build linux-x86 "$out/linux-x86" -DZOLVANE_BUILD_TESTS=OFF
cmake --build "$out/linux-x86" -j "$jobs" --target ZolvaneTools zolvane
configure_and_build windows-x86 "$out/windows-x86" -DZOLVANE_BUILD_TESTS=OFF
cmake --build "$out/windows-x86" -j "$jobs" --target ZolvaneTools

# The type library is written from the IDL alone: every build's must be the same file.
typelib=$out/linux-x86_64/component/IZolvaneTools.xpt
for dir in linux-x86 windows-x86; do
  cmp -s "$typelib" "$out/$dir/component/IZolvaneTools.xpt" || {
    echo "xpi.sh: the $dir build's IZolvaneTools.xpt differs from the x86-64 one" >&2
    exit 1
  }
done

bundle=$out/bundle
rm -rf "$bundle" "$out/staging"
mkdir -p "$bundle/components"
cp "$typelib" "$bundle/components/"

# The Linux libraries in their installed form (a RUNPATH of the installed layout, not the
# build tree's), stripped of everything but what the loader needs.
for pair in linux-x86_64:Linux_x86_64-gcc3 linux-x86:Linux_x86-gcc3; do
  dir=${pair%%:*}
  platform=${pair#*:}
  cmake --install "$out/$dir" --prefix "$out/staging/$dir" --component zolvane_bundle >/dev/null
  library=$(find "$out/staging/$dir" -name libZolvaneTools.so -type f | head -n 1)
  [ -n "$library" ] || { echo "xpi.sh: the $dir install left no libZolvaneTools.so" >&2; exit 1; }
  mkdir -p "$bundle/platform/$platform/components"
  strip --strip-unneeded -o "$bundle/platform/$platform/components/libZolvaneTools.so" "$library"
done
mkdir -p "$bundle/platform/WINNT_x86-msvc/components"
# strip writes a PE time stamp of its own, the clock's unless SOURCE_DATE_EPOCH says otherwise:
# 0, as the link leaves it (--no-insert-timestamp), unless one is given.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0} i686-w64-mingw32-strip --strip-all \
  -o "$bundle/platform/WINNT_x86-msvc/components/ZolvaneTools.dll" \
  "$out/windows-x86/component/ZolvaneTools.dll"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/linux-x86_64/CMakeCache.txt")
cmake -DTEMPLATE=xpi/install.rdf.in -DOUTPUT="$bundle/install.rdf" -DVERSION="$version" \
      "-DPLATFORMS=Linux_x86_64-gcc3;Linux_x86-gcc3;WINNT_x86-msvc" -P xpi/WriteManifest.cmake

xpi=$out/zolvane-$version.xpi
rm -f "$xpi.part"
python3 xpi/zip_bundle.py "$xpi.part" "$bundle"
# Every library of the new bundle carries the suffix file's id (or none, unstamped), or the
# bundle is not written.
ids=$(bundle_ids "$xpi.part" "$out")
if [ "$(sed -n 's/.*: key suffix id //p; s/.*: unstamped$/unstamped/p' <<<"$ids" | grep -cx -- "$id")" -ne 3 ] ||
   [ "$(wc -l <<<"$ids")" -ne 3 ]; then
  printf 'xpi.sh: the new bundle'"'"'s libraries do not all carry key suffix id %s:\n%s\n' "$id" "$ids" >&2
  rm -f "$xpi.part"
  exit 1
fi
mv "$xpi.part" "$xpi"
echo "wrote $xpi"
echo "key suffix id: $id"
