/* The cases of SkewedCases.h. A case writes everything it observes into an outcome text; the
 * runner compares the texts of the aligned run and of each skewed one. Pointers are written as
 * what they are to the case ("self", "null", an offset), never as addresses, so that runs of a
 * case compare equal. */
#include "SkewedCases.h"

#include <cpuid.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "SkewedCall.h"

/* The interface methods' convention, and the C functions' (NSGetModule). */
#if defined(_WIN32)
#define SKEW_METHOD __stdcall
#else
#define SKEW_METHOD __attribute__((cdecl, regparm(0)))
#endif
#define SKEW_CDECL __attribute__((cdecl))

#define W(pointer) ((uint32_t)(uintptr_t)(pointer))

typedef struct SkewID {
  uint32_t m0;
  uint16_t m1;
  uint16_t m2;
  uint8_t m3[8];
} SkewID;

static const SkewID kISupports = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const SkewID kIFactory = {
    0x00000001, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const SkewID kIModule = {
    0x7392d032, 0x5371, 0x11d3, {0x99, 0x4e, 0x00, 0x80, 0x5f, 0xd2, 0x6f, 0xee}};
static const SkewID kIGenericFactory = {
    0x3bc97f00, 0xccdf, 0x11d2, {0xba, 0xb8, 0xb5, 0x48, 0x65, 0x44, 0x61, 0xfc}};
static const SkewID kIClassInfo = {
    0x986c11d0, 0xf340, 0x11d4, {0x90, 0x75, 0x00, 0x10, 0xa4, 0xe7, 0x3d, 0x9a}};
/* IZolvaneTools, and the component's class ID. */
static const SkewID kTools = {
    0x9a8ac988, 0x0d07, 0x4fb9, {0x87, 0x32, 0x89, 0xd2, 0xc4, 0xa9, 0x74, 0x9e}};
static const SkewID kUnknown = {
    0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

/* The first fields of the component record (nsModuleComponentInfo) on a 32-bit target. */
typedef struct SkewRecord {
  const char* description;
  SkewID cid;
  const char* contractID;
  const void* constructor;
} SkewRecord;

/* ---- calls ---- */

/* -1: the compiler's own call (16-byte aligned); otherwise the thunk's skew. */
static int gSkew = -1;

typedef uint32_t(SKEW_METHOD* Method1)(uint32_t);
typedef uint32_t(SKEW_METHOD* Method2)(uint32_t, uint32_t);
typedef uint32_t(SKEW_METHOD* Method3)(uint32_t, uint32_t, uint32_t);
typedef uint32_t(SKEW_METHOD* Method4)(uint32_t, uint32_t, uint32_t, uint32_t);
typedef uint32_t(SKEW_METHOD* Method5)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef uint32_t(SKEW_CDECL* Function3)(uint32_t, uint32_t, uint32_t);

/* Calls `function` (a method's convention, or else __cdecl) with `count` words at `skew`. */
static uint32_t Invoke(int skew, int method, const void* function, uint32_t count,
                       const uint32_t* a) {
  if (skew >= 0) {
    return SkewedCall(function, a, count, (uint32_t)skew);
  }
  if (!method && count == 3) {
    return ((Function3)function)(a[0], a[1], a[2]);
  }
  switch (count) {
    case 1:
      return ((Method1)function)(a[0]);
    case 2:
      return ((Method2)function)(a[0], a[1]);
    case 3:
      return ((Method3)function)(a[0], a[1], a[2]);
    case 4:
      return ((Method4)function)(a[0], a[1], a[2], a[3]);
    case 5:
      return ((Method5)function)(a[0], a[1], a[2], a[3], a[4]);
    default:
      printf("FAIL: no direct call of %u words\n", (unsigned)count);
      return 0xffffffffu;
  }
}

static uint32_t SlotCall(int skew, void* object, int slot, uint32_t count, va_list words) {
  uint32_t a[6];
  a[0] = W(object);
  for (uint32_t i = 0; i < count && i < 5; ++i) {
    a[1 + i] = va_arg(words, uint32_t);
  }
  const void* const* vtable = *(const void* const* const*)object;
  return Invoke(skew, 1, vtable[slot], count + 1, a);
}

/* Slot `slot` of `object` with `count` more words: the call under test, at the skew of the run. */
static uint32_t Call(void* object, int slot, uint32_t count, ...) {
  va_list words;
  va_start(words, count);
  const uint32_t result = SlotCall(gSkew, object, slot, count, words);
  va_end(words);
  return result;
}

/* The same, as the host's own aligned call: for what a case needs around the calls it tests. */
static uint32_t Host(void* object, int slot, uint32_t count, ...) {
  va_list words;
  va_start(words, count);
  const uint32_t result = SlotCall(-1, object, slot, count, words);
  va_end(words);
  return result;
}

/* ---- outcomes ---- */

typedef struct Outcome {
  char text[4096];
  size_t used;
} Outcome;

static void Note(Outcome* o, const char* format, ...) {
  if (o->used + 1 >= sizeof o->text) {
    return;
  }
  va_list values;
  va_start(values, format);
  const int written = vsnprintf(o->text + o->used, sizeof o->text - o->used, format, values);
  va_end(values);
  if (written > 0) {
    o->used += (size_t)written;
    if (o->used >= sizeof o->text) {
      o->used = sizeof o->text - 1;
    }
  }
}

static void NoteBytes(Outcome* o, const void* data, uint32_t length) {
  const unsigned char* bytes = (const unsigned char*)data;
  Note(o, "[");
  for (uint32_t i = 0; i < length; ++i) {
    Note(o, "%02x", (unsigned)bytes[i]);
  }
  Note(o, "]");
}

static void NotePointer(Outcome* o, const void* pointer, const void* self) {
  if (!pointer) {
    Note(o, " null");
  } else if (pointer == self) {
    Note(o, " self");
  } else {
    Note(o, " self%+ld", (long)((const char*)pointer - (const char*)self));
  }
}

/* ---- the cases ---- */

typedef struct Context {
  const SkewHost* host;
  const void* getModule;
  void* module;
  void* factory;
} Context;

static void NoteQuery(Outcome* o, void* object, const SkewID* iid, const char* name) {
  void* result = &result;
  const uint32_t rv = Call(object, 0, 2, W(iid), W(&result));
  Note(o, " QueryInterface(%s) %08x", name, (unsigned)rv);
  NotePointer(o, result, object);
  if (result && result != &result) {
    Note(o, " release %u", (unsigned)Host(result, 2, 0));
  }
}

static void NoteCounts(Outcome* o, void* object) {
  const uint32_t up = Call(object, 1, 0);
  const uint32_t down = Call(object, 2, 0);
  Note(o, " AddRef %u Release %u", (unsigned)up, (unsigned)down);
}

static void CaseGetModule(Context* c, Outcome* o) {
  void* module = NULL;
  const uint32_t made[3] = {W(c->host->compMgr), W(c->host->location), W(&module)};
  Note(o, "NSGetModule %08x", (unsigned)Invoke(gSkew, 0, c->getModule, 3, made));
  Note(o, module ? " module" : " null");
  if (module) {
    Note(o, " release %u", (unsigned)Host(module, 2, 0));
  }
  const uint32_t nowhere[3] = {W(c->host->compMgr), W(c->host->location), 0};
  Note(o, " into null %08x", (unsigned)Invoke(gSkew, 0, c->getModule, 3, nowhere));
}

static void CaseModuleIdentity(Context* c, Outcome* o) {
  NoteQuery(o, c->module, &kIModule, "nsIModule");
  NoteQuery(o, c->module, &kISupports, "nsISupports");
  NoteQuery(o, c->module, &kUnknown, "unknown");
  NoteCounts(o, c->module);
}

static void CaseModuleClassObject(Context* c, Outcome* o) {
  void* factory = NULL;
  uint32_t rv = Call(c->module, 3, 4, W(c->host->compMgr), W(&kTools), W(&kIFactory), W(&factory));
  Note(o, "GetClassObject %08x", (unsigned)rv);
  Note(o, factory ? " factory" : " null");
  if (factory) {
    Note(o, " release %u", (unsigned)Host(factory, 2, 0));
  }
  void* none = &none;
  rv = Call(c->module, 3, 4, W(c->host->compMgr), W(&kUnknown), W(&kIFactory), W(&none));
  Note(o, " unknown class %08x%s", (unsigned)rv, none ? " set" : " null");
  rv = Call(c->module, 3, 4, W(c->host->compMgr), W(&kTools), W(&kIFactory), 0);
  Note(o, " into null %08x", (unsigned)rv);
}

static void CaseModuleRegistration(Context* c, Outcome* o) {
  const char* loader = "zolvane-skewed-stack";
  uint32_t rv = Call(c->module, 4, 4, W(c->host->compMgr), W(c->host->location), W(loader),
                     W("application/x-mozilla-native"));
  Note(o, "RegisterSelf %08x", (unsigned)rv);
  rv = Call(c->module, 5, 3, W(c->host->compMgr), W(c->host->location), W(loader));
  Note(o, " UnregisterSelf %08x", (unsigned)rv);
}

static void CaseModuleCanUnload(Context* c, Outcome* o) {
  int32_t canUnload = -1;
  uint32_t rv = Call(c->module, 6, 2, W(c->host->compMgr), W(&canUnload));
  Note(o, "CanUnload %08x %d", (unsigned)rv, (int)canUnload);
  rv = Call(c->module, 6, 2, W(c->host->compMgr), 0);
  Note(o, " into null %08x", (unsigned)rv);
}

static void CaseFactoryIdentity(Context* c, Outcome* o) {
  NoteQuery(o, c->factory, &kIFactory, "nsIFactory");
  NoteQuery(o, c->factory, &kIGenericFactory, "nsIGenericFactory");
  NoteQuery(o, c->factory, &kIClassInfo, "nsIClassInfo");
  NoteQuery(o, c->factory, &kISupports, "nsISupports");
  NoteQuery(o, c->factory, &kUnknown, "unknown");
  NoteCounts(o, c->factory);
}

static void CaseFactoryCreate(Context* c, Outcome* o) {
  void* tools = NULL;
  uint32_t rv = Call(c->factory, 3, 3, 0, W(&kTools), W(&tools));
  Note(o, "CreateInstance %08x%s", (unsigned)rv, tools ? " object" : " null");
  if (tools) {
    Note(o, " release %u", (unsigned)Host(tools, 2, 0));
  }
  void* none = &none;
  rv = Call(c->factory, 3, 3, W(c->host->compMgr), W(&kTools), W(&none));
  Note(o, " aggregated %08x%s", (unsigned)rv, none ? " set" : " null");
  none = &none;
  rv = Call(c->factory, 3, 3, 0, W(&kUnknown), W(&none));
  Note(o, " unknown interface %08x%s", (unsigned)rv, none ? " set" : " null");
  Note(o, " LockFactory %08x %08x", (unsigned)Call(c->factory, 4, 1, 1),
       (unsigned)Call(c->factory, 4, 1, 0));
}

static void CaseFactoryRecord(Context* c, Outcome* o) {
  const SkewRecord* record = NULL;
  uint32_t rv = Call(c->factory, 6, 1, W(&record));
  Note(o, "GetComponentInfo %08x", (unsigned)rv);
  if (record) {
    Note(o, " \"%s\" \"%s\" ", record->description ? record->description : "(null)",
         record->contractID ? record->contractID : "(null)");
    NoteBytes(o, &record->cid, sizeof record->cid);
    /* The same record again: the factory is left as it was. */
    Note(o, " SetComponentInfo %08x", (unsigned)Call(c->factory, 5, 1, W(record)));
  }
  rv = Call(c->factory, 6, 1, 0);
  Note(o, " into null %08x", (unsigned)rv);
}

static void NoteText(Outcome* o, const SkewHost* host, const char* name, uint32_t rv, char* text) {
  Note(o, " %s %08x %s", name, (unsigned)rv, text ? text : "(null)");
  host->freeBlock(text);
}

static void CaseClassInfo(Context* c, Outcome* o) {
  void* info = NULL;
  Host(c->factory, 0, 2, W(&kIClassInfo), W(&info));
  if (!info) {
    Note(o, "no nsIClassInfo");
    return;
  }
  uint32_t count = 99;
  void** array = (void**)&array;
  uint32_t rv = Call(info, 3, 2, W(&count), W(&array));
  Note(o, "GetInterfaces %08x %u%s", (unsigned)rv, (unsigned)count, array ? " array" : " null");
  void* helper = &helper;
  rv = Call(info, 4, 2, 1, W(&helper));
  Note(o, " GetHelperForLanguage %08x%s", (unsigned)rv, helper ? " set" : " null");
  char* text = NULL;
  rv = Call(info, 5, 1, W(&text));
  NoteText(o, c->host, "GetContractID", rv, text);
  text = NULL;
  rv = Call(info, 6, 1, W(&text));
  NoteText(o, c->host, "GetClassDescription", rv, text);
  SkewID* id = NULL;
  rv = Call(info, 7, 1, W(&id));
  Note(o, " GetClassID %08x ", (unsigned)rv);
  if (id) {
    NoteBytes(o, id, sizeof *id);
    c->host->freeBlock(id);
  }
  uint32_t language = 99;
  rv = Call(info, 8, 1, W(&language));
  Note(o, " GetImplementationLanguage %08x %u", (unsigned)rv, (unsigned)language);
  uint32_t flags = 99;
  rv = Call(info, 9, 1, W(&flags));
  Note(o, " GetFlags %08x %u", (unsigned)rv, (unsigned)flags);
  SkewID inPlace;
  memset(&inPlace, 0, sizeof inPlace);
  rv = Call(info, 10, 1, W(&inPlace));
  Note(o, " GetClassIDNoAlloc %08x ", (unsigned)rv);
  NoteBytes(o, &inPlace, sizeof inPlace);
  Note(o, " into null %08x", (unsigned)Call(info, 5, 1, 0));
  Host(info, 2, 0);
}

static void CaseConstructor(Context* c, Outcome* o) {
  const SkewRecord* record = NULL;
  Host(c->factory, 6, 1, W(&record));
  if (!record || !record->constructor) {
    Note(o, "no constructor in the record");
    return;
  }
  void* tools = NULL;
  const uint32_t made[3] = {0, W(&kTools), W(&tools)};
  Note(o, "constructor %08x%s", (unsigned)Invoke(gSkew, 1, record->constructor, 3, made),
       tools ? " object" : " null");
  if (tools) {
    Note(o, " release %u", (unsigned)Host(tools, 2, 0));
  }
  void* none = &none;
  const uint32_t aggregated[3] = {W(c->host->compMgr), W(&kTools), W(&none)};
  Note(o, " aggregated %08x", (unsigned)Invoke(gSkew, 1, record->constructor, 3, aggregated));
  none = &none;
  const uint32_t unknown[3] = {0, W(&kUnknown), W(&none)};
  Note(o, " unknown interface %08x%s", (unsigned)Invoke(gSkew, 1, record->constructor, 3, unknown),
       none ? " set" : " null");
  const uint32_t nowhere[3] = {0, W(&kTools), 0};
  Note(o, " into null %08x", (unsigned)Invoke(gSkew, 1, record->constructor, 3, nowhere));
}

/* A new IZolvaneTools object, made by the host's own call. */
static void* NewTools(Context* c) {
  void* tools = NULL;
  Host(c->factory, 3, 3, 0, W(&kTools), W(&tools));
  return tools;
}

/* The last Release, under test too: the object's destruction runs on the skewed stack. */
static void EndTools(Outcome* o, void* tools) {
  Note(o, " last Release %u", (unsigned)Call(tools, 2, 0));
}

static void CaseToolsIdentity(Context* c, Outcome* o) {
  void* tools = NewTools(c);
  if (!tools) {
    Note(o, "no object");
    return;
  }
  NoteQuery(o, tools, &kTools, "IZolvaneTools");
  NoteQuery(o, tools, &kISupports, "nsISupports");
  NoteQuery(o, tools, &kUnknown, "unknown");
  NoteCounts(o, tools);
  EndTools(o, tools);
}

static void NoteTextCall(Context* c, Outcome* o, void* tools, int slot, const char* name,
                         const char* bytes, uint32_t length) {
  void* text = c->host->newString(bytes, length);
  char* result = NULL;
  const uint32_t rv = Call(tools, slot, 2, W(text), W(&result));
  NoteText(o, c->host, name, rv, result);
  c->host->deleteString(text);
}

static void NoteSetKey(Context* c, Outcome* o, void* tools, const char* bytes, uint32_t length) {
  void* key = c->host->newString(bytes, length);
  int32_t loaded = -1;
  const uint32_t rv = Call(tools, 4, 2, W(key), W(&loaded));
  Note(o, " SetKey %08x %d", (unsigned)rv, (int)loaded);
  c->host->deleteString(key);
}

static void NoteDecrypt(Context* c, Outcome* o, void* tools, const char* hex) {
  void* opened = c->host->newString("previous", 8);
  const uint32_t rv = Call(tools, 6, 2, W(hex), W(opened));
  const char* data = NULL;
  const uint32_t length = c->host->bytesOf(opened, &data);
  Note(o, " Decrypt %08x ", (unsigned)rv);
  NoteBytes(o, data, length);
  c->host->deleteString(opened);
}

static void CaseFingerprint(Context* c, Outcome* o) {
  void* tools = NewTools(c);
  if (!tools) {
    Note(o, "no object");
    return;
  }
  static char longText[1000];
  for (uint32_t i = 0; i < sizeof longText; ++i) {
    longText[i] = (char)(i * 7u); /* NULs and high bytes included */
  }
  NoteTextCall(c, o, tools, 3, "Fingerprint", "hello", 5);
  NoteTextCall(c, o, tools, 3, "Fingerprint", "", 0);
  NoteTextCall(c, o, tools, 3, "Fingerprint", longText, (uint32_t)sizeof longText);
  void* hello = c->host->newString("hello", 5);
  char* preset = (char*)"not null";
  Note(o, " into a set result %08x", (unsigned)Call(tools, 3, 2, W(hello), W(&preset)));
  c->host->deleteString(hello);
  EndTools(o, tools);
}

static void CaseKeyed(Context* c, Outcome* o) {
  void* tools = NewTools(c);
  if (!tools) {
    Note(o, "no object");
    return;
  }
  NoteSetKey(c, o, tools, "a key", 5);
  void* text = c->host->newString("a text\0with a NUL", 17);
  char* sealed = NULL;
  const uint32_t rv = Call(tools, 5, 2, W(text), W(&sealed));
  Note(o, " Encrypt %08x %s", (unsigned)rv, sealed ? sealed : "(null)");
  c->host->deleteString(text);
  if (sealed) {
    NoteDecrypt(c, o, tools, sealed);
    c->host->freeBlock(sealed);
  }
  NoteDecrypt(c, o, tools, "00112233");
  NoteDecrypt(c, o, tools, "0011223344556677");
  Note(o, " Decrypt(null) %08x", (unsigned)Call(tools, 6, 2, 0, 0));
  NoteSetKey(c, o, tools, "", 0);
  EndTools(o, tools);
}

static void CaseSealedKey(Context* c, Outcome* o) {
  void* tools = NewTools(c);
  if (!tools) {
    Note(o, "no object");
    return;
  }
  void* realKey = c->host->newString("the real key", 12);
  char* sealed = NULL;
  Note(o, "Encrypt %08x", (unsigned)Call(tools, 5, 2, W(realKey), W(&sealed)));
  c->host->deleteString(realKey);
  if (sealed) {
    char key[256];
    snprintf(key, sizeof key, "crypt:%s", sealed);
    c->host->freeBlock(sealed);
    NoteSetKey(c, o, tools, key, (uint32_t)strlen(key));
    NoteTextCall(c, o, tools, 5, "Encrypt", "x", 1);
    NoteSetKey(c, o, tools, "crypt:0011", 10);
  }
  EndTools(o, tools);
}

typedef struct Case {
  const char* name;
  void (*run)(Context* c, Outcome* o);
} Case;

static const Case kCases[] = {
    {"NSGetModule", CaseGetModule},
    {"nsIModule: nsISupports", CaseModuleIdentity},
    {"nsIModule::GetClassObject", CaseModuleClassObject},
    {"nsIModule::RegisterSelf, UnregisterSelf", CaseModuleRegistration},
    {"nsIModule::CanUnload", CaseModuleCanUnload},
    {"nsIFactory: nsISupports", CaseFactoryIdentity},
    {"nsIFactory::CreateInstance, LockFactory", CaseFactoryCreate},
    {"nsIGenericFactory::GetComponentInfo, SetComponentInfo", CaseFactoryRecord},
    {"nsIClassInfo of the factory", CaseClassInfo},
    {"the record's constructor", CaseConstructor},
    {"IZolvaneTools: nsISupports", CaseToolsIdentity},
    {"IZolvaneTools::Fingerprint", CaseFingerprint},
    {"IZolvaneTools::SetKey, Encrypt, Decrypt", CaseKeyed},
    {"IZolvaneTools::SetKey of a sealed key", CaseSealedKey},
};

static const int kSkews[] = {0, 4, 8, 12};

static void Naming(const SkewHost* host, const char* name, int skew) {
  static char what[160];
  if (skew < 0) {
    snprintf(what, sizeof what, "%s, aligned", name);
  } else {
    snprintf(what, sizeof what, "%s at skew %d", name, skew);
  }
  host->calling(what);
}

int SkewCpuHasShaExtensions(void) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) {
    return 0;
  }
  if (__get_cpuid_max(0, NULL) < 7) {
    return 0;
  }
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 29)) != 0;
}

int RunSkewedCases(const SkewHost* host, const void* getModule) {
  int failures = 0;
  for (size_t s = 0; s < sizeof kSkews / sizeof kSkews[0]; ++s) {
    const uint32_t entry =
        SkewedCall((const void*)SkewedStackAtEntry, NULL, 0, (uint32_t)kSkews[s]);
    if ((entry + 4u + (uint32_t)kSkews[s]) % 16u != 0) {
      printf(
          "FAIL: asked for a stack %d bytes short of 16-byte alignment, the thunk called "
          "with it %u bytes short\n",
          kSkews[s], (unsigned)((16u - (entry + 4u) % 16u) % 16u));
      ++failures;
    }
  }
  if (failures) {
    return failures;
  }

  Context context = {host, getModule, NULL, NULL};
  const uint32_t made[3] = {W(host->compMgr), W(host->location), W(&context.module)};
  host->calling("NSGetModule (the host's own call)");
  if (Invoke(-1, 0, getModule, 3, made) != 0 || !context.module) {
    printf("FAIL: NSGetModule gave no module\n");
    return 1;
  }
  host->calling("nsIModule::GetClassObject (the host's own call)");
  Host(context.module, 3, 4, W(host->compMgr), W(&kTools), W(&kIFactory), W(&context.factory));
  if (!context.factory) {
    printf("FAIL: the module gave no factory\n");
    Host(context.module, 2, 0);
    return 1;
  }

  const size_t cases = sizeof kCases / sizeof kCases[0];
  for (size_t i = 0; i < cases; ++i) {
    static Outcome aligned;
    static Outcome skewed;
    memset(&aligned, 0, sizeof aligned);
    gSkew = -1;
    Naming(host, kCases[i].name, -1);
    kCases[i].run(&context, &aligned);
    for (size_t s = 0; s < sizeof kSkews / sizeof kSkews[0]; ++s) {
      memset(&skewed, 0, sizeof skewed);
      gSkew = kSkews[s];
      Naming(host, kCases[i].name, kSkews[s]);
      kCases[i].run(&context, &skewed);
      if (strcmp(aligned.text, skewed.text) != 0) {
        printf("FAIL: %s at skew %d\n  aligned: %s\n  skewed:  %s\n", kCases[i].name, kSkews[s],
               aligned.text, skewed.text);
        ++failures;
      }
    }
    gSkew = -1;
  }
  host->calling("the host's own Release of the factory and the module");
  Host(context.factory, 2, 0);
  Host(context.module, 2, 0);
  printf("%u cases, each aligned and at skews 0, 4, 8 and 12: %d failures\n", (unsigned)cases,
         failures);
  return failures;
}
