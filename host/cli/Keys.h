// What zolvane makes sure of about a key before the component takes it, and the keys it
// makes.
//
// The component keys the cipher with the key followed by the build's key suffix, but only
// with the bytes before the first NUL and at most 56 of them (the sealed-text format, which
// stored texts rely on, so the component keeps it). A key that holds a NUL therefore seals
// without the suffix, under the bytes before the NUL alone, and a key of 56 bytes or more
// seals without the suffix too. Nothing in the interface says so; these checks do, in words,
// before any text is processed. The component is unchanged by them.
#ifndef ZOLVANE_HOST_CLI_KEYS_H
#define ZOLVANE_HOST_CLI_KEYS_H

#include "ToolsHost.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolvane_cli {

// clang-format off
//   kCipherKeyBytes    56  the most bytes of key + suffix the cipher takes (the cipher's bound)
//   kSealedKeyPrefix       what makes a key a sealed key ("crypt:" and a sealed text)
//   kKeySuffixIdDigits 16  hex digits of the key suffix id: 8 bytes of one cipher block
//   kKeygenCharacters  16  characters of a new key, 6 bits each: 96 bits
constexpr std::size_t kCipherKeyBytes = 56;
constexpr std::string_view kSealedKeyPrefix = "crypt:";
constexpr std::size_t kKeySuffixIdDigits = 16;
constexpr std::size_t kKeygenCharacters = 16;
// clang-format on

// Where a key serves: sealing new texts (encrypt, rekey's new key), where a key that would
// drop the suffix is refused unless allowed, or opening texts sealed before (decrypt,
// rekey's old key), where it is taken so that those texts still open.
enum class KeyUse { kSeal, kOpen };

// What the checks found. mRefusal non-empty: a usage error (exit status 2), said in words
// naming the option. mWarnings: lines for standard error; they change no status or output.
struct KeyVerdict {
  std::string mRefusal;
  std::vector<std::string> mWarnings;
};

// True when aKey is a sealed key ("crypt:" and a sealed text), which the component opens
// under the empty key before it uses it.
bool IsSealedKey(std::string_view aKey);

// Judges aKeyBytes, the bytes the cipher gets ahead of the suffix (a plain key, or what a
// sealed key opens to), and appends to *aVerdict: for a NUL at position j below 56, that the
// cipher takes only the j bytes before it and not the suffix (for kSeal a refusal, or with
// aAllowNul a warning; for kOpen a warning, or with aAllowNul nothing); for 56 bytes or more
// without such a NUL, a warning that the cipher takes the first 56 and not the suffix. aWhat
// names the key in the messages ("--key-file k", "--key: the key the sealed key opens to").
// Nothing for other keys.
void JudgeCipherKey(std::string_view aKeyBytes, const std::string& aWhat, KeyUse aUse,
                    bool aAllowNul, KeyVerdict* aVerdict);

// Judges a sealed key by the key it opens to: opens the sealed part with Decrypt on aFresh,
// an object on which no key was loaded (as the component opens it), judges those bytes with
// JudgeCipherKey, and wipes the object's copy of them at once. A sealed key that does not
// open, or holds a NUL (the component opens neither), is left to the loading of the key to
// report: *aVerdict is then unchanged. aKey must be followed in memory by a NUL, as a
// std::string's content is.
void JudgeSealedKey(Tools& aFresh, std::string_view aKey, const std::string& aName, KeyUse aUse,
                    bool aAllowNul, KeyVerdict* aVerdict);

// The warning for a key file whose mode lets its group or others read it, naming it and the
// mode in octal as ls shows it ("... (mode 644) ... chmod 600 k"); empty when only the owner
// may read it.
std::string KeyFileModeWarning(const std::string& aWhat, const std::string& aPath, mode_t aMode);

// The key suffix id of the loaded library: the first 16 hex digits of the seal of the empty
// text under the empty key, which depends on the suffix alone. aFresh must have no key
// loaded. On failure returns false with the component's failure in *aWhy.
bool KeySuffixId(Tools& aFresh, std::string* aId, std::string* aWhy);

enum class KeygenOutcome { kWritten, kExists, kCannotCreate, kCannotWrite };

// Writes a new key to aPath: 16 characters of A-Za-z0-9_- drawn from the operating
// system's random source (/dev/urandom), then an LF. The file is created with O_CREAT |
// O_EXCL | O_NOFOLLOW and mode 0600, so an existing file or a symbolic link is never
// written through (kExists). kCannotCreate: no file was made (the random source or the
// path failed); kCannotWrite: the file was made but its key could not be written and
// synced, and it is removed again. Either way *aWhy says what failed. The key's bytes are
// wiped from this process's memory before it returns.
KeygenOutcome WriteNewKey(const std::string& aPath, std::string* aWhy);

// Writes a new key, made as WriteNewKey makes it, to aFd. False with the reason in *aWhy when
// the random source fails or the key cannot be written. The key's bytes are wiped from this
// process's memory before it returns.
bool WriteNewKeyTo(int aFd, std::string* aWhy);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_KEYS_H
