#!/usr/bin/env bash
# The one extension bundle for every 1.9 host:
#   scripts/xpi.sh -DZOLVANE_KEY_SUFFIX_FILE=/path/to/key-suffix [-DVAR=VALUE]...
# configures and builds the component for the three targets, passing every -D to each
# configure (one key suffix file, salt and mask serve all three), and writes
# build/xpi/zolvane-<version>.xpi:
#   install.rdf                                          naming the three platforms
#   components/IZolvaneTools.xpt                         the type library (one for all)
#   platform/Linux_x86_64-gcc3/components/libZolvaneTools.so
#   platform/Linux_x86-gcc3/components/libZolvaneTools.so
#   platform/WINNT_x86-msvc/components/ZolvaneTools.dll
# each library stripped. The builds are kept in build/xpi/<target>/ (the two Linux ones with
# their zolvane program, which the bundle test loads the libraries with).
#
# A bundle carries the deployment's secret (the key suffix is inside every library), so it
# is built only from a suffix file named explicitly, never from the checkout's own.
#
#   scripts/xpi.sh --unstamped [-DVAR=VALUE]...
# builds the same bundle from no suffix file: its libraries seal nothing until
# `zolvane stamp --key-suffix-file FILE IN.xpi OUT.xpi` writes a deployment's suffix into them,
# and the result is byte for byte the bundle built here from FILE. One commit gives one bundle:
# the libraries are linked without time stamps and the archive is written in a fixed order with
# fixed dates (SOURCE_DATE_EPOCH when set) and modes (xpi/zip_bundle.py).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  echo "usage: scripts/xpi.sh -DZOLVANE_KEY_SUFFIX_FILE=/path/to/key-suffix [-DVAR=VALUE]..." >&2
  echo "       scripts/xpi.sh --unstamped [-DVAR=VALUE]..." >&2
  exit 2
}

defines=()
suffix_file=
unstamped=
for arg in "$@"; do
  case $arg in
    --unstamped) unstamped=1 ;;
    -DZOLVANE_KEY_SUFFIX_FILE=* | -DZOLVANE_KEY_SUFFIX_FILE:*=*)
      suffix_file=${arg#*=}
      [ -n "$suffix_file" ] || break
      # Every configure runs in a build folder of its own: the path must not be relative.
      suffix_file=$(realpath -m -- "$suffix_file")
      defines+=("-DZOLVANE_KEY_SUFFIX_FILE:FILEPATH=$suffix_file")
      ;;
    -D?*=*) defines+=("$arg") ;;
    *) usage ;;
  esac
done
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
if [ -z "$unstamped" ]; then
  defines+=("-DZOLVANE_UNSTAMPED=OFF")
fi
if [ -z "$unstamped" ] && [ ! -f "$suffix_file" ]; then
  echo "xpi.sh: ZOLVANE_KEY_SUFFIX_FILE names $suffix_file, which is not a file." >&2
  exit 2
fi

missing=()
command -v i686-w64-mingw32-g++-win32 >/dev/null || missing+=("i686-w64-mingw32-g++-win32 (g++-mingw-w64-i686-win32)")
command -v i686-w64-mingw32-strip >/dev/null || missing+=("i686-w64-mingw32-strip (binutils-mingw-w64-i686)")
command -v strip >/dev/null || missing+=("strip (binutils)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'xpi.sh: missing %s\n' "${missing[@]}" >&2
  exit 1
fi

out=build/xpi
mkdir -p "$out"
jobs=${ZOLVANE_JOBS:-4}

# preset, folder, then extra configure options; the bundle's builds are optimised and leave
# out what a bundle does not ship.
configure_and_build() {
  local preset=$1 dir=$2
  shift 2
  echo "== $preset -> $dir"
  cmake --preset "$preset" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZOLVANE_BUILD_BENCH=OFF \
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
  cmake --install "$out/$dir" --prefix "$root/$out/staging/$dir" --component zolvane_bundle >/dev/null
  library=$(find "$out/staging/$dir" -name libZolvaneTools.so -type f | head -n 1)
  [ -n "$library" ] || { echo "xpi.sh: the $dir install left no libZolvaneTools.so" >&2; exit 1; }
  mkdir -p "$bundle/platform/$platform/components"
  strip --strip-unneeded -o "$bundle/platform/$platform/components/libZolvaneTools.so" "$library"
done
mkdir -p "$bundle/platform/WINNT_x86-msvc/components"
# strip writes a PE time stamp of its own, the clock's unless SOURCE_DATE_EPOCH says otherwise:
# 0, as the link leaves it (--no-insert-timestamp), unless one is given.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0} i686-w64-mingw32-strip --strip-all -o "$bundle/platform/WINNT_x86-msvc/components/ZolvaneTools.dll" \
  "$out/windows-x86/component/ZolvaneTools.dll"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/linux-x86_64/CMakeCache.txt")
cmake -DTEMPLATE=xpi/install.rdf.in -DOUTPUT="$bundle/install.rdf" -DVERSION="$version" \
      "-DPLATFORMS=Linux_x86_64-gcc3;Linux_x86-gcc3;WINNT_x86-msvc" -P xpi/WriteManifest.cmake

xpi=$out/zolvane-$version.xpi
rm -f "$xpi" "$xpi.part"
python3 xpi/zip_bundle.py "$xpi.part" "$bundle"
mv "$xpi.part" "$xpi"
echo "wrote $xpi"
