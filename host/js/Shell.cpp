// The script shell's engine; the contract is in Shell.h.
#include "Shell.h"

#include <js/Array.h>
#include <js/CallArgs.h>
#include <js/CharacterEncoding.h>
#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>
#include <js/Realm.h>
#include <js/RootingAPI.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <js/ValueArray.h>
#include <jsapi.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <optional>

#include <readline.h>

#include "Bridge.h"
#include "NativeGuard.h"
#include "ShellJobs.h"
#include "ShellText.h"
#include "IZolvaneTools.h"
#include "IZolvaneToolsScript.h"
#include "ScriptTypelibs.h"
#include "ZolvaneHostRuntime.h"

extern char** environ;

namespace zjs {

namespace {

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

void PrintError(const std::string& aMessage) {
  std::fprintf(stderr, "zolvane-js: %s\n", aMessage.c_str());
}

}  // namespace

class ShellImpl {
 public:
  JSContext* mContext = nullptr;
  bool mEngineStarted = false;
  ZolvaneHostRuntime* mRuntime = nullptr;
  std::unique_ptr<Bridge> mBridge;
  std::optional<JS::PersistentRooted<JSObject*>> mGlobal;
  std::optional<JSAutoRealm> mRealm;
  std::optional<ShellJobQueue> mJobs;
  TextModel mText = TextModel::kBytes;
  int mStatus = kExitOk;
  bool mQuit = false;

  static ShellImpl* From(JSContext* aCx) {
    return static_cast<ShellImpl*>(JS_GetContextPrivate(aCx));
  }

  void Fail(int aStatus) {
    if (mStatus == kExitOk) {
      mStatus = aStatus;
    }
  }

  // A stop of the whole shell with aStatus kept if no earlier failure left one (an output
  // that cannot be written): every script and option after it is skipped, as after quit().
  void Stop(int aStatus) {
    Fail(aStatus);
    mQuit = true;
  }

  // After a failed evaluation: reports the pending exception, or an uncatchable stop that
  // was not quit(). Returns false when the shell must stop (quit, also from code the report
  // itself runs: an exception's toString).
  bool AfterFailure(const char* aFileName) {
    if (mQuit) {
      return false;
    }
    if (!JS_IsExceptionPending(mContext)) {
      std::fprintf(stderr, "%s: the script was stopped (out of memory or an uncatchable error)\n",
                   aFileName);
      Fail(kExitScriptError);
      return true;
    }
    ReportPending();
    if (mQuit) {
      return false;
    }
    Fail(kExitScriptError);
    return true;
  }

  // Runs the jobs the last code queued (promise reactions, async steps). False when the
  // shell must stop.
  bool RunJobs() {
    return mQuit ? false : mJobs->Drain(mContext);
  }

  static bool AfterJobFailure(void* aShell) {
    return static_cast<ShellImpl*>(aShell)->AfterFailure("job");
  }

  void ReportPending() {
    JSContext* cx = mContext;
    JS::ExceptionStack stack(cx);
    if (!JS::StealPendingExceptionStack(cx, &stack)) {
      std::fprintf(stderr, "zolvane-js: an error could not be retrieved\n");
      return;
    }
    JS::ErrorReportBuilder builder(cx);
    if (!builder.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
      JS_ClearPendingException(cx);
      std::fprintf(stderr, "zolvane-js: an error could not be described\n");
      return;
    }
    const JSErrorReport* report = builder.report();
    const char* message = builder.toStringResult().c_str();
    if (report && report->filename) {
      std::fprintf(stderr, "%s:%u: %s\n", report->filename, report->lineno, message ? message : "");
    } else {
      std::fprintf(stderr, "%s\n", message ? message : "uncaught exception");
    }
    if (stack.stack()) {
      JS::RootedString text(cx);
      JS::RootedObject frames(cx, stack.stack());
      std::string utf8;
      if (JS::BuildStackString(cx, nullptr, frames, &text, 2) && text && Utf8Of(cx, text, &utf8) &&
          !utf8.empty()) {
        std::fputs(utf8.c_str(), stderr);
        if (utf8.back() != '\n') {
          std::fputc('\n', stderr);
        }
      }
    }
    JS_ClearPendingException(cx);
  }

  // Compiles and runs aText under the shell's text model; aResult receives the completion
  // value.
  bool Evaluate(const std::string& aText, const char* aFileName, unsigned aLine,
                JS::MutableHandleValue aResult) {
    return GuardAllocation(mContext, [&] {
      return EvaluateText(mContext, mText, aText, aFileName, aLine, aResult);
    });
  }

  // Writes aBytes to standard output; when it cannot, says so and stops the shell.
  bool Write(const std::string& aBytes) {
    std::string error;
    if (WriteOutput(aBytes, &error)) {
      return true;
    }
    std::fprintf(stderr, "zolvane-js: cannot write to standard output: %s\n", error.c_str());
    Stop(kExitScriptError);
    return false;
  }
};

namespace {

// ---- Global functions ------------------------------------------------------------------

bool WriteStrings(JSContext* aCx, const JS::CallArgs& aArgs, unsigned aCount, bool aNewline) {
  ShellImpl* shell = ShellImpl::From(aCx);
  std::string line;
  for (unsigned i = 0; i < aCount; ++i) {
    JS::RootedString text(aCx, JS::ToString(aCx, aArgs[i]));
    std::string bytes;
    if (!text || !BytesOf(aCx, shell->mText, text, &bytes)) {
      return false;
    }
    if (i) {
      line += ' ';
    }
    line += bytes;
  }
  if (aNewline) {
    line += '\n';
  }
  // A failed write is an uncatchable stop (false, nothing pending): the shell ends.
  if (!shell->Write(line)) {
    return false;
  }
  aArgs.rval().setUndefined();
  return true;
}

bool Print(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  return WriteStrings(aCx, args, args.length(), true);
}

bool Dump(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  return WriteStrings(aCx, args, args.length() ? 1 : 0, false);
}

bool Quit(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  int32_t status = 0;
  if (args.length() && !JS::ToInt32(aCx, args[0], &status)) {
    return false;
  }
  // A process status is one byte, and above 127 a shell reads it as a signal's.
  if (status < 0 || status > 127) {
    JS_ReportErrorASCII(aCx, "quit exit code should be in range 0-127");
    return false;
  }
  ShellImpl* shell = ShellImpl::From(aCx);
  // The first failure's status stays the exit status, whatever quit is given later.
  shell->Stop(status);
  // false with no exception pending: an uncatchable stop that unwinds every script.
  return false;
}

bool Load(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  ShellImpl* shell = ShellImpl::From(aCx);
  for (unsigned i = 0; i < args.length(); ++i) {
    JS::RootedString name(aCx, JS::ToString(aCx, args[i]));
    std::string path;
    if (!name || !BytesOf(aCx, shell->mText, name, &path)) {
      return false;
    }
    std::string text;
    std::string error;
    if (path.find('\0') != std::string::npos || !ReadSource(path, &text, &error)) {
      JS_ReportErrorUTF8(aCx, "cannot open file '%s' for reading: %s", path.c_str(),
                         error.empty() ? "bad file name" : error.c_str());
      return false;
    }
    SkipInterpreterLine(&text);
    JS::RootedValue ignored(aCx);
    if (!EvaluateText(aCx, shell->mText, text, path.c_str(), 1, &ignored)) {
      return false;
    }
  }
  args.rval().setUndefined();
  return true;
}

bool Gc(JSContext* aCx, unsigned aArgc, JS::Value* aVp) {
  JS::CallArgs args = JS::CallArgsFromVp(aArgc, aVp);
  JS_GC(aCx);
  args.rval().setUndefined();
  return true;
}

const JSFunctionSpec kGlobalFunctions[] = {
    JS_FN("print", Guarded<Print>, 0, 0), JS_FN("dump", Guarded<Dump>, 1, 0),
    JS_FN("quit", Guarded<Quit>, 0, 0),   JS_FN("load", Guarded<Load>, 1, 0),
    JS_FN("gc", Guarded<Gc>, 0, 0),       JS_FS_END,
};

bool DefineEnvironment(JSContext* aCx, JS::HandleObject aGlobal, TextModel aModel) {
  JS::RootedObject environment(aCx, JS_NewPlainObject(aCx));
  if (!environment) {
    return false;
  }
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals || equals == *entry) {
      continue;
    }
    const std::string name(*entry, static_cast<std::size_t>(equals - *entry));
    JS::RootedString value(aCx, NewText(aCx, aModel, equals + 1, std::strlen(equals + 1)));
    if (!value || !JS_DefineProperty(aCx, environment, name.c_str(), value, JSPROP_ENUMERATE)) {
      return false;
    }
  }
  return JS_DefineProperty(aCx, aGlobal, "environment", environment, 0);
}

bool DefineArguments(JSContext* aCx, JS::HandleObject aGlobal, TextModel aModel,
                     const std::vector<std::string>& aArguments) {
  JS::RootedValueVector values(aCx);
  for (const std::string& argument : aArguments) {
    JSString* text = NewText(aCx, aModel, argument.data(), argument.size());
    if (!text || !values.append(JS::StringValue(text))) {
      return false;
    }
  }
  JS::RootedObject array(aCx, JS::NewArrayObject(aCx, values));
  return array && JS_DefineProperty(aCx, aGlobal, "arguments", array, 0);
}

}  // namespace

// ---- Shell ---------------------------------------------------------------------------

Shell::Shell() : mImpl(std::make_unique<ShellImpl>()) {}

Shell::~Shell() { Stop(); }

std::uint64_t DefaultMaxHeapBytes() {
  std::uint64_t bytes = kLargestHeapBytes;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    bytes = std::min(bytes,
                     static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2);
  }
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    bytes = std::min(bytes, static_cast<std::uint64_t>(limit.rlim_cur));
  }
  return bytes;
}

int Shell::Start(const std::string& aComponent, const std::vector<std::string>& aArguments,
                 TextModel aText, bool aStrictBytes, std::uint64_t aMaxHeapBytes) {
  ShellImpl& impl = *mImpl;
  impl.mText = aText;
  // A closed pipe is an output error like any other, not a death.
  std::signal(SIGPIPE, SIG_IGN);
  if (!JS_Init()) {
    PrintError("the JavaScript engine could not start");
    return kExitEngine;
  }
  impl.mEngineStarted = true;
  const std::uint64_t heap = aMaxHeapBytes ? aMaxHeapBytes : DefaultMaxHeapBytes();
  impl.mContext = JS_NewContext(static_cast<std::uint32_t>(std::min(heap, kLargestHeapBytes)));
  if (!impl.mContext || !JS::InitSelfHostedCode(impl.mContext)) {
    PrintError("the JavaScript engine could not start (no context)");
    Stop();
    return kExitEngine;
  }
  JS_SetContextPrivate(impl.mContext, &impl);
  impl.mJobs.emplace(impl.mContext, &ShellImpl::AfterJobFailure, &impl);

  // The component first: without it there is nothing to script.
  nsresult rv = ZolvaneHost_CreateRuntime(&impl.mRuntime);
  if (NS_FAILED(rv)) {
    PrintError("the host runtime could not start: " +
               std::string(ZolvaneHost_ResultName(rv) ? ZolvaneHost_ResultName(rv) : "failure"));
    Stop();
    return kExitComponent;
  }
  auto componentFailure = [&](const char* aStage, nsresult aResult) {
    const char* name = ZolvaneHost_ResultName(aResult);
    char code[11];
    std::snprintf(code, sizeof code, "0x%08x", aResult);
    PrintError(std::string(aStage) + ": " + (name ? name : "failure") + " (" + code +
               "): " + ZolvaneHost_LastError(impl.mRuntime));
    Stop();
    return kExitComponent;
  };
  rv = ZolvaneHost_LoadComponentLibrary(impl.mRuntime, aComponent.c_str());
  if (rv == NS_ERROR_NOT_INITIALIZED) {  // its NSGetModule: built unstamped
    PrintError("the component carries no key suffix: stamp it with `zolvane stamp` (" +
               aComponent + ")");
    Stop();
    return kExitComponent;
  }
  if (NS_FAILED(rv)) {
    return componentFailure(("cannot load the component " + aComponent).c_str(), rv);
  }
  nsISupports* probe = nullptr;
  rv = ZolvaneHost_ComponentManager(impl.mRuntime)
           ->CreateInstanceByContractID(ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID,
                                        reinterpret_cast<void**>(&probe));
  if (NS_FAILED(rv) || !probe) {
    return componentFailure("cannot create " ZOLVANETOOLS_CONTRACTID,
                            NS_FAILED(rv) ? rv : NS_ERROR_FAILURE);
  }
  probe->Release();
  // Components.interfaces as a host's interface manager has it: from the typelibs beside
  // the component, which must then describe what the stubs were built for.
  std::vector<const ZsInterface*> interfaces;
  std::string source, typelibError;
  std::vector<std::string> skipped;
  const bool chosen = ChooseScriptInterfaces(aComponent, kIZolvaneToolsScriptInterfaces,
                                             kIZolvaneToolsScriptInterfaceCount, &interfaces,
                                             &source, &skipped, &typelibError);
  for (const std::string& why : skipped) {
    PrintError("skipped " + why);
  }
  if (!chosen) {
    PrintError(typelibError);
    Stop();
    return kExitComponent;
  }

  JSContext* cx = impl.mContext;
  JS::RealmOptions options;
  JSObject* global =
      JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
  if (!global) {
    PrintError("the JavaScript engine could not make a global object");
    Stop();
    return kExitEngine;
  }
  impl.mGlobal.emplace(cx, global);
  impl.mRealm.emplace(cx, global);
  impl.mBridge = std::make_unique<Bridge>(impl.mRuntime, interfaces.data(), interfaces.size(),
                                          aStrictBytes);
  JS::RootedObject root(cx, global);
  if (!JS_DefineFunctions(cx, root, kGlobalFunctions) || !impl.mBridge->Install(cx, root) ||
      !DefineEnvironment(cx, root, aText) || !DefineArguments(cx, root, aText, aArguments)) {
    if (JS_IsExceptionPending(cx)) {
      impl.ReportPending();
    }
    PrintError("the script globals could not be defined");
    Stop();
    return kExitEngine;
  }
  return kExitOk;
}

bool Shell::RunCode(const std::string& aCode, const char* aFileName) {
  ShellImpl& impl = *mImpl;
  JS::RootedValue ignored(impl.mContext);
  if (!impl.Evaluate(aCode, aFileName, 1, &ignored) && !impl.AfterFailure(aFileName)) {
    return false;
  }
  return impl.RunJobs();
}

bool Shell::Finish() {
  ShellImpl& impl = *mImpl;
  if (!impl.mContext || !impl.RunJobs()) {
    return false;
  }
  std::string error;
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "zolvane-js: cannot write to standard output: %s\n",
                 std::strerror(errno));
    impl.Stop(kExitScriptError);
    return false;
  }
  return true;
}

bool Shell::RunFile(const std::string& aPath) {
  ShellImpl& impl = *mImpl;
  std::string text;
  std::string error;
  if (!ReadSource(aPath, &text, &error)) {
    std::fprintf(stderr, "can't open %s: %s\n", aPath.c_str(), error.c_str());
    impl.Fail(kExitCannotOpen);
    return true;
  }
  SkipInterpreterLine(&text);
  return RunCode(text, aPath.c_str());
}

bool Shell::RunInteractive() {
  ShellImpl& impl = *mImpl;
  if (!isatty(STDIN_FILENO)) {
    return RunFile("-");
  }
  JSContext* cx = impl.mContext;
  JS::RootedObject global(cx, *impl.mGlobal);
  unsigned lineNumber = 0;
  for (;;) {
    std::string unit;
    const unsigned startLine = lineNumber + 1;
    // Lines are gathered until they make a unit the compiler accepts, or a syntax error.
    bool eof = false;
    do {
      char* line = readline(unit.empty() ? "js> " : "");
      // readline's own buffer: the shell's bound on sources holds for the REPL too.
      if (!line) {
        eof = true;
        break;
      }
      ++lineNumber;
      if (*line) {
        add_history(line);
      }
      unit += line;
      unit += '\n';
      std::free(line);
    } while (unit.size() <= kMaxSourceBytes && !IsCompilableUnit(cx, global, impl.mText, unit));
    if (eof && unit.empty()) {
      return impl.Write("\n");
    }
    if (unit.size() > kMaxSourceBytes) {
      std::fprintf(stderr, "typein:%u: an entry over the 64 MiB a script source may be is refused\n",
                   startLine);
      impl.Fail(kExitCannotOpen);
      if (eof) {
        return impl.Write("\n");
      }
      continue;
    }
    JS::RootedValue result(cx);
    if (!impl.Evaluate(unit, "typein", startLine, &result)) {
      if (!impl.AfterFailure("typein")) {
        return false;
      }
    } else if (!result.isUndefined()) {
      JS::RootedString text(cx, JS::ToString(cx, result));
      std::string bytes;
      if (!text || !GuardAllocation(cx, [&] { return BytesOf(cx, impl.mText, text, &bytes); })) {
        if (!impl.AfterFailure("typein")) {
          return false;
        }
      } else if (!impl.Write(bytes + "\n")) {
        return false;
      }
    }
    if (!impl.RunJobs()) {
      return false;
    }
    if (eof) {
      return impl.Write("\n");
    }
  }
}

int Shell::Status() const { return mImpl->mStatus; }

void Shell::Stop() {
  ShellImpl& impl = *mImpl;
  if (impl.mContext) {
    if (impl.mBridge) {
      impl.mBridge->DropRoots(impl.mContext);
    }
    if (impl.mJobs) {
      impl.mJobs->Clear();
    }
    impl.mRealm.reset();
    impl.mGlobal.reset();
    // The final collection finalizes every wrapper, which releases its native object.
    JS_DestroyContext(impl.mContext);
    impl.mContext = nullptr;
    impl.mJobs.reset();
  }
  impl.mBridge.reset();
  if (impl.mEngineStarted) {
    JS_ShutDown();
    impl.mEngineStarted = false;
  }
  if (impl.mRuntime) {
    ZolvaneHost_ShutdownRuntime(impl.mRuntime);
    impl.mRuntime = nullptr;
  }
}

JSContext* Shell::Context() const { return mImpl->mContext; }

JSObject* Shell::Global() const { return mImpl->mGlobal ? mImpl->mGlobal->get() : nullptr; }

ZolvaneHostRuntime* Shell::Runtime() const { return mImpl->mRuntime; }

std::size_t Shell::LiveWrappers() const {
  return mImpl->mBridge ? mImpl->mBridge->LiveWrappers() : 0;
}

}  // namespace zjs
