// The zolvane program's side of the component: the host runtime that loads the library,
// and one C++ handle per component object, which calls it only through IZolvaneTools.
//
// Threads: the runtime is used from one thread only (the one that made the host), so
// every object is created before any worker starts. Each Tools object is then used by
// one thread at a time, as the component requires of its objects.
#ifndef ZOLVANE_HOST_CLI_TOOLSHOST_H
#define ZOLVANE_HOST_CLI_TOOLSHOST_H

#include "IZolvaneTools.h"
#include "ZolvaneHostRuntime.h"
#include "nsXPCOMStrings.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolvane_cli {

// "<NAME> (0x8000...)" for a result code, "unknown result (0x...)" for one the platform's
// table does not name.
std::string ResultText(nsresult aResult);

// Frees a text the component handed out (NS_Free), for holders that take a plain function.
void FreeComponentText(void* aText);

// One component object; releases it when destroyed.
class Tools {
 public:
  explicit Tools(IZolvaneTools* aObject);  // takes over one reference
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;
  ~Tools();

  // Each call forwards to the interface operation of the same name and returns its
  // nsresult. Texts are bytes: NUL and line breaks pass as they are. Fingerprint and
  // Encrypt append their result to *aOut on success (a batch's output takes it with no
  // copy between) and leave *aOut as it was on failure; they answer
  // NS_ERROR_OUT_OF_MEMORY when the component handed out no text, and throw
  // std::bad_alloc (*aOut as it was, the component's text freed) when *aOut cannot grow.
  nsresult Fingerprint(std::string_view aText, std::string* aOut);
  nsresult Encrypt(std::string_view aText, std::string* aOut);
  // Encrypt without the copy, for a text too large to copy once more: on success
  // *aSealed is the component's own NUL-terminated block and *aLength its length in
  // digits (the format's length for the text's, not counted); the caller frees it with
  // FreeComponentText. On failure *aSealed is null; NS_ERROR_OUT_OF_MEMORY when the
  // component handed out no text, NS_ERROR_UNEXPECTED (the text freed) when the text's NUL
  // does not stand at the format's length, as from a foreign build.
  nsresult EncryptToBlock(std::string_view aText, char** aSealed, std::size_t* aLength);
  // Decrypt takes the NUL-terminated text aHex as it is. On success *aOut views the
  // opened text inside this object, valid until the next Decrypt or the object's end: a
  // batch then copies each text once, into its output.
  nsresult Decrypt(const char* aHex, std::string_view* aOut);
  // Overwrites with zeros the text the last Decrypt opened, inside this object, and empties
  // it: for an opened key, which must not outlast its check. Views from Decrypt then see
  // nothing of it.
  void WipeOpened();
  // *aLoaded receives whether a non-empty key is now loaded.
  nsresult SetKey(std::string_view aKey, bool* aLoaded);

 private:
  IZolvaneTools* mObject;
  // The out-string of Decrypt, kept between calls so that a batch reuses its storage.
  nsCStringContainer mOpened;
};

// The host runtime with the component library loaded. Not copyable; shuts the runtime
// down when destroyed, so every Tools it made must be gone by then.
class ToolsHost {
 public:
  ToolsHost() = default;
  ToolsHost(const ToolsHost&) = delete;
  ToolsHost& operator=(const ToolsHost&) = delete;
  ~ToolsHost();

  // Starts the runtime and loads and registers the library at aLibrary. On failure
  // returns false and puts a message into *aError: what failed and the runtime's words
  // (the file, the loader's message).
  bool Start(const std::string& aLibrary, std::string* aError);
  // After a failed Start: true when the library refused to load because it carries no key
  // suffix (built unstamped; its NSGetModule answers NS_ERROR_NOT_INITIALIZED), which *aError
  // then says in those words.
  bool Unstamped() const { return mUnstamped; }

  // Creates one component object by its contract ID. On failure returns null with the
  // runtime's message in *aError.
  std::unique_ptr<Tools> Create(std::string* aError);

 private:
  ZolvaneHostRuntime* mRuntime = nullptr;
  bool mUnstamped = false;
};

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_TOOLSHOST_H
