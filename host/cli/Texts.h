// Byte-level helpers of the zolvane program: hex in both directions, and what the
// program can tell about a sealed text from its form before handing it to the component.
//
// Nothing here knows the component; the component decides whether a text opens. These
// helpers only let the program give a reason in words where the interface answers every
// unopenable text alike (with the empty text).
#ifndef ZOLVANE_HOST_CLI_TEXTS_H
#define ZOLVANE_HOST_CLI_TEXTS_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zolvane_cli {

// The smallest sealed text, in hex digits: the two 9-byte markers and 6 blanks make a
// 24-byte frame. A sealed text is always a whole number of 8-byte blocks, 16 digits each.
constexpr std::size_t kSmallestSealedDigits = 48;
constexpr std::size_t kDigitsPerBlock = 16;

// The longest texts the component takes, kept here so that a text too long is refused
// with its length and the limit instead of an operation's bare failure code.
// clang-format off
//   kInterfaceMostDigits   2,147,483,647  the interface: a sealed text's hex length travels as
//                                         a signed 32-bit count
//   kMostSealedDigits      2,147,483,632  the whole 16-digit blocks within that
//   kMostPlainBytes        1,073,741,798  their bytes (digits / 2) less the two 9-byte markers
//                                         of the frame, which then needs no blank
//   kMostFingerprintBytes  4,294,967,294  a text's 32-bit length, whose largest value means
//                                         "up to the NUL"
#ifdef ZOLVANE_CLI_TEST_INTERFACE_MOST_DIGITS
// A test build narrows the interface's count, so that the edges of every limit below, which
// follow from it, are reached with inputs of a few hundred bytes instead of gibibytes.
constexpr std::size_t kInterfaceMostDigits  = ZOLVANE_CLI_TEST_INTERFACE_MOST_DIGITS;
#else
constexpr std::size_t kInterfaceMostDigits  = 2147483647;
#endif
constexpr std::size_t kMostSealedDigits     = kInterfaceMostDigits / kDigitsPerBlock * kDigitsPerBlock;
constexpr std::size_t kMarkerBytes          = 18;
constexpr std::size_t kMostPlainBytes       = kMostSealedDigits / 2 - kMarkerBytes;
constexpr std::size_t kMostFingerprintBytes = 0xffffffffu - 1;
// clang-format on
#ifndef ZOLVANE_CLI_TEST_INTERFACE_MOST_DIGITS
static_assert(kMostSealedDigits == 2147483632 && kMostPlainBytes == 1073741798);
#endif

// The number of hex digits of the sealed form of a text of aPlainBytes bytes, at most
// kMostPlainBytes: the frame (the two markers and the text) filled up to whole 8-byte blocks,
// two digits a byte. Example: SealedDigits(0) == 48, SealedDigits(7) == 64.
constexpr std::size_t SealedDigits(std::size_t aPlainBytes) {
  return (aPlainBytes + kMarkerBytes + 7) / 8 * kDigitsPerBlock;
}
static_assert(SealedDigits(0) == kSmallestSealedDigits && SealedDigits(kMostPlainBytes) ==
                                                              kMostSealedDigits);

// Appends the lowercase hex form of aBytes (two digits per byte, high nibble first) to
// *aOut. Example: "\x00\x0f\xa0\xff" appends "000fa0ff".
void AppendHex(std::string_view aBytes, std::string* aOut);

// Decodes aHex (digits of either case, nothing else) into *aOut, replacing its content.
// On success returns true. On failure returns false, leaves *aOut unspecified and puts
// the reason in words into *aWhy: "not hex: character 3 is 'x'" (counted from 1) or
// "an odd number of hex digits (5)".
bool DecodeHex(std::string_view aHex, std::string* aOut, std::string* aWhy);

// Why aSealed cannot be a sealed text, judged by its form alone, in the order a reader
// would check: empty, not hex, an odd number of digits, not a multiple of 16 digits, too
// short to hold the frame, longer than kMostSealedDigits. Returns the empty string when the form is
// sound: whether it opens is then the component's answer.
std::string SealedFormProblem(std::string_view aSealed);

// True when aA and aB are equal once ASCII letters are folded to lower case.
bool EqualIgnoringCase(std::string_view aA, std::string_view aB);

// aLine without one final CR, for a line whose LF has been split off: a CRLF line ending
// is not part of the text either. A CR with no LF after it is text: only LF and CRLF end
// a line.
std::string_view WithoutCarriageReturn(std::string_view aLine);

// True when aText holds an LF or ends in a CR, which the one-text-per-line framing of the
// output cannot give back: an LF would end the line, and a final CR would be read back as
// half of a CRLF. A NUL, or a CR anywhere else, reads back as it is.
bool BreaksLineFraming(std::string_view aText);

// Where a sealed text ends its blanks, tabs, CRs and LFs around it are dropped: a sealed
// text holds only hex digits, so none of them can be its own. aText without them.
std::string_view TrimSealed(std::string_view aText);

// A byte as a reader sees it in a message: 'x' for printable ASCII, else 0xNN.
std::string DescribeByte(unsigned char aByte);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_TEXTS_H
