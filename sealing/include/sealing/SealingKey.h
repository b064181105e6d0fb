// SealingKey: the cipher keyed with a key text joined to a key suffix, kept for as long as that
// key is loaded, so that any number of seals and openings share one key schedule (keying costs
// a table reset and 521 serial block encipherments; a short text takes a handful of blocks).
//
// The joined bytes are bounded as the cipher bounds them (sealing/SealedText.h has the table):
// the bytes before the first NUL of key text + suffix, at most 56 of them; none (an empty key
// text whose suffix starts with NUL, or a key text starting with NUL) leaves the initial tables.
// Two key texts that give the same bounded bytes give the same schedule.
//
// Hygiene: the schedule lives inside this object only (no heap); Load replaces it entirely,
// Unload and destruction reset the tables to their initial values, and the stack copy of the
// joined key made while keying is wiped. An object that holds a SealingKey on the heap thus
// frees no schedule bytes.
//
// Not copied, not moved. One object is used by one thread at a time; Cipher() may be read by
// several threads at once while nothing loads or unloads.
#ifndef ZOLVANE_SEALING_SEALINGKEY_H
#define ZOLVANE_SEALING_SEALINGKEY_H

#include <string_view>

#include "cipher/Blowfish.h"

namespace zsealing {

class SealingKey {
 public:
  // Not loaded: IsLoaded() is false and the cipher holds the initial tables.
  SealingKey() noexcept = default;
  // The cipher resets its tables as it goes.
  ~SealingKey() = default;

  SealingKey(const SealingKey&) = delete;
  SealingKey& operator=(const SealingKey&) = delete;

  // Keys the cipher with aKeyText followed by aKeySuffix (any bytes, NULs included; only the
  // first 56 joined bytes up to a NUL count), replacing whatever schedule was held, and marks
  // the key loaded. Neither view is kept. Never fails.
  //
  //     SealingKey key;
  //     key.Load("my key", suffix);   // key.IsLoaded() == true
  void Load(std::string_view aKeyText, std::string_view aKeySuffix) noexcept;

  // Resets the cipher to its initial tables and marks the key not loaded.
  void Unload() noexcept;

  // True between a Load and the next Unload.
  bool IsLoaded() const noexcept { return mLoaded; }

  // The keyed cipher (the initial tables when not loaded). Its buffer operations change nothing.
  const Blowfish& Cipher() const noexcept { return mCipher; }

 private:
  Blowfish mCipher;
  bool mLoaded = false;
};

}  // namespace zsealing

#endif  // ZOLVANE_SEALING_SEALINGKEY_H
