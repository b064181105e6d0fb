// Linked into the testing build of the component (tests/stack/PortableComponent.cmake): puts its
// SHA-1 on the portable compression as the library loads, through the digest's test seam, so
// that the skewed-stack cases run that path too on a CPU with the SHA extensions.
#include "digest/Sha1Testing.h"

namespace {

__attribute__((constructor)) void UsePortableSha1() { zdigest::Sha1UseHardware(false); }

}  // namespace
