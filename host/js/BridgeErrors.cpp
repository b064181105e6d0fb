// The bridge's errors: its own error numbers (so that a TypeError is a TypeError without the
// engine's internal numbering) and the Error a failure result becomes (BridgeErrors.h).
#include "BridgeErrors.h"

#include <js/CallArgs.h>
#include <js/CharacterEncoding.h>
#include <js/Class.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>
#include <js/String.h>
#include <js/Value.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <mozilla/Maybe.h>

#include <cstdio>

#include "ShellText.h"
#include "ZolvaneHostRuntime.h"
#include "nsError.h"

namespace zjs::bridge {

namespace {


// Our own error numbers, so that a TypeError is a TypeError (the exnType picks the
// constructor) without depending on the engine's internal message numbering.
enum ShellErrorNumber : unsigned { kTypeErrorNumber = 0, kErrorNumber = 1, kErrorNumberCount };
const JSErrorFormatString kShellErrors[kErrorNumberCount] = {
    {"ZOLVANE_TYPE_ERROR", "{0}", 1, JSEXN_TYPEERR},
    {"ZOLVANE_ERROR", "{0}", 1, JSEXN_ERR},
};

const JSErrorFormatString* ShellError(void*, unsigned aNumber) {
  return aNumber < kErrorNumberCount ? &kShellErrors[aNumber] : nullptr;
}


}  // namespace

bool ThrowTypeError(JSContext* aCx, const std::string& aMessage) {
  JS_ReportErrorNumberUTF8(aCx, ShellError, nullptr, kTypeErrorNumber, aMessage.c_str());
  return false;
}

std::string Hex32(nsresult aResult) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", aResult);
  return text;
}

std::string ResultName(nsresult aResult) {
  const char* name = ZolvaneHost_ResultName(aResult);
  return name ? name : Hex32(aResult);
}

namespace {

// Throws an Error with aMessage, `result` (aResult) and `name` (the code's name).
bool ThrowWithResult(JSContext* aCx, nsresult aResult, const std::string& aMessage) {
  JS_ReportErrorNumberUTF8(aCx, ShellError, nullptr, kErrorNumber, aMessage.c_str());
  JS::RootedValue error(aCx);
  if (!JS_GetPendingException(aCx, &error) || !error.isObject()) {
    return false;
  }
  JS_ClearPendingException(aCx);
  JS::RootedObject object(aCx, &error.toObject());
  JS::RootedString name(aCx, JS_NewStringCopyZ(aCx, ResultName(aResult).c_str()));
  if (!name || !JS_DefineProperty(aCx, object, "result", static_cast<double>(aResult), 0) ||
      !JS_DefineProperty(aCx, object, "name", name, 0)) {
    return false;
  }
  JS_SetPendingException(aCx, error);
  return false;
}

}  // namespace

// aWhere names the interface and method ("IZolvaneTools.decrypt"); aDetail, when not empty,
// is the host runtime's own explanation.
bool ThrowResult(JSContext* aCx, nsresult aResult, const std::string& aWhere,
                 const std::string& aDetail) {
  std::string message = "Component returned failure code: " + Hex32(aResult) + " (" +
                        ResultName(aResult) + ") [" + aWhere + "]";
  if (!aDetail.empty()) {
    message += ": " + aDetail;
  }
  return ThrowWithResult(aCx, aResult, message);
}

// The host bridge's own wording, which scripts written for it may match, then the counts.
bool ThrowNotEnoughArgs(JSContext* aCx, const std::string& aWhere, unsigned aRequired,
                        unsigned aPassed) {
  return ThrowWithResult(aCx, NS_ERROR_XPC_NOT_ENOUGH_ARGS,
                         "Not enough arguments [" + aWhere + "]: " + std::to_string(aRequired) +
                             " required, " + std::to_string(aPassed) + " passed");
}

bool ThrowUnconvertible(JSContext* aCx, const std::string& aWhere) {
  JS::RootedValue error(aCx);
  if (!JS_IsExceptionPending(aCx) || !JS_GetPendingException(aCx, &error)) {
    return false;
  }
  const mozilla::Maybe<JSExnType> type = JS_GetErrorType(error);
  if (type.isNothing() || *type != JSEXN_TYPEERR) {
    return false;
  }
  std::string detail;
  if (error.isObject()) {
    JS::RootedObject object(aCx, &error.toObject());
    const JSErrorReport* report = JS_ErrorFromException(aCx, object);
    if (report && report->message()) {
      detail = report->message().c_str();
    }
  }
  JS_ClearPendingException(aCx);
  return ThrowTypeError(aCx, aWhere + ": cannot be converted to a string" +
                                 (detail.empty() ? std::string() : " (" + detail + ")"));
}

std::string Quoted(JSContext* aCx, JS::HandleString aString) {
  const std::size_t length = JS_GetStringLength(aString);
  JS::RootedString shown(aCx, aString);
  if (length > kQuotedLength) {
    shown = JS_NewDependentString(aCx, aString, 0, kQuotedLength);
  }
  std::string text;
  if (!shown || !Utf8Of(aCx, shown, &text)) {
    JS_ClearPendingException(aCx);
    return "(a text of " + std::to_string(length) + " characters)";
  }
  // Control characters (a NUL above all, which would end the message) are shown escaped.
  std::string shownText;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      shownText += escape;
    } else {
      shownText += c;
    }
  }
  if (length > kQuotedLength) {
    return "'" + shownText + "'... (" + std::to_string(length) + " characters)";
  }
  return "'" + shownText + "'";
}

}  // namespace zjs::bridge
