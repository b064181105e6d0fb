// The script shell's engine: one SpiderMonkey context with one global, the host runtime
// with the component library loaded, and the bridge between them.
//
// Globals of the global: Components, Cc, Ci, Cr (Bridge.h); print(...) (arguments
// converted to strings, joined by one blank, then a newline, to standard output);
// dump(s) (the first argument only, no newline); quit([status]) (an uncatchable stop:
// every script and option after it is skipped and the shell exits with status, default
// 0, 0 to 127, unless an earlier failure left its status; another status is an error);
// load(file...) (runs each file in the global; an unreadable file throws "cannot open
// file 'F' for reading: reason"); gc() (a full collection, silent); environment (the
// process environment at start-up, one string property per variable); arguments (the
// strings given after the script file).
//
// Texts follow the text model (ShellText.h): bytes by default, UTF-8 under -U. Promise jobs
// and async steps run when each script, -e text and REPL entry is done (ShellJobs.h).
//
// Failures are reported on standard error as "FILE:LINE: message", then the script's
// stack, and leave their status (ExitStatus) if no earlier failure left one. An output that
// cannot be written stops the shell (status 3); so does running out of memory in a native.
#ifndef ZOLVANE_HOST_JS_SHELL_H
#define ZOLVANE_HOST_JS_SHELL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ShellText.h"

struct JSContext;
class JSObject;
struct ZolvaneHostRuntime;

namespace zjs {

// Exit statuses of zolvane-js (also in its --help and the README).
enum ExitStatus : int {
  kExitOk = 0,
  kExitEngine = 1,       // the engine could not start
  kExitUsage = 2,        // bad command line
  kExitScriptError = 3,  // uncaught exception, syntax error, uncatchable stop, out of
                         // memory, an output that cannot be written
  kExitCannotOpen = 4,   // a script file that cannot be read, or one over the source cap
  kExitComponent = 5,    // the component could not be loaded or created, or a typelib
                         // beside it does not describe what the stubs were built for
};

class ShellImpl;

// The most the engine's heap may be: it counts its heap in 32 bits.
inline constexpr std::uint64_t kLargestHeapBytes = 0xFFFFFFFFu;
// The engine's heap as the machine can give it: the smaller of half the physical memory
// and the address-space limit, at most kLargestHeapBytes.
std::uint64_t DefaultMaxHeapBytes();

class Shell {
 public:
  Shell();
  ~Shell();  // Stop()s if still running
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Starts the engine, the host runtime and the bridge: loads the component library at
  // aComponent and checks that its component can be created; takes the interfaces the
  // bridge offers from the typelibs beside it (ScriptTypelibs.h). aArguments become the
  // global `arguments`. On failure writes the cause to standard error, stops what was
  // started, and returns kExitEngine or kExitComponent; kExitOk when running. At most one
  // Shell may be started per process (the engine starts once).
  // aText is the text model of sources, printing, `arguments` and `environment`.
  // aStrictBytes: the bridge refuses a text argument's character above U+00FF (Bridge.h).
  // aMaxHeapBytes bounds the engine's heap; 0 takes DefaultMaxHeapBytes().
  int Start(const std::string& aComponent, const std::vector<std::string>& aArguments,
            TextModel aText = TextModel::kBytes, bool aStrictBytes = false,
            std::uint64_t aMaxHeapBytes = 0);

  // Each of these runs code in the global and reports any failure. They return false
  // once quit() has been called (the caller then stops running anything), else true.
  bool RunFile(const std::string& aPath);  // "-" is standard input
  bool RunCode(const std::string& aCode, const char* aFileName);
  bool RunInteractive();  // standard input, line by line when it is a terminal
  // The end of the command line: runs the jobs still queued and makes sure what was printed
  // reached standard output. False when that stopped the shell.
  bool Finish();

  // The exit status so far: quit's status once quit() was called, else the first
  // failure's status, else kExitOk.
  int Status() const;

  // Releases every native object, shuts the engine down, then the host runtime.
  void Stop();

  // For embedders (the benchmark): the context and global, valid between Start and Stop.
  JSContext* Context() const;
  JSObject* Global() const;
  // The host runtime (an embedder may register factories of its own with its registrar).
  ZolvaneHostRuntime* Runtime() const;
  // The number of wrapped native objects the engine has not collected yet.
  std::size_t LiveWrappers() const;

 private:
  std::unique_ptr<ShellImpl> mImpl;
};

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_SHELL_H
