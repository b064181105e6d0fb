# Sourced by the legs that build or run the Windows component: appends to the array
# `missing` each tool of that kind that is not installed, with its Debian package.
command -v i686-w64-mingw32-g++-win32 >/dev/null ||
  missing+=("i686-w64-mingw32-g++-win32 (Debian: g++-mingw-w64-i686-win32), which builds the DLL")
command -v wine >/dev/null && command -v wineserver >/dev/null ||
  missing+=("wine and wineserver (Debian: wine32:i386 after dpkg --add-architecture i386), which run it")
python3 -c 'import cryptography' 2>/dev/null ||
  missing+=("Python's cryptography package (Debian: python3-cryptography), OpenSSL's Blowfish for the tests' expected values")
