/* A 32-bit Windows host for ZolvaneTools.dll, loading it as a Gecko 1.9 host does: the
 * host's xpcom.dll and nspr4.dll already loaded (this program imports them), LoadLibraryW
 * of the component's full path, GetProcAddress(handle, "NSGetModule") with the plain name,
 * the entry point called __cdecl with three pointers, then the module's class object and the
 * component through their vtables (HostAbi.h). Every call is named before it is made, so a
 * fault names the call it happened in.
 *
 *   winhost run DLL ORACLE        the behaviour cases of ORACLE (oracle.py), then the error
 *                                 paths and the reference counts; exit 0 when all pass
 *   winhost expect-no-entry DLL   passes when the DLL loads but has no "NSGetModule"
 *   winhost expect-fault DLL      passes when the first vtable call faults
 *   winhost skewed DLL KIND       every entry of the DLL aligned and with the stack 0, 4, 8
 *                                 and 12 bytes short of 16-byte alignment
 *                                 (tests/stack/SkewedCases.h); KIND "shipped" exits 77 when
 *                                 the CPU lacks the SHA extensions, whose path then was not
 *                                 exercised, "portable" (the testing build) does not
 *   winhost apply DLL KEY OP      for each line of standard input, one line of output: OP
 *                                 of it under the key KEY (hex, "-" empty): fingerprint and
 *                                 encrypt take hex bytes ("-" empty) and print their text;
 *                                 decrypt takes the sealed text and prints hex ("-" empty)
 *
 * Exit status: 0 passed, 1 a case failed, 2 usage, 3 the DLL did not load, 4 no entry point,
 * 5 no module or object, 6 a fault, 77 skipped (see skewed). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HostAbi.h"
#include "SkewedCases.h"

__declspec(dllimport) void* __cdecl NS_Alloc(size_t size);
__declspec(dllimport) void __cdecl NS_Free(void* block);
__declspec(dllimport) long __cdecl StandinLiveBlocks(void);
__declspec(dllimport) void __cdecl StandinRefuseAllocation(long granted);
__declspec(dllimport) int32_t __cdecl PR_AtomicIncrement(int32_t* value);

static const HostID kISupportsIID = {0x00000000, 0x0000, 0x0000,
                                     {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const HostID kIFactoryIID = {0x00000001, 0x0000, 0x0000,
                                    {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const HostID kIModuleIID = {0x7392d032, 0x5371, 0x11d3,
                                   {0x99, 0x4e, 0x00, 0x80, 0x5f, 0xd2, 0x6f, 0xee}};
/* IZolvaneTools, and the component's class ID. */
static const HostID kToolsIID = {0x9a8ac988, 0x0d07, 0x4fb9,
                                 {0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9e}};
static const HostID kUnknownID = {0x01234567, 0x89ab, 0xcdef,
                                  {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

/* ---- the call in progress, and faults ---- */

static const char* gCall = "(before the first call)";
static int gVtableCalls;
static int gExpectFault;

static void Calling(const char* name, int isVtableCall) {
  gCall = name;
  if (isVtableCall) {
    ++gVtableCalls;
  }
  if (gExpectFault && isVtableCall && gVtableCalls > 1) {
    printf("FAIL: the first vtable call returned without a fault\n");
    fflush(stdout);
    ExitProcess(1);
  }
}

static LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  /* Only hardware faults: the component's own C++ exceptions are raised and caught inside it. */
  if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
      code != EXCEPTION_PRIV_INSTRUCTION && code != EXCEPTION_STACK_OVERFLOW &&
      code != EXCEPTION_INT_DIVIDE_BY_ZERO) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (gExpectFault) {
    const int first = gVtableCalls == 1;
    printf("%s: fault 0x%08lx in %s (vtable call %d)\n", first ? "ok" : "FAIL",
           (unsigned long)code, gCall, gVtableCalls);
    fflush(stdout);
    ExitProcess(first ? 0 : 1);
  }
  printf("FAIL: fault 0x%08lx in %s\n", (unsigned long)code, gCall);
  fflush(stdout);
  ExitProcess(6);
  return EXCEPTION_CONTINUE_SEARCH;
}

/* ---- the host's own objects handed to the component: a component manager that is also
 * its registrar (as a 1.9 host's is), and a file ---- */

static const HostID kIComponentRegistrarIID = {
    0x2417cbfe, 0x65ad, 0x48a6, {0xb4, 0xb6, 0xeb, 0x84, 0xdb, 0x17, 0x43, 0x92}};

static int SameID(const HostID* a, const HostID* b) { return memcmp(a, b, sizeof *a) == 0; }

static nsrefcnt __stdcall StaticAddRef(void* self) {
  (void)self;
  return 2;
}
static nsrefcnt __stdcall StaticRelease(void* self) {
  (void)self;
  return 1;
}
static nsresult __stdcall FileQueryInterface(void* self, const HostID* iid, void** result) {
  (void)self;
  (void)iid;
  *result = NULL;
  return HOST_NS_NOINTERFACE;
}
static nsresult __stdcall ManagerQueryInterface(void* self, const HostID* iid, void** result) {
  if (SameID(iid, &kISupportsIID) || SameID(iid, &kIComponentRegistrarIID)) {
    *result = self;
    return HOST_NS_OK;
  }
  *result = NULL;
  return HOST_NS_NOINTERFACE;
}
static nsresult __stdcall AutoRegister(void* self, void* spec) {
  (void)self;
  (void)spec;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall RegisterFactory(void* self, const HostID* cid, const char* className,
                                          const char* contractID, void* factory) {
  (void)self;
  (void)cid;
  (void)className;
  (void)contractID;
  (void)factory;
  return HOST_NS_OK;
}
static nsresult __stdcall UnregisterFactory(void* self, const HostID* cid, void* factory) {
  (void)self;
  (void)cid;
  (void)factory;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall RegisterFactoryLocation(void* self, const HostID* cid, const char* name,
                                                  const char* contractID, void* file,
                                                  const char* loaderStr, const char* type) {
  (void)self;
  (void)cid;
  (void)name;
  (void)contractID;
  (void)file;
  (void)loaderStr;
  (void)type;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall IsCIDRegistered(void* self, const HostID* cid, PRBool* result) {
  (void)self;
  (void)cid;
  *result = 0;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall IsContractIDRegistered(void* self, const char* id, PRBool* result) {
  (void)self;
  (void)id;
  *result = 0;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall Enumerate(void* self, void** result) {
  (void)self;
  *result = NULL;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall CIDToContractID(void* self, const HostID* cid, char** result) {
  (void)self;
  (void)cid;
  *result = NULL;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static nsresult __stdcall ContractIDToCID(void* self, const char* id, HostID** result) {
  (void)self;
  (void)id;
  *result = NULL;
  return HOST_NS_ERROR_NOT_IMPLEMENTED;
}
static const RegistrarVtbl kManagerVtbl = {
    {ManagerQueryInterface, StaticAddRef, StaticRelease},
    AutoRegister, AutoRegister, RegisterFactory, UnregisterFactory, RegisterFactoryLocation,
    UnregisterFactory, IsCIDRegistered, IsContractIDRegistered, Enumerate, Enumerate,
    CIDToContractID, ContractIDToCID};
static const SupportsVtbl kFileVtbl = {FileQueryInterface, StaticAddRef, StaticRelease};
static HostObject gCompMgr = {&kManagerVtbl};
static HostObject gLocation = {&kFileVtbl};

/* ---- small helpers ---- */

static int gFailures;

static void Fail(int line, const char* what, const char* detail) {
  printf("FAIL (oracle line %d): %s%s%s\n", line, what, detail ? ": " : "", detail ? detail : "");
  ++gFailures;
}

static void Check(int ok, const char* what) {
  if (!ok) {
    printf("FAIL: %s\n", what);
    ++gFailures;
  }
}

/* A Unix path (as a test passes it under Wine) in Wine's drive for the root, Z:. */
static void WindowsPath(const char* path, wchar_t* out, size_t outLength) {
  char buffer[MAX_PATH * 2];
  if (path[0] == '/') {
    snprintf(buffer, sizeof buffer, "Z:%s", path);
  } else {
    snprintf(buffer, sizeof buffer, "%s", path);
  }
  for (char* c = buffer; *c; ++c) {
    if (*c == '/') {
      *c = '\\';
    }
  }
  MultiByteToWideChar(CP_UTF8, 0, buffer, -1, out, (int)outLength);
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* Decodes a field ("-" is empty) into a new malloc block; returns its length, or -1. */
static long Unhex(const char* field, char** out) {
  if (strcmp(field, "-") == 0) {
    *out = (char*)calloc(1, 1);
    return *out ? 0 : -1;
  }
  const size_t digits = strlen(field);
  if (digits % 2 != 0) {
    return -1;
  }
  *out = (char*)malloc(digits / 2 + 1);
  if (!*out) {
    return -1;
  }
  for (size_t i = 0; i < digits / 2; ++i) {
    const int high = HexValue(field[2 * i]);
    const int low = HexValue(field[2 * i + 1]);
    if (high < 0 || low < 0) {
      free(*out);
      return -1;
    }
    (*out)[i] = (char)(high * 16 + low);
  }
  (*out)[digits / 2] = '\0';
  return (long)(digits / 2);
}

static HostCString MakeString(const char* data, uint32_t length) {
  HostCString s;
  s.data = (char*)malloc((size_t)length + 1);
  if (s.data) {
    memcpy(s.data, data, length);
    s.data[length] = '\0';
  }
  s.length = s.data ? length : 0;
  s.flags = 0;
  s.reserved = NULL;
  return s;
}

/* ---- loading ---- */

typedef struct Loaded {
  HMODULE library;
  HostObject* module;
  HostObject* factory;
} Loaded;

static int Load(const char* dllPath, Loaded* loaded, int wantModule) {
  wchar_t path[MAX_PATH * 2];
  WindowsPath(dllPath, path, sizeof path / sizeof path[0]);
  Calling("LoadLibraryW", 0);
  loaded->library = LoadLibraryW(path);
  if (!loaded->library) {
    printf("cannot load %s: error %lu\n", dllPath, (unsigned long)GetLastError());
    return 3;
  }
  Calling("GetProcAddress(\"NSGetModule\")", 0);
  const HostGetModuleProc getModule =
      (HostGetModuleProc)(void (*)(void))GetProcAddress(loaded->library, "NSGetModule");
  if (!getModule) {
    printf("no NSGetModule in %s\n", dllPath);
    return 4;
  }
  if (!wantModule) {
    return 0;
  }
  void* module = NULL;
  Calling("NSGetModule", 0);
  const nsresult rv = getModule(&gCompMgr, &gLocation, &module);
  if (rv != HOST_NS_OK || !module) {
    printf("NSGetModule failed: 0x%08lx\n", (unsigned long)rv);
    return 5;
  }
  loaded->module = (HostObject*)module;
  const ModuleVtbl* mv = (const ModuleVtbl*)loaded->module->vtbl;
  void* factory = NULL;
  Calling("nsIModule::GetClassObject", 1);
  const nsresult frv = mv->GetClassObject(module, &gCompMgr, &kToolsIID, &kIFactoryIID, &factory);
  if (frv != HOST_NS_OK || !factory) {
    printf("GetClassObject failed: 0x%08lx\n", (unsigned long)frv);
    return 5;
  }
  loaded->factory = (HostObject*)factory;
  return 0;
}

static HostObject* CreateTools(HostObject* factory) {
  const FactoryVtbl* fv = (const FactoryVtbl*)factory->vtbl;
  void* tools = NULL;
  Calling("nsIFactory::CreateInstance", 1);
  if (fv->CreateInstance(factory, NULL, &kToolsIID, &tools) != HOST_NS_OK) {
    return NULL;
  }
  return (HostObject*)tools;
}

/* ---- the oracle's cases ---- */

static void RunCase(HostObject* tools, int line, char op, const char* a, const char* b) {
  const ToolsVtbl* tv = (const ToolsVtbl*)tools->vtbl;
  char* input = NULL;
  char* expected = NULL;
  const long inputLength = Unhex(a, &input);
  const long expectedLength = op == 'D' ? Unhex(b, &expected) : 0;
  if (inputLength < 0 || expectedLength < 0) {
    Fail(line, "malformed oracle line", NULL);
    free(input);
    free(expected);
    return;
  }
  HostCString in = MakeString(input, (uint32_t)inputLength);
  char* out = NULL;
  nsresult rv = 0;
  switch (op) {
    case 'F':
    case 'E':
      Calling(op == 'F' ? "IZolvaneTools::Fingerprint" : "IZolvaneTools::Encrypt", 1);
      rv = op == 'F' ? tv->Fingerprint(tools, &in, &out) : tv->Encrypt(tools, &in, &out);
      if (rv != HOST_NS_OK || !out) {
        Fail(line, op == 'F' ? "Fingerprint failed" : "Encrypt failed", NULL);
      } else if (strcmp(out, b) != 0) {
        Fail(line, op == 'F' ? "wrong fingerprint" : "wrong sealed text", out);
      }
      NS_Free(out);
      break;
    case 'K': {
      PRBool loaded = -1;
      Calling("IZolvaneTools::SetKey", 1);
      rv = tv->SetKey(tools, &in, &loaded);
      if (rv != HOST_NS_OK || loaded != atoi(b)) {
        Fail(line, "SetKey gave the wrong result", NULL);
      }
      break;
    }
    case 'D': {
      /* A result string that already holds something: Decrypt overwrites it. */
      HostCString result = MakeString("previous", 8);
      Calling("IZolvaneTools::Decrypt", 1);
      rv = tv->Decrypt(tools, input, &result);
      if (rv != HOST_NS_OK) {
        Fail(line, "Decrypt failed", NULL);
      } else if (result.length != (uint32_t)expectedLength ||
                 memcmp(result.data, expected, (size_t)expectedLength) != 0) {
        Fail(line, "wrong opened text", NULL);
      }
      free(result.data);
      break;
    }
    default:
      Fail(line, "unknown oracle case", NULL);
  }
  free(in.data);
  free(input);
  free(expected);
}

static int RunOracle(HostObject* tools, const char* oraclePath) {
  wchar_t path[MAX_PATH * 2];
  WindowsPath(oraclePath, path, sizeof path / sizeof path[0]);
  FILE* oracle = _wfopen(path, L"rb");
  if (!oracle) {
    printf("cannot open the oracle %s\n", oraclePath);
    return -1;
  }
  /* The longest case (a 3000-byte text sealed, as hex of hex) is about 12 KB. */
  static char text[1 << 16];
  int line = 0;
  int cases = 0;
  while (fgets(text, sizeof text, oracle)) {
    ++line;
    char op = 0;
    static char a[1 << 16];
    static char b[1 << 16];
    if (!strchr(text, '\n') || sscanf(text, " %c %65535s %65535s", &op, a, b) != 3) {
      Fail(line, "malformed oracle line", NULL);
      continue;
    }
    RunCase(tools, line, op, a, b);
    ++cases;
  }
  fclose(oracle);
  return cases;
}

/* ---- the contract around the operations ---- */

static void RunContract(Loaded* loaded, HostObject* tools) {
  const ToolsVtbl* tv = (const ToolsVtbl*)tools->vtbl;
  const FactoryVtbl* fv = (const FactoryVtbl*)loaded->factory->vtbl;
  const ModuleVtbl* mv = (const ModuleVtbl*)loaded->module->vtbl;

  /* Identity and counts: nsISupports from IZolvaneTools is the same object. */
  void* same = NULL;
  Calling("IZolvaneTools::QueryInterface(nsISupports)", 1);
  Check(tv->base.QueryInterface(tools, &kISupportsIID, &same) == HOST_NS_OK && same == tools,
        "QueryInterface(nsISupports) gives the object itself");
  Calling("IZolvaneTools::Release", 1);
  Check(tv->base.Release(tools) == 1, "Release after QueryInterface gives 1");
  void* none = &none;
  Calling("IZolvaneTools::QueryInterface(unknown)", 1);
  Check(tv->base.QueryInterface(tools, &kUnknownID, &none) == HOST_NS_NOINTERFACE && !none,
        "QueryInterface of an unknown IID gives NS_NOINTERFACE and null");
  Calling("IZolvaneTools::AddRef", 1);
  Check(tv->base.AddRef(tools) == 2, "AddRef gives 2");
  Calling("IZolvaneTools::Release", 1);
  Check(tv->base.Release(tools) == 1, "Release gives 1");

  /* Errors come back as results. */
  HostCString hello = MakeString("hello", 5);
  char* preset = (char*)"not null";
  Calling("IZolvaneTools::Fingerprint(result not null)", 1);
  Check(tv->Fingerprint(tools, &hello, &preset) == HOST_NS_ERROR_INVALID_ARG,
        "Fingerprint into a non-null result gives NS_ERROR_INVALID_ARG");
  char* out = NULL;
  StandinRefuseAllocation(0);
  Calling("IZolvaneTools::Fingerprint(no memory)", 1);
  Check(tv->Fingerprint(tools, &hello, &out) == HOST_NS_OK && !out,
        "Fingerprint without memory gives NS_OK and a null result");
  StandinRefuseAllocation(-1);
  free(hello.data);

  void* object = NULL;
  Calling("nsIFactory::CreateInstance(outer)", 1);
  Check(fv->CreateInstance(loaded->factory, &gCompMgr, &kToolsIID, &object) ==
                HOST_NS_ERROR_NO_AGGREGATION && !object,
        "CreateInstance with an outer object gives NS_ERROR_NO_AGGREGATION");
  Calling("nsIFactory::CreateInstance(unknown)", 1);
  Check(fv->CreateInstance(loaded->factory, NULL, &kUnknownID, &object) ==
                HOST_NS_NOINTERFACE && !object,
        "CreateInstance of an unknown IID gives NS_NOINTERFACE");
  Calling("nsIModule::GetClassObject(unknown)", 1);
  Check(mv->GetClassObject(loaded->module, &gCompMgr, &kUnknownID, &kIFactoryIID, &object) ==
                HOST_NS_ERROR_FACTORY_NOT_REGISTERED && !object,
        "GetClassObject of an unknown CID gives NS_ERROR_FACTORY_NOT_REGISTERED");
  PRBool canUnload = -1;
  Calling("nsIModule::CanUnload", 1);
  Check(mv->CanUnload(loaded->module, &gCompMgr, &canUnload) == HOST_NS_OK,
        "CanUnload gives NS_OK");
  void* moduleAgain = NULL;
  Calling("nsIModule::QueryInterface(nsIModule)", 1);
  Check(mv->base.QueryInterface(loaded->module, &kIModuleIID, &moduleAgain) == HOST_NS_OK &&
            moduleAgain == loaded->module,
        "the module answers nsIModule");
  Calling("nsIModule::Release", 1);
  mv->base.Release(loaded->module);
}

/* One object, one key, one operation over the lines of standard input: the other
 * targets' tests compare with what this prints. */
static int Apply(HostObject* tools, const char* keyField, const char* op) {
  const ToolsVtbl* tv = (const ToolsVtbl*)tools->vtbl;
  char* key = NULL;
  const long keyLength = Unhex(keyField, &key);
  if (keyLength < 0) {
    printf("the key is not hex\n");
    return 2;
  }
  HostCString keyString = MakeString(key, (uint32_t)keyLength);
  PRBool loaded = 0;
  Calling("IZolvaneTools::SetKey", 1);
  const nsresult keyRv = tv->SetKey(tools, &keyString, &loaded);
  free(keyString.data);
  free(key);
  if (keyRv != HOST_NS_OK) {
    printf("SetKey failed: 0x%08lx\n", (unsigned long)keyRv);
    return 1;
  }
  static char line[1 << 16];
  int failures = 0;
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\r\n")] = '\0';
    const int decrypt = strcmp(op, "decrypt") == 0;
    char* input = NULL;
    const long length = decrypt ? Unhex("-", &input) : Unhex(line, &input);
    if (length < 0) {
      fprintf(stderr, "not hex: %s\n", line);
      printf("\n");
      ++failures;
      continue;
    }
    HostCString in = MakeString(input, (uint32_t)length);
    char* out = NULL;
    nsresult rv;
    if (decrypt) {
      HostCString result = MakeString("", 0);
      Calling("IZolvaneTools::Decrypt", 1);
      rv = tv->Decrypt(tools, line, &result);
      if (result.length == 0) {
        printf("-\n");
      } else {
        for (uint32_t i = 0; i < result.length; ++i) {
          printf("%02x", (unsigned)(unsigned char)result.data[i]);
        }
        printf("\n");
      }
      free(result.data);
    } else {
      const int fingerprint = strcmp(op, "fingerprint") == 0;
      Calling(fingerprint ? "IZolvaneTools::Fingerprint" : "IZolvaneTools::Encrypt", 1);
      rv = fingerprint ? tv->Fingerprint(tools, &in, &out) : tv->Encrypt(tools, &in, &out);
      printf("%s\n", out ? out : "");
      NS_Free(out);
    }
    if (rv != HOST_NS_OK) {
      fprintf(stderr, "%s failed: 0x%08lx\n", op, (unsigned long)rv);
      ++failures;
    }
    free(in.data);
    free(input);
  }
  return failures ? 1 : 0;
}

/* ---- the skewed-stack cases, with this host's strings and objects ---- */

static void* SkewNewString(const char* bytes, uint32_t length) {
  HostCString* string = (HostCString*)malloc(sizeof *string);
  if (string) {
    *string = MakeString(bytes, length);
  }
  return string;
}

static uint32_t SkewBytesOf(void* string, const char** data) {
  *data = ((HostCString*)string)->data;
  return ((HostCString*)string)->length;
}

static void SkewDeleteString(void* string) {
  free(((HostCString*)string)->data);
  free(string);
}

static void SkewFreeBlock(void* block) { NS_Free(block); }

static void SkewCalling(const char* what) { Calling(what, 0); }

static int Skewed(const char* dllPath, int shipped) {
  wchar_t path[MAX_PATH * 2];
  WindowsPath(dllPath, path, sizeof path / sizeof path[0]);
  Calling("LoadLibraryW", 0);
  const HMODULE library = LoadLibraryW(path);
  if (!library) {
    printf("cannot load %s: error %lu\n", dllPath, (unsigned long)GetLastError());
    return 3;
  }
  const FARPROC getModule = GetProcAddress(library, "NSGetModule");
  if (!getModule) {
    printf("no NSGetModule in %s\n", dllPath);
    return 4;
  }
  const int sha = SkewCpuHasShaExtensions();
  printf("%s, on a CPU %s the SHA extensions\n",
         shipped ? "the shipped DLL" : "the testing build, SHA-1 forced portable",
         sha ? "with" : "without");
  const SkewHost host = {&gCompMgr,        &gLocation,    SkewNewString, SkewBytesOf,
                         SkewDeleteString, SkewFreeBlock, SkewCalling};
  const long blocksBefore = StandinLiveBlocks();
  if (RunSkewedCases(&host, (const void*)getModule) != 0) {
    return 1;
  }
  if (StandinLiveBlocks() != blocksBefore) {
    printf("FAIL: %ld NS_Alloc blocks handed out were not freed\n",
           StandinLiveBlocks() - blocksBefore);
    return 1;
  }
  if (shipped && !sha) {
    printf("not exercised: the SHA-extension path of SHA-1 (this CPU lacks the SHA "
           "extensions); every other path passed\n");
    return 77;
  }
  return 0;
}

int main(int argc, char** argv) {
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc < 3) {
    fprintf(stderr, "usage: winhost run DLL ORACLE | expect-no-entry DLL | expect-fault DLL\n");
    return 2;
  }
  AddVectoredExceptionHandler(1, OnFault);
  /* The host's NSPR is in use before any component is loaded, as in a browser (and this
   * import is what loads it). */
  int32_t started = 0;
  if (PR_AtomicIncrement(&started) != 1) {
    printf("the stand-in nspr4.dll does not count\n");
    return 2;
  }
  Loaded loaded = {NULL, NULL, NULL};
  const char* mode = argv[1];
  if (strcmp(mode, "expect-no-entry") == 0) {
    const int status = Load(argv[2], &loaded, 0);
    printf("%s\n", status == 4 ? "ok: the DLL has no NSGetModule for a host to find"
                               : "FAIL: a host finds NSGetModule");
    return status == 4 ? 0 : 1;
  }
  if (strcmp(mode, "expect-fault") == 0) {
    gExpectFault = 1;
    const int status = Load(argv[2], &loaded, 1);
    if (status == 0) {
      HostObject* tools = CreateTools(loaded.factory); /* a second vtable call: fails above */
      (void)tools;
    }
    printf("FAIL: no fault at the first vtable call (load status %d)\n", status);
    return 1;
  }
  if (strcmp(mode, "skewed") == 0) {
    if (argc != 4 || (strcmp(argv[3], "shipped") != 0 && strcmp(argv[3], "portable") != 0)) {
      fprintf(stderr, "usage: winhost skewed DLL shipped|portable\n");
      return 2;
    }
    return Skewed(argv[2], strcmp(argv[3], "shipped") == 0);
  }
  if (strcmp(mode, "apply") == 0) {
    if (argc != 5 || (strcmp(argv[4], "fingerprint") != 0 && strcmp(argv[4], "encrypt") != 0 &&
                      strcmp(argv[4], "decrypt") != 0)) {
      fprintf(stderr, "usage: winhost apply DLL KEY fingerprint|encrypt|decrypt\n");
      return 2;
    }
    const int status = Load(argv[2], &loaded, 1);
    if (status != 0) {
      return status;
    }
    HostObject* tools = CreateTools(loaded.factory);
    if (!tools) {
      printf("CreateInstance(IZolvaneTools) failed\n");
      return 5;
    }
    return Apply(tools, argv[3], argv[4]);
  }
  if (strcmp(mode, "run") != 0 || argc != 4) {
    fprintf(stderr, "usage: winhost run DLL ORACLE\n");
    return 2;
  }
  const int status = Load(argv[2], &loaded, 1);
  if (status != 0) {
    return status;
  }
  const long blocksBefore = StandinLiveBlocks();
  HostObject* tools = CreateTools(loaded.factory);
  if (!tools) {
    printf("CreateInstance(IZolvaneTools) failed\n");
    return 5;
  }
  const int cases = RunOracle(tools, argv[3]);
  if (cases < 0) {
    return 1;
  }
  RunContract(&loaded, tools);
  const ToolsVtbl* tv = (const ToolsVtbl*)tools->vtbl;
  Calling("IZolvaneTools::Release(last)", 1);
  Check(tv->base.Release(tools) == 0, "the last Release gives 0");
  Check(StandinLiveBlocks() == blocksBefore, "every NS_Alloc block handed out was freed");
  const FactoryVtbl* fv = (const FactoryVtbl*)loaded.factory->vtbl;
  Calling("nsIFactory::Release", 1);
  fv->base.Release(loaded.factory);
  printf("%d oracle cases, %d failures\n", cases, gFailures);
  return gFailures ? 1 : 0;
}
