// Test seam of the hex codec: which of its paths HexEncode, HexEncodeInto and HexDecode take.
// By themselves they take the widest the CPU and the operating system allow (on x86: SSSE3,
// or AVX2 where XGETBV says the system saves its registers) and the byte-wise code
// everywhere else; the tests force each path in turn to show that all of them write the same
// bytes. Product code never calls this; the header reaches only the test-only target
// zsealing_testing.
#ifndef ZOLVANE_SEALING_HEXTESTING_H
#define ZOLVANE_SEALING_HEXTESTING_H

namespace zsealing::testhooks {

// The paths, narrowest first; kPortable is the byte-wise code, on every target.
enum class HexPath : unsigned char { kPortable = 1, kSsse3, kAvx2 };

// Makes every later call take aPath, if this CPU and system allow it, and returns whether they
// do (the choice is left as it was otherwise). Safe while other threads encode or decode: the
// choice is one atomic byte, and every path gives the same bytes.
bool HexUsePath(HexPath aPath);

// Chooses, as the first call does, the widest path allowed, makes every later call take it,
// and returns it.
HexPath HexChosenPath();

}  // namespace zsealing::testhooks

#endif  // ZOLVANE_SEALING_HEXTESTING_H
