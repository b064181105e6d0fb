// The bridge's errors. A TypeError for a misuse (wrong `this`, an argument that cannot be
// converted); an Error for a failure result and for too few arguments, carrying the code as
// `result` and its name as `name`. Internal to host/js/Bridge*.cpp.
#ifndef ZOLVANE_HOST_JS_BRIDGEERRORS_H
#define ZOLVANE_HOST_JS_BRIDGEERRORS_H

#include <js/TypeDecls.h>

#include <cstddef>
#include <string>

#include "nscore.h"

namespace zjs::bridge {

// Throws a TypeError with aMessage (UTF-8). Always returns false, for `return Throw...`.
bool ThrowTypeError(JSContext* aCx, const std::string& aMessage);

// "0x%08x" of aResult.
std::string Hex32(nsresult aResult);

// The name of aResult in the platform's result table, else its Hex32 form.
std::string ResultName(nsresult aResult);

// Throws "Component returned failure code: 0x... (NAME) [aWhere]" (": aDetail" after it
// when aDetail is not empty) as an Error with `result` and `name`; aWhere names the
// interface and method ("IZolvaneTools.decrypt"). Always returns false.
bool ThrowResult(JSContext* aCx, nsresult aResult, const std::string& aWhere,
                 const std::string& aDetail = std::string());

// Throws the host bridge's exception for a call with fewer arguments than parameters: an
// Error with `result` NS_ERROR_XPC_NOT_ENOUGH_ARGS and its `name`, and the message
// "Not enough arguments [aWhere]: N required, M passed". Always returns false.
bool ThrowNotEnoughArgs(JSContext* aCx, const std::string& aWhere, unsigned aRequired,
                        unsigned aPassed);

// After a conversion of a value to a string failed (a Symbol, an object with no usable
// toString): when the pending exception is the engine's TypeError, replaces it with one
// naming aWhere (the method and argument), keeping the engine's message in parentheses.
// The script's own exceptions and uncatchable stops are left as they are. Returns false.
bool ThrowUnconvertible(JSContext* aCx, const std::string& aWhere);

// aString for a message: in single quotes, at most its first kQuotedLength characters
// (then "..." and its length), so that a huge argument is never copied into a message;
// control characters are shown as \xNN.
constexpr std::size_t kQuotedLength = 200;
std::string Quoted(JSContext* aCx, JS::HandleString aString);

}  // namespace zjs::bridge

#endif  // ZOLVANE_HOST_JS_BRIDGEERRORS_H
