// The key suffix: one library-wide setting joined to every key text before the cipher is keyed.
//
// kKeySuffix holds 45 printable ASCII characters (0x20..0x7E, so no NUL among them) followed by
// one NUL. Its value is supplied when the library is built: the definition is generated at
// configure time from a file outside the source (cmake/ZolvaneKeySuffix.cmake) into this
// component's build tree, and never appears in the repository. CZolvaneTools passes it to the
// sealing layer with every seal and unseal; nothing else of the library reads it.
//
// Texts sealed under one suffix do not in general open under another, so every build that is to
// open a deployment's texts must be built from the same suffix file.
//
// Read-only for the life of the process; any number of threads may read it.
#ifndef ZOLVANE_COMPONENT_KEYSUFFIX_H
#define ZOLVANE_COMPONENT_KEYSUFFIX_H

#include <cstddef>

// Number of characters of kKeySuffix, its terminating NUL not counted.
inline constexpr std::size_t kKeySuffixLength = 45;

// The 45 characters and a NUL.
extern const char kKeySuffix[kKeySuffixLength + 1];

#endif  // ZOLVANE_COMPONENT_KEYSUFFIX_H
