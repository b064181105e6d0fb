// Hex text form: the outward form of every run of raw bytes the library hands out or
// takes in (fingerprints, sealed texts).
//
// Output is two lowercase digits per byte, high nibble first, with no prefix, separator
// or terminator: n bytes give exactly 2n characters. Input accepts 0-9, a-f and A-F,
// case mixed freely even within one pair, and nothing else: no blanks, signs, line
// breaks, "0x", NULs or bytes of 0x80 and above.
//
//     std::string hex;
//     const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
//     HexEncode(bytes, 4, hex);                 // hex == "000fa0ff"
//
//     unsigned char out[2];
//     int room = 2;
//     if (HexDecode("0A1b", 4, out, &room)) {}  // out == {0x0a, 0x1b}, room == 2
//
// Both functions touch nothing but their arguments and may run on any number of
// threads at once. Neither keeps state. On x86 both take long runs 16 or 32 bytes at a time
// in vector registers (SSSE3, or AVX2 where the system saves those registers), the
// widest the CPU allows, chosen on the first call, and the rest byte by byte through tables;
// every contract below holds on every path alike. The table lookups are indexed by the data and the decoder leaves its
// wide path at the first bad digit, so neither runs in constant time; the texts they carry
// are no secrets of this library (digests and cipher bytes).
#ifndef ZOLVANE_SEALING_HEX_H
#define ZOLVANE_SEALING_HEX_H

#include <cstddef>
#include <string>

// HexEncode: replaces the content of `output` with the hex form of `length` bytes
// read from `data`, and returns `output`.
//
// `data` may be null: the output is then empty whatever the length. A `length` of 0
// or less also gives an empty output. The former content of `output` is always
// discarded. `data` must not point into `output`.
//
// The only failure is running out of memory while `output` grows (std::bad_alloc,
// passed on); `output` is then empty. Grows `output` once, to exactly 2 * length.
//
//     HexEncode(nullptr, 5, s);   // s == ""
std::string& HexEncode(const unsigned char* data, int length, std::string& output);

// HexEncodeInto: writes the hex form of `length` bytes read from `data` to the
// 2 * length characters at `out`, and nothing else (no terminator).
//
// The allocation-free core of HexEncode, for callers that already own the room (the
// fingerprint writes its 40 digits into a buffer on the stack). `data` and `out` must
// be valid for `length` and 2 * `length` bytes and must not overlap; with a `length`
// of 0 neither is touched. Never fails.
void HexEncodeInto(const unsigned char* data, std::size_t length, char* out);

// HexDecode: decodes the hex text of `length` characters at `text` into `buffer`.
//
// `length` is the number of characters, or -1 for a NUL-terminated text (its length is
// then the number of characters before the first NUL). Any other negative length is
// refused. `*capacity` is, on entry, the number of bytes `buffer` can take.
//
// The tests run in this order; the first that fails returns false at once:
//   1. (not a failure) length -1 with a non-null text: the length is measured. A text
//      longer than the largest int is refused here.
//   2. `text` is null.
//   3. the length is odd, or negative.
//   4. `buffer` or `capacity` is null.
//   5. `*capacity` < length / 2.
//   6. pair by pair, in ascending order: a character that is no hex digit.
// Up to and including test 5, nothing is written. A failure in test 6 at pair k leaves
// bytes 0..k-1 of `buffer` written and byte k onwards untouched: validation and writing
// are one pass. Room beyond length / 2 is never touched.
//
// On success `*capacity` becomes length / 2, the number of bytes written, and the
// result is true. On every failure `*capacity` keeps the caller's value. Nothing is
// allocated or thrown. `buffer` must not overlap `text`.
//
//     HexDecode("0A1b", 4, out, &room);   // true: out == {0x0a, 0x1b}, room == 2
//     HexDecode("0a1bg2", 6, out, &room); // false: out[0] == 0x0a, out[1] == 0x1b
[[nodiscard]] bool HexDecode(const char* text, int length, unsigned char* buffer, int* capacity);

#endif  // ZOLVANE_SEALING_HEX_H
