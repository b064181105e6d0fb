// Method calls: the one dispatcher every wrapper method is, with the conversion of script
// values to the stubs' arguments and of their results back (BridgeCalls.h).
#include "BridgeCalls.h"

#include <js/CallArgs.h>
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

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "BridgeErrors.h"
#include "BridgeWrappers.h"
#include "nsError.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

namespace zjs::bridge {

namespace {

std::string MethodName(const ZsMethod& aMethod) {
  return std::string(aMethod.mInterface->mName) + "." + aMethod.mName;
}

std::string ArgumentName(const ZsMethod& aMethod, std::size_t aIndex) {
  return MethodName(aMethod) + ": argument " + std::to_string(aIndex + 1) + " (" +
         aMethod.mParams[aIndex].mName + ")";
}

// The dispatcher's per-call storage for string arguments and an ACString result.
struct CallStrings {
  std::array<nsCStringContainer, kMaxParams> mIn;
  std::size_t mInCount = 0;  // mIn[0 .. mInCount) are initialised
  nsCStringContainer mOut;
  bool mOutLive = false;

  CallStrings() = default;
  CallStrings(const CallStrings&) = delete;
  CallStrings& operator=(const CallStrings&) = delete;
  ~CallStrings() {
    for (std::size_t i = 0; i < mInCount; ++i) {
      NS_CStringContainerFinish(mIn[i]);
    }
    if (mOutLive) {
      NS_CStringContainerFinish(mOut);
    }
  }
};

// Why an argument could not be converted; reported once no raw characters are held.
struct BadArgument {
  enum Kind { kNone, kWideUnit, kNul, kTooLong, kHost } mKind = kNone;
  unsigned mArg = 0;
  std::size_t mIndex = 0;
  char16_t mUnit = 0;
  nsresult mResult = NS_OK;
};

std::string UnitName(char16_t aUnit) {
  char unit[8];
  std::snprintf(unit, sizeof unit, "U+%04X", static_cast<unsigned>(aUnit));
  return unit;
}

// The first character above U+00FF of each argument, passed as its low byte.
struct WideUnit {
  bool mSeen = false;
  std::size_t mIndex = 0;
  char16_t mUnit = 0;
};
using WideUnits = std::array<WideUnit, kMaxParams>;

// Once per method and argument in a run, so that a loop over such texts warns once. Runs
// after the call, while its result is held: out of memory loses the warning, nothing else.
void WarnOfLowBytes(BridgeState& aState, const ZsMethod& aMethod, const WideUnits& aWide,
                    unsigned aCount) noexcept {
  for (unsigned i = 0; i < aCount; ++i) {
    try {
      if (!aWide[i].mSeen || !aState.mWarned.insert({&aMethod, i}).second) {
        continue;
      }
      std::fprintf(stderr,
                   "zolvane-js: warning: %s: the character %s at index %zu is above U+00FF; such "
                   "a character is passed as its low byte, as the host's bridge does\n",
                   ArgumentName(aMethod, i).c_str(), UnitName(aWide[i].mUnit).c_str(),
                   aWide[i].mIndex);
    } catch (const std::bad_alloc&) {
    }
  }
}

bool ReportBadArgument(JSContext* aCx, const ZsMethod& aMethod, const BadArgument& aBad) {
  switch (aBad.mKind) {
    case BadArgument::kWideUnit:
      return ThrowTypeError(aCx, ArgumentName(aMethod, aBad.mArg) + ": the character " +
                                     UnitName(aBad.mUnit) + " at index " +
                                     std::to_string(aBad.mIndex) + " is not a byte (above 0xFF)");
    case BadArgument::kNul:
      return ThrowTypeError(aCx, ArgumentName(aMethod, aBad.mArg) + ": a NUL at index " +
                                     std::to_string(aBad.mIndex) + " cannot be passed in a string");
    case BadArgument::kTooLong:
      return ThrowTypeError(aCx, ArgumentName(aMethod, aBad.mArg) + ": too long");
    case BadArgument::kHost:
      return ThrowResult(aCx, aBad.mResult, MethodName(aMethod));
    case BadArgument::kNone:
      break;
  }
  return true;
}

// Converts the (linear) string arguments and calls the stub, holding raw characters of
// the engine's strings: nothing in here may collect. Latin-1 characters of an ACString
// argument are handed over in place; 16-bit ones, and every `string` argument (which
// must end in a NUL), are copied to the state's buffers first. A 16-bit unit above 0xFF
// becomes its low byte (noted in aWide), or under strict bytes stops the call (aBad).
nsresult ConvertAndCall(const ZsMethod& aMethod, BridgeState& aState, nsISupports* aSelf,
                        const JS::CallArgs& aArgs, unsigned aCount, CallStrings& aStrings,
                        ZsResult& aOut, WideUnits* aWide, BadArgument* aBad) {
  JS::AutoCheckCannotGC noGC;
  ZsArg in[kMaxParams];
  for (unsigned i = 0; i < aCount; ++i) {
    const ZsKind kind = aMethod.mParams[i].mKind;
    if (kind == ZsKind::kBoolean) {
      in[i].mBoolean = JS::ToBoolean(aArgs[i]) ? PR_TRUE : PR_FALSE;
      continue;
    }
    const char* bytes = "";
    std::size_t length = 0;
    const bool isNull = aArgs[i].isNullOrUndefined();
    std::string& buffer = aState.mBuffers[i];
    if (!aArgs[i].isNullOrUndefined()) {
      JSLinearString* linear = JS_ASSERT_STRING_IS_LINEAR(aArgs[i].toString());
      length = JS::GetLinearStringLength(linear);
      if (JS::LinearStringHasLatin1Chars(linear)) {
        bytes = reinterpret_cast<const char*>(JS::GetLatin1LinearStringChars(noGC, linear));
        if (kind == ZsKind::kString) {
          buffer.assign(bytes, length);
          bytes = buffer.c_str();
        }
      } else {
        const char16_t* units = JS::GetTwoByteLinearStringChars(noGC, linear);
        buffer.resize(length);
        for (std::size_t k = 0; k < length; ++k) {
          if (units[k] > 0xFF) {
            if (aState.mStrictBytes) {
              *aBad = {BadArgument::kWideUnit, i, k, units[k], NS_OK};
              return NS_OK;
            }
            if (!(*aWide)[i].mSeen) {
              (*aWide)[i] = {true, k, units[k]};
            }
          }
          buffer[k] = static_cast<char>(units[k] & 0xFF);
        }
        bytes = buffer.c_str();
      }
    }
    if (kind == ZsKind::kString) {
      const void* nul = length ? std::memchr(bytes, '\0', length) : nullptr;
      if (nul) {
        *aBad = {BadArgument::kNul, i,
                 static_cast<std::size_t>(static_cast<const char*>(nul) - bytes), 0, NS_OK};
        return NS_OK;
      }
      in[i].mString = isNull ? nullptr : bytes;
      continue;
    }
    if (length >= PR_UINT32_MAX) {
      *aBad = {BadArgument::kTooLong, i, 0, 0, NS_OK};
      return NS_OK;
    }
    nsCStringContainer& container = aStrings.mIn[aStrings.mInCount];
    nsresult rv = NS_CStringContainerInit2(
        container, bytes, static_cast<PRUint32>(length),
        NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
    ++aStrings.mInCount;  // Init2 leaves a valid string even when it fails
    if (NS_FAILED(rv)) {
      *aBad = {BadArgument::kHost, i, 0, 0, rv};
      return NS_OK;
    }
    in[i].mACString = &container;
  }
  return aMethod.mStub(aSelf, in, &aOut);
}

}  // namespace

bool Dispatch(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  const ZsMethod& method = *CalleeRecord<const ZsMethod>(args);
  BridgeState& state = *CalleeState(args);

  WrapperNative* native = WrapperOf(args.thisv());
  nsISupports* self = native ? native->Find(state.IndexOf(method.mInterface)) : nullptr;
  if (!self) {
    return ThrowTypeError(aCx, MethodName(method) + ": 'this' is not an object with the " +
                                   method.mInterface->mName + " interface");
  }
  if (method.mParamCount > kMaxParams) {
    return ThrowTypeError(aCx, MethodName(method) + ": too many parameters for the bridge");
  }
  const unsigned count = static_cast<unsigned>(method.mParamCount);
  if (args.length() < count) {
    return ThrowNotEnoughArgs(aCx, MethodName(method), count, args.length());
  }

  // First everything that may run script (toString of an object) or collect (flattening
  // a rope), so that the characters read afterwards stay put and a nested call through
  // the bridge is over before the shared buffers are filled.
  for (unsigned i = 0; i < count; ++i) {
    const ZsKind kind = method.mParams[i].mKind;
    if (kind != ZsKind::kString && kind != ZsKind::kACString) {
      continue;
    }
    if (args[i].isNullOrUndefined()) {
      continue;
    }
    JSString* text = args[i].isString() ? args[i].toString() : JS::ToString(aCx, args[i]);
    if (!text) {
      return ThrowUnconvertible(aCx, ArgumentName(method, i));
    }
    JSLinearString* linear = JS_EnsureLinearString(aCx, text);
    if (!linear) {
      return false;
    }
    args[i].setString(JS_FORGET_STRING_LINEARNESS(linear));
  }

  CallStrings strings;
  ZsResult out{PR_FALSE, nullptr, nullptr};
  if (method.mResult == ZsKind::kACString) {
    nsresult rv = NS_CStringContainerInit(strings.mOut);
    strings.mOutLive = true;
    if (NS_FAILED(rv)) {
      return ThrowResult(aCx, rv, MethodName(method));
    }
    out.mACString = &strings.mOut;
  }
  WideUnits wide;
  BadArgument bad;
  const nsresult rv = ConvertAndCall(method, state, self, args, count, strings, out, &wide, &bad);
  if (bad.mKind != BadArgument::kNone) {
    return ReportBadArgument(aCx, method, bad);
  }
  WarnOfLowBytes(state, method, wide, count);
  if (NS_FAILED(rv)) {
    if (out.mString) {
      NS_Free(out.mString);
    }
    return ThrowResult(aCx, rv, MethodName(method));
  }

  switch (method.mResult) {
    case ZsKind::kVoid:
      args.rval().setUndefined();
      return true;
    case ZsKind::kBoolean:
      args.rval().setBoolean(out.mBoolean != PR_FALSE);
      return true;
    case ZsKind::kString: {
      if (!out.mString) {
        args.rval().setNull();
        return true;
      }
      JSString* text = JS_NewStringCopyN(aCx, out.mString, std::strlen(out.mString));
      NS_Free(out.mString);
      if (!text) {
        return false;
      }
      args.rval().setString(text);
      return true;
    }
    case ZsKind::kACString: {
      const char* data = nullptr;
      const PRUint32 length = NS_CStringGetData(strings.mOut, &data, nullptr);
      JSString* text = JS_NewStringCopyN(aCx, length ? data : "", length);
      if (!text) {
        return false;
      }
      args.rval().setString(text);
      return true;
    }
  }
  return ThrowTypeError(aCx, MethodName(method) + ": unknown result kind");
}

}  // namespace zjs::bridge
