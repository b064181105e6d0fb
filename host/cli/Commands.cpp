// Contracts in Commands.h.
#include "Commands.h"

#include "Messages.h"
#include "Texts.h"

#include <cstring>
#include <utility>

namespace zolvane_cli {

namespace {

constexpr std::string_view kSealedKeyPrefix = "crypt:";

std::string ComponentFailure(const char* aOperation, nsresult aResult) {
  return std::string("the component's ") + aOperation + " failed: " + ResultText(aResult);
}

// The plain text an item stands for: itself, or its hex decoded. False with a report
// when it is longer than aMost (MostItemBytes) or the hex does not decode.
bool PlainText(std::string_view aItem, const TextForm& aForm, const char* aCommand,
               std::size_t aMost, const ItemLabel& aLabel, std::string* aScratch,
               std::string_view* aText, Results& aResults) {
  if (aItem.size() > aMost) {
    aResults.Report(aLabel, TooLong(aCommand, aForm, std::to_string(aItem.size())));
    return false;
  }
  if (!aForm.mHex) {
    *aText = aItem;
    return true;
  }
  std::string why;
  if (!DecodeHex(aItem, aScratch, &why)) {
    aResults.Report(aLabel, why + " (--hex-text takes the text in hex)");
    return false;
  }
  *aText = *aScratch;
  return true;
}

class FingerprintJob final : public Job {
 public:
  FingerprintJob(std::unique_ptr<Tools> aTools, TextForm aForm)
      : mTools(std::move(aTools)), mForm(aForm), mMost(MostItemBytes(kCommand, aForm)) {}

  void Process(std::string_view aItem, const ItemLabel& aLabel, Results& aResults) override {
    std::string_view text;
    if (PlainText(aItem, mForm, kCommand, mMost, aLabel, &mPlain, &text, aResults)) {
      const nsresult rv = mTools->Fingerprint(text, &aResults.Out());
      if (NS_FAILED(rv)) {
        aResults.Report(aLabel, ComponentFailure("Fingerprint", rv));
      }
    }
    aResults.Out() += '\n';
  }

 private:
  static constexpr const char* kCommand = "fingerprint";
  std::unique_ptr<Tools> mTools;
  TextForm mForm;
  std::size_t mMost;
  std::string mPlain;
};

class EncryptJob final : public Job {
 public:
  EncryptJob(KeyedTools aKeyed, TextForm aForm, std::shared_ptr<std::atomic<bool>> aWarned)
      : mKeyed(std::move(aKeyed)),
        mForm(aForm),
        mMost(MostItemBytes(kCommand, aForm)),
        mWarned(std::move(aWarned)) {}

  void Process(std::string_view aItem, const ItemLabel& aLabel, Results& aResults) override {
    std::string_view text;
    if (PlainText(aItem, mForm, kCommand, mMost, aLabel, &mPlain, &text, aResults)) {
      if (!mForm.mHex && !mForm.mWhole && BreaksLineFraming(text) && !mWarned->exchange(true)) {
        WarnNotGivenBack(text, aLabel);
      }
      nsresult rv;
      if (mForm.mWhole) {
        // A whole file's sealed text, twice the file's size, is written from the
        // component's block: copying it into the output would take that much once more.
        char* sealed = nullptr;
        std::size_t length = 0;
        rv = mKeyed.mTools->EncryptToBlock(text, &sealed, &length);
        if (NS_SUCCEEDED(rv)) {
          sealed[length] = '\n';  // the block's NUL becomes the text's line ending
          aResults.Hold(sealed, length + 1, &FreeComponentText);
          return;
        }
      } else {
        rv = mKeyed.mTools->Encrypt(text, &aResults.Out());
      }
      if (NS_FAILED(rv)) {
        aResults.Report(aLabel, ComponentFailure("Encrypt", rv));
      }
    }
    aResults.Out() += '\n';
  }

 private:
  // Sealed all the same: the text is the user's, and --hex-text gives it back.
  static void WarnNotGivenBack(std::string_view aText, const ItemLabel& aLabel) {
    Warn(std::string(aLabel.mKind) + " " + std::to_string(aLabel.mNumber) +
         (aText.back() == '\r' ? " ends in a CR" : " holds an LF") +
         ", which decrypt gives back only with --hex-text (a line cannot carry an LF, and "
         "a CR before its LF is read as part of a CRLF); seal such texts with --hex-text, or "
         "a whole file with --whole. Said once per run");
  }

  static constexpr const char* kCommand = "encrypt";
  KeyedTools mKeyed;
  TextForm mForm;
  std::size_t mMost;
  std::string mPlain;
  std::shared_ptr<std::atomic<bool>> mWarned;
};

class DecryptJob final : public Job {
 public:
  DecryptJob(KeyedTools aKeyed, TextForm aForm) : mKeyed(std::move(aKeyed)), mForm(aForm) {}

  void Process(std::string_view aItem, const ItemLabel& aLabel, Results& aResults) override {
    std::string why;
    if (!OpenSealed(mKeyed, aItem, &mText, &why)) {
      aResults.Report(aLabel, why);
      if (why == kDoesNotOpen) {
        aResults.MarkNotOpening();
      }
      if (mForm.mWhole) {
        return;  // no bytes: a file that did not open must not look written
      }
    } else if (mForm.mHex) {
      AppendHex(mText, &aResults.Out());
    } else if (mForm.mWhole) {
      aResults.Out() += mText;
      return;  // a whole text is written as it is, with no line ending of ours
    } else if (BreaksLineFraming(mText)) {
      aResults.Report(aLabel,
                      "opens to a text holding an LF or ending in a CR, which one line cannot "
                      "carry; use --hex-text to get it in hex");
    } else {
      aResults.Out() += mText;
    }
    aResults.Out() += '\n';
  }

 private:
  KeyedTools mKeyed;
  TextForm mForm;
  std::string_view mText;
};

class RekeyJob final : public Job {
 public:
  RekeyJob(KeyedTools aFrom, KeyedTools aTo) : mFrom(std::move(aFrom)), mTo(std::move(aTo)) {}

  void Process(std::string_view aItem, const ItemLabel& aLabel, Results& aResults) override {
    std::string why;
    if (OpenSealed(mFrom, aItem, &mText, &why)) {
      const nsresult rv = mTo.mTools->Encrypt(mText, &aResults.Out());
      if (NS_SUCCEEDED(rv)) {
        aResults.Out() += '\n';
        return;
      }
      why = ComponentFailure("Encrypt", rv);
    }
    const bool notOpening = why == kDoesNotOpen;
    aResults.Report(aLabel, why + "; written through unchanged");
    if (notOpening) {
      aResults.MarkNotOpening();
    }
    aResults.Out() += aItem;
    aResults.Out() += '\n';
  }

 private:
  KeyedTools mFrom;
  KeyedTools mTo;
  std::string_view mText;
};

}  // namespace

bool LoadKey(std::unique_ptr<Tools> aTools, std::string_view aKey, const std::string& aOption,
             KeyedTools* aOut, std::string* aWhy) {
  bool loaded = false;
  nsresult rv = aTools->SetKey(aKey, &loaded);
  const bool sealedKey = aKey.substr(0, kSealedKeyPrefix.size()) == kSealedKeyPrefix;
  std::string emptySeal;
  if (NS_SUCCEEDED(rv)) {
    rv = aTools->Encrypt(std::string_view(), &emptySeal);
    if (NS_FAILED(rv)) {
      *aWhy = ComponentFailure("Encrypt", rv);
      return false;
    }
  }
  if (sealedKey && (NS_FAILED(rv) || !loaded)) {
    // An empty result is a failure unless the sealed part is the empty key's own seal,
    // and the empty key's seal is what this object now gives, its key being empty.
    const std::string_view sealed = aKey.substr(kSealedKeyPrefix.size());
    std::string form = SealedFormProblem(sealed);
    if (NS_SUCCEEDED(rv) && form.empty() && EqualIgnoringCase(sealed, emptySeal)) {
      aOut->mTools = std::move(aTools);
      aOut->mEmptySeal = std::move(emptySeal);
      return true;
    }
    *aWhy = aOption + ": the sealed key after \"crypt:\" does not open under the empty key (" +
            (form.empty() ? std::string("sealed under another key, or never sealed") : form) + ")";
    return false;
  }
  if (NS_FAILED(rv)) {
    *aWhy = aOption + ": " + ComponentFailure("SetKey", rv);
    return false;
  }
  aOut->mTools = std::move(aTools);
  aOut->mEmptySeal = std::move(emptySeal);
  return true;
}

bool OpenSealed(KeyedTools& aKeyed, std::string_view aItem, std::string_view* aText,
                std::string* aWhy) {
  std::string_view sealed = TrimSealed(aItem);
  if (sealed.data() + sealed.size() != aItem.data() + aItem.size()) {
    aKeyed.mTrimmed.assign(sealed);  // Decrypt takes a text that ends in a NUL
    sealed = aKeyed.mTrimmed;
  }
  // The component opens nothing whose form is unsound (it answers such a text with the
  // empty text or a failure), so a text it opens needs no check of ours: the form is judged
  // only for a text that did not open, to say why. Checking every line first cost more
  // than opening it. A NUL must still be kept from the operation, which would take the
  // text as ending there.
  nsresult rv = NS_OK;
  const bool passes = !sealed.empty() && sealed.size() <= kMostSealedDigits &&
                      std::memchr(sealed.data(), '\0', sealed.size()) == nullptr;
  if (passes) {
    rv = aKeyed.mTools->Decrypt(sealed.data(), aText);
    if (NS_SUCCEEDED(rv) && !aText->empty()) {
      return true;
    }
  }
  *aWhy = SealedFormProblem(sealed);
  if (!aWhy->empty()) {
    return false;
  }
  if (NS_FAILED(rv)) {
    *aWhy = ComponentFailure("Decrypt", rv);
    return false;
  }
  if (!EqualIgnoringCase(sealed, aKeyed.mEmptySeal)) {
    *aWhy = std::string(kDoesNotOpen);
    return false;
  }
  return true;
}

std::size_t MostItemBytes(std::string_view aCommand, TextForm aForm) {
  if (aCommand == "decrypt" || aCommand == "rekey") {
    return kMostSealedDigits;
  }
  const std::size_t most = aCommand == "fingerprint" ? kMostFingerprintBytes : kMostPlainBytes;
  return aForm.mHex ? 2 * most : most;
}

std::string TooLong(std::string_view aCommand, TextForm aForm, const std::string& aSize) {
  const bool sealed = aCommand == "decrypt" || aCommand == "rekey";
  const char* verb = sealed ? "open" : aCommand == "fingerprint" ? "fingerprint" : "seal";
  const char* unit = sealed || aForm.mHex ? " hex digits" : " bytes";
  std::string why = std::string("too long to ") + verb + ": " + aSize + unit;
  if (sealed) {
    return why + "; a sealed text has at most " + std::to_string(kMostSealedDigits) + unit;
  }
  why += std::string("; the component takes at most ") +
         std::to_string(MostItemBytes(aCommand, aForm)) + unit;
  if (aForm.mHex) {
    why += " (" + std::to_string(MostItemBytes(aCommand, aForm) / 2) + " bytes)";
  }
  return why;
}

std::unique_ptr<Job> MakeFingerprintJob(std::unique_ptr<Tools> aTools, TextForm aForm) {
  return std::make_unique<FingerprintJob>(std::move(aTools), aForm);
}

std::unique_ptr<Job> MakeEncryptJob(KeyedTools aKeyed, TextForm aForm,
                                    std::shared_ptr<std::atomic<bool>> aWarned) {
  return std::make_unique<EncryptJob>(std::move(aKeyed), aForm, std::move(aWarned));
}

std::unique_ptr<Job> MakeDecryptJob(KeyedTools aKeyed, TextForm aForm) {
  return std::make_unique<DecryptJob>(std::move(aKeyed), aForm);
}

std::unique_ptr<Job> MakeRekeyJob(KeyedTools aFrom, KeyedTools aTo) {
  return std::make_unique<RekeyJob>(std::move(aFrom), std::move(aTo));
}

}  // namespace zolvane_cli
