// The script shell's text model, input and output (ShellText.h).
#include "ShellText.h"

#include <js/CharacterEncoding.h>
#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace zjs {

namespace {

// Latin-1 bytes as UTF-8 (each byte of 0x80 or above two bytes).
std::string Latin1ToUtf8(const std::string& aBytes) {
  std::string out;
  out.reserve(aBytes.size());
  for (const char c : aBytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool ReadSource(const std::string& aPath, std::string* aText, std::string* aError) {
  FILE* file = aPath == "-" ? stdin : std::fopen(aPath.c_str(), "rb");
  if (!file) {
    *aError = std::strerror(errno);
    return false;
  }
  aText->clear();
  char chunk[65536];
  std::size_t got;
  bool tooLarge = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (aText->size() + got > kMaxSourceBytes) {
      tooLarge = true;
      break;
    }
    try {
      aText->append(chunk, got);
    } catch (const std::bad_alloc&) {
      if (file != stdin) {
        std::fclose(file);
      }
      aText->clear();
      aText->shrink_to_fit();
      *aError = "out of memory";
      return false;
    }
  }
  const bool failed = !tooLarge && std::ferror(file) != 0;
  const int error = errno;
  if (file != stdin) {
    std::fclose(file);
  }
  if (tooLarge) {
    aText->clear();
    aText->shrink_to_fit();
    *aError = "larger than the 64 MiB a script source may be";
    return false;
  }
  if (failed) {
    *aError = std::strerror(error);
    return false;
  }
  return true;
}

void SkipInterpreterLine(std::string* aText) {
  if (!aText->empty() && (*aText)[0] == '#') {
    const std::size_t end = aText->find('\n');
    aText->erase(0, end == std::string::npos ? aText->size() : end);
  }
}

bool EvaluateText(JSContext* aCx, TextModel aModel, const std::string& aText,
                  const char* aFileName, unsigned aLine, JS::MutableHandleValue aResult) {
  JS::CompileOptions options(aCx);
  options.setFileAndLine(aFileName, aLine);
  if (aModel == TextModel::kUtf8) {
    JS::SourceText<mozilla::Utf8Unit> source;
    return source.init(aCx, aText.data(), aText.size(), JS::SourceOwnership::Borrowed) &&
           JS::Evaluate(aCx, options, source, aResult);
  }
  // One code unit per byte: the engine takes such sources as 16-bit units.
  std::u16string units(aText.size(), u'\0');
  for (std::size_t i = 0; i < aText.size(); ++i) {
    units[i] = static_cast<unsigned char>(aText[i]);
  }
  JS::SourceText<char16_t> source;
  return source.init(aCx, units.data(), units.size(), JS::SourceOwnership::Borrowed) &&
         JS::Evaluate(aCx, options, source, aResult);
}

bool Utf8Of(JSContext* aCx, JS::HandleString aString, std::string* aOut) {
  JSLinearString* linear = JS_EnsureLinearString(aCx, aString);
  if (!linear) {
    return false;
  }
  aOut->resize(JS::GetDeflatedUTF8StringLength(linear));
  JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(aOut->data(), aOut->size()));
  return true;
}

bool BytesOf(JSContext* aCx, TextModel aModel, JS::HandleString aString, std::string* aOut) {
  JSLinearString* linear = JS_EnsureLinearString(aCx, aString);
  if (!linear) {
    return false;
  }
  const std::size_t length = JS::GetLinearStringLength(linear);
  if (aModel == TextModel::kBytes) {
    bool wide = false;
    {
      JS::AutoCheckCannotGC noGC;
      if (JS::LinearStringHasLatin1Chars(linear)) {
        const auto* chars = JS::GetLatin1LinearStringChars(noGC, linear);
        aOut->assign(reinterpret_cast<const char*>(chars), length);
        return true;
      }
      const char16_t* units = JS::GetTwoByteLinearStringChars(noGC, linear);
      aOut->resize(length);
      for (std::size_t i = 0; i < length && !wide; ++i) {
        wide = units[i] > 0xFF;
        (*aOut)[i] = static_cast<char>(units[i]);
      }
    }
    if (!wide) {
      return true;
    }
  }
  aOut->resize(JS::GetDeflatedUTF8StringLength(linear));
  JS::DeflateStringToUTF8Buffer(linear, mozilla::Span<char>(aOut->data(), aOut->size()));
  return true;
}

JSString* NewText(JSContext* aCx, TextModel aModel, const char* aBytes, std::size_t aLength) {
  if (aModel == TextModel::kUtf8) {
    JSString* text = JS_NewStringCopyUTF8N(aCx, JS::UTF8Chars(aBytes, aLength));
    if (text || !JS_IsExceptionPending(aCx)) {
      return text;
    }
    // Not UTF-8: kept byte for byte.
    JS_ClearPendingException(aCx);
  }
  return JS_NewStringCopyN(aCx, aBytes, aLength);
}

bool IsCompilableUnit(JSContext* aCx, JS::HandleObject aGlobal, TextModel aModel,
                      const std::string& aUnit) {
  if (aModel == TextModel::kUtf8) {
    return JS_Utf8BufferIsCompilableUnit(aCx, aGlobal, aUnit.data(), aUnit.size());
  }
  const std::string utf8 = Latin1ToUtf8(aUnit);
  return JS_Utf8BufferIsCompilableUnit(aCx, aGlobal, utf8.data(), utf8.size());
}

bool WriteOutput(const std::string& aBytes, std::string* aError) {
  errno = 0;
  const std::size_t written = std::fwrite(aBytes.data(), 1, aBytes.size(), stdout);
  if (written != aBytes.size() || std::fflush(stdout) != 0) {
    *aError = std::strerror(errno ? errno : EIO);
    std::clearerr(stdout);
    return false;
  }
  return true;
}

}  // namespace zjs
