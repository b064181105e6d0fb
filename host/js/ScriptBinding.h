// The script shell's description of a scripted interface, and the typed call stub of each
// of its methods.
//
// tools/gen_script_binding.py writes one ZsInterface per interface of an IDL file into the
// build tree (IZolvaneToolsScript.h/.cpp): its IID, and per method the IDL name, the
// vtable slot, the kinds of the parameters and of the result, and a stub. The stub is a
// plain C++ call of the interface's method, compiled against the interface's header, so
// a header whose signature differs from the IDL fails to build. The shell's one generic
// dispatcher converts script values by kind into ZsArg, calls the stub, and converts
// ZsResult back; nothing else in the shell knows an interface's methods.
#ifndef ZOLVANE_HOST_JS_SCRIPTBINDING_H
#define ZOLVANE_HOST_JS_SCRIPTBINDING_H

#include <cstddef>

#include "nsISupports.h"
#include "nsXPCOMStrings.h"
#include "nscore.h"

// The kinds of value the bridge converts, by IDL type name.
enum class ZsKind : PRUint8 {
  kVoid,      // "void": results only
  kBoolean,   // "boolean": PRBool
  kString,    // "string": const char* in (may be null), char** out (NS_Alloc'd, may be null)
  kACString,  // "ACString": const nsACString& in, nsACString& out
};

// One argument, as the stub hands it to the method. The member read is the one of the
// parameter's kind; pointers are borrowed for the duration of the call.
union ZsArg {
  PRBool mBoolean;
  const char* mString;
  const nsACString* mACString;
};

// Where a stub puts the method's result. The dispatcher sets it up before the call:
// mString null (the method's "must be null on entry" rule), mACString pointing at an empty
// string the dispatcher owns. After a successful call the dispatcher owns mString (NS_Free).
struct ZsResult {
  PRBool mBoolean;
  char* mString;
  nsACString* mACString;
};

// Calls one method on aSelf, which must be a pointer to the stub's interface (as
// QueryInterface gave it). Returns the method's nsresult; throws nothing.
using ZsStub = nsresult (*)(nsISupports* aSelf, const ZsArg* aArgs, ZsResult* aResult);

struct ZsInterface;

struct ZsParam {
  const char* mName;  // as in the IDL, for error messages
  ZsKind mKind;
};

struct ZsMethod {
  const char* mName;  // the IDL's name, which is the script's name
  unsigned mSlot;     // vtable slot the stub calls: 3 + declaration index
  ZsKind mResult;
  std::size_t mParamCount;
  const ZsParam* mParams;
  ZsStub mStub;
  const ZsInterface* mInterface;
};

struct ZsInterface {
  const char* mName;
  nsIID mIID;
  const char* mNumber;  // the IID as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
  bool mScriptable;
  std::size_t mMethodCount;
  const ZsMethod* mMethods;
};

#endif  // ZOLVANE_HOST_JS_SCRIPTBINDING_H
