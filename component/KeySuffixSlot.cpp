// The module's key suffix slot, as linked: the marker and nothing else. The build's post-link
// step or `zolvane stamp` writes the suffix into the linked file (KeySuffix.h).
#include "KeySuffix.h"

extern const zsealing::KeySuffixSlot kZolvaneKeySuffixSlot = zsealing::UnstampedKeySuffixSlot();
