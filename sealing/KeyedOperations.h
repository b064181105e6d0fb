// The bodies of the key-dependent operations of IZolvaneTools (SetKey, Encrypt, Decrypt), as
// functions over the object's key text. CZolvaneTools forwards to them with its mKey and puts
// the error boundary around each call: these functions let failures out as exceptions
// (std::bad_alloc and other std::exception kinds, and the cipher's const char* length message),
// and the operation turns every one of them into NS_ERROR_FAILURE. They never leave their
// outputs half-written: each result is stored only once nothing can fail any more, so the state
// the failure table promises (key kept, *aResult null, aResult unchanged) holds when they throw.
//
// Bytes pass through without any character-set conversion. One thread at a time per key text.
#ifndef ZOLVANE_SEALING_KEYEDOPERATIONS_H
#define ZOLVANE_SEALING_KEYEDOPERATIONS_H

#include <cstddef>
#include <string>

#include "nsXPCOMStrings.h"
#include "nscore.h"
#include "sealing/SealedText.h"

// SetKey: loads the key text read from aKeyText into aKey.
//   - aResult null: NS_ERROR_INVALID_POINTER, nothing read or changed.
//   - A text beginning with the six bytes "crypt:" is a sealed key: the rest is opened with
//     UnsealText under the aKey held before the call, and the opened text (or the empty text, if
//     the rest does not open) becomes the key. One level only: an opened text that itself begins
//     with "crypt:" is stored as it is.
//   - Any other text, NULs included, becomes the key as it is.
// Then aKey is replaced wholesale, *aResult receives PR_TRUE if it is non-empty, else PR_FALSE,
// and the result is NS_OK.
// Throws when memory runs out, when the sealed part decodes to a byte count that is not a
// multiple of 8 (the cipher's const char* message), or when it is longer than kMaxSealedLength
// (std::length_error); aKey and *aResult are then untouched.
nsresult SetKeyFromText(std::string& aKey, const nsACString& aKeyText, PRBool* aResult);

// Encrypt: seals the text read from aText under aKey.
//   - aResult null: NS_ERROR_INVALID_POINTER; *aResult not null: NS_ERROR_INVALID_ARG. Nothing
//     is read, computed or allocated, and *aResult keeps its value.
//   - A text whose sealed form would be longer than aMaxSealedLength hex digits is refused with
//     NS_ERROR_FAILURE before anything is copied: it could never be opened again. The default is
//     the real limit; tests pass a small one.
//   - Otherwise *aResult receives the sealed text and a NUL in a block from NS_Alloc, owned by
//     the caller (NS_Free), and the result is NS_OK. If NS_Alloc returns null, *aResult receives
//     null and the result is still NS_OK.
// Throws when memory runs out while sealing; *aResult is then still null.
nsresult EncryptText(const std::string& aKey, const nsACString& aText, char** aResult,
                     std::size_t aMaxSealedLength = kMaxSealedLength);

// Decrypt: opens the NUL-terminated sealed text aHex under aKey into aResult.
//   - aHex null: NS_ERROR_FAILURE, aResult untouched.
//   - aHex longer than aMaxSealedLength characters: NS_ERROR_FAILURE, aResult untouched (such a
//     text was never sealed here, and its length cannot reach the decoder intact).
//   - Otherwise aResult is overwritten (NS_CStringSetData, explicit length, so NULs survive) with
//     the enclosed text, or with the empty text if aHex does not open, and the result is NS_OK.
// Throws when memory runs out, and passes the cipher's const char* message for an even-length hex
// text whose byte count is not a multiple of 8; aResult is then untouched.
nsresult DecryptText(const std::string& aKey, const char* aHex, nsACString& aResult,
                     std::size_t aMaxSealedLength = kMaxSealedLength);

#endif  // ZOLVANE_SEALING_KEYEDOPERATIONS_H
