// The work of each zolvane command on one item, as batch jobs (Batch.h). A job holds
// its own component objects, one per key, each with its key loaded once, so that no
// item re-keys and no two threads share an object.
#ifndef ZOLVANE_HOST_CLI_COMMANDS_H
#define ZOLVANE_HOST_CLI_COMMANDS_H

#include "Batch.h"
#include "ToolsHost.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace zolvane_cli {

// A component object with a key loaded, and the sealed text that sealing the empty text
// under that key gives: the one input whose empty result counts as opened.
struct KeyedTools {
  std::unique_ptr<Tools> mTools;
  std::string mEmptySeal;
  std::string mTrimmed;  // a sealed text with blanks after it, copied to end in a NUL
};

// Loads aKey (plain, or "crypt:" and a sealed key opened under the empty key, as on a new
// object) into aTools and works out its empty seal. On failure returns false with the
// reason in *aWhy, naming aOption: a sealed key that does not open, or a component
// failure.
bool LoadKey(std::unique_ptr<Tools> aTools, std::string_view aKey, const std::string& aOption,
             KeyedTools* aOut, std::string* aWhy);

// OpenSealed's reason for a text of sound form that the key does not open: a wrong key, a
// build with another key suffix, and a text never sealed look alike.
constexpr std::string_view kDoesNotOpen = "does not open under this key";

// Opens aSealed under aKeyed, less the blanks, tabs, CRs and LFs around it (Texts.h
// TrimSealed); aSealed must be followed in memory by a NUL, as batch items are (Batch.h
// Job). Returns true with *aText viewing the enclosed text, valid until the
// next call with aKeyed; or false with the reason in words in *aWhy: a fault of form
// (Texts.h SealedFormProblem), "does not open under this key", or the component's failure.
bool OpenSealed(KeyedTools& aKeyed, std::string_view aSealed, std::string_view* aText,
                std::string* aWhy);

// How texts pass the command line or a line of input.
struct TextForm {
  bool mHex = false;    // plain texts are hex in both directions (--hex-text)
  bool mWhole = false;  // one item, all of the input; output bytes as they are
};

// The longest item aCommand ("fingerprint", "encrypt", "decrypt", "rekey") passes to the
// component, counted as the item is given: bytes of plain text, or hex digits with
// --hex-text and for sealed texts (limits in Texts.h). A job refuses a longer item before
// any call, reporting TooLong's reason.
std::size_t MostItemBytes(std::string_view aCommand, TextForm aForm);
// Why an item of aSize (a count, or "more than N") in MostItemBytes' units is refused:
// "too long to seal: 1073741799 bytes; the component seals at most 1073741798 bytes".
std::string TooLong(std::string_view aCommand, TextForm aForm, const std::string& aSize);

// One fingerprint line per item.
std::unique_ptr<Job> MakeFingerprintJob(std::unique_ptr<Tools> aTools, TextForm aForm);
// One sealed text line per item. Without --hex-text and --whole, the first text that
// line-mode decrypt could not give back (Texts.h BreaksLineFraming) gets a warning naming
// both options; *aWarned, shared by a run's jobs, makes it the run's only one.
std::unique_ptr<Job> MakeEncryptJob(KeyedTools aKeyed, TextForm aForm,
                                    std::shared_ptr<std::atomic<bool>> aWarned);
// One opened text line per item; an item that does not open, or (without --hex-text)
// whose text would break the line framing (Texts.h BreaksLineFraming), gives an empty line
// and a report. With
// --whole, an item that does not open gives no output at all (only the report), so that a
// failed file leaves an empty file.
std::unique_ptr<Job> MakeDecryptJob(KeyedTools aKeyed, TextForm aForm);
// Each sealed line opened under aFrom and sealed under aTo; a line that does not open is
// written through unchanged and reported, so that nothing stored is lost.
std::unique_ptr<Job> MakeRekeyJob(KeyedTools aFrom, KeyedTools aTo);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_COMMANDS_H
