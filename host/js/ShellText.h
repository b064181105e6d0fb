// The script shell's text model and its input and output.
//
// By default texts are bytes, as the component's and `zolvane`'s are: a source's bytes are
// its code units one to one (Latin-1), and a printed string whose code units are all 0xFF or
// below is written one byte per unit. A string holding any unit above 0xFF is written whole
// as UTF-8, so that nothing is lost on a terminal. Under `-U` (kUtf8) sources are decoded as
// UTF-8 and every string is printed as UTF-8.
//
// Sources are read with a cap (kMaxSourceBytes), so that a file with no end (/dev/zero)
// is refused instead of exhausting memory.
#ifndef ZOLVANE_HOST_JS_SHELLTEXT_H
#define ZOLVANE_HOST_JS_SHELLTEXT_H

#include <js/TypeDecls.h>

#include <cstddef>
#include <string>

namespace zjs {

enum class TextModel { kBytes, kUtf8 };

// The largest script source the shell reads (a file, standard input, load()): 64 MiB, far
// above any script and far below what the engine and the machine can hold.
#ifdef ZOLVANE_JS_TEST_MAX_SOURCE_BYTES
// A test build's smaller cap, so that an entry over it can be typed at a terminal.
constexpr std::size_t kMaxSourceBytes = ZOLVANE_JS_TEST_MAX_SOURCE_BYTES;
#else
constexpr std::size_t kMaxSourceBytes = std::size_t{64} << 20;
#endif

// Reads the whole of aPath ("-": standard input) into *aText. False with the reason in
// *aError when it cannot be opened or read, or holds more than kMaxSourceBytes.
bool ReadSource(const std::string& aPath, std::string* aText, std::string* aError);

// A first line starting with '#' (an interpreter line) is not script; it is blanked so
// that line numbers stay those of the file.
void SkipInterpreterLine(std::string* aText);

// Compiles and runs aText under aModel in the current global; aResult receives the
// completion value. False with an exception pending (or an uncatchable stop).
bool EvaluateText(JSContext* aCx, TextModel aModel, const std::string& aText,
                  const char* aFileName, unsigned aLine, JS::MutableHandleValue aResult);

// The UTF-8 form of aString, embedded NULs kept. False with an exception pending.
bool Utf8Of(JSContext* aCx, JS::HandleString aString, std::string* aOut);

// The bytes that stand for aString under aModel (see above). False with an exception
// pending.
bool BytesOf(JSContext* aCx, TextModel aModel, JS::HandleString aString, std::string* aOut);

// A new string of aBytes under aModel: one unit per byte, or decoded from UTF-8 (bytes that
// are not UTF-8 are kept one unit per byte). Null with an exception pending.
JSString* NewText(JSContext* aCx, TextModel aModel, const char* aBytes, std::size_t aLength);

// Whether aUnit (a REPL's lines so far) is a unit the compiler accepts or rejects as
// complete, under aModel.
bool IsCompilableUnit(JSContext* aCx, JS::HandleObject aGlobal, TextModel aModel,
                      const std::string& aUnit);

// Writes aBytes to standard output and flushes. False with errno's text in *aError when the
// output cannot take them (a full device, a closed pipe).
bool WriteOutput(const std::string& aBytes, std::string* aError);

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_SHELLTEXT_H
