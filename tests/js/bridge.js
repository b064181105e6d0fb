// The Components object and the bridge's conventions: identity, interfaces, results,
// failures as exceptions and bad arguments as TypeErrors, and where it follows the host's
// bridge: low bytes of wide characters, too few arguments, a wrapper's string form.
const kContract = "@zolvane.org/zolvanetools;1";
const kIID = "{9a8ac988-0d07-4fb9-8732-89d2c4a9749e}";

// The shorthands, the class lists and the interface IDs.
{
  assertTrue(Cc === Components.classes && Ci === Components.interfaces &&
             Cr === Components.results, "Cc, Ci, Cr are the Components lists");
  assertEq(Cc["@no.such/contract;1"], undefined, "an unknown contract");
  assertEq(Components.classesByID["{00000000-1111-2222-3333-444444444444}"], undefined,
           "an unknown class ID");
  assertEq(Components.classesByID[kIID], Cc[kContract], "one class object from both lists");
  assertEq(Cc[kContract].number, kIID, "the class object's number");
  assertEq(Ci.IZolvaneTools.name, "IZolvaneTools", "interface name");
  assertEq(Ci.IZolvaneTools.number, kIID, "interface number");
  assertEq(Ci.nsISupports.number, "{00000000-0000-0000-c000-000000000046}", "nsISupports number");
  assertEq(Ci.nsIFile, undefined, "an interface without a description");
  assertTrue(Components.ID(kIID.toUpperCase()).equals(Ci.IZolvaneTools), "Components.ID equals");
  assertEq(Components.ID(kIID).number, kIID, "Components.ID number");
  assertThrows(() => Components.ID("{9a8ac988-0d07}"), (e) => assertTrue(e instanceof TypeError, String(e)),
               "Components.ID of a malformed text");
}

// Result codes: names and numbers, aliases included.
{
  const table = [
    ["NS_OK", 0], ["NS_ERROR_FAILURE", 0x80004005], ["NS_NOINTERFACE", 0x80004002],
    ["NS_ERROR_NO_INTERFACE", 0x80004002], ["NS_ERROR_INVALID_ARG", 0x80070057],
    ["NS_ERROR_INVALID_POINTER", 0x80004003], ["NS_ERROR_OUT_OF_MEMORY", 0x8007000e],
    ["NS_ERROR_NOT_IMPLEMENTED", 0x80004001], ["NS_ERROR_FACTORY_NOT_REGISTERED", 0x80040154],
    ["NS_ERROR_NO_AGGREGATION", 0x80040110], ["NS_ERROR_FILE_NOT_FOUND", 0x80520012],
    ["NS_ERROR_XPC_NOT_ENOUGH_ARGS", 0x80570001],
  ];
  for (const [name, code] of table) {
    assertEq(Cr[name], code, "Components.results." + name);
  }
}

// createInstance() gives nsISupports; QueryInterface answers the same object, which then
// has the interface's methods; instanceof asks the object.
{
  const plain = Cc[kContract].createInstance();
  assertEq(plain.fingerprint, undefined, "no methods before QueryInterface");
  assertTrue(plain instanceof Ci.nsISupports, "instanceof nsISupports");
  const same = plain.QueryInterface(Ci.IZolvaneTools);
  assertEq(same, plain, "QueryInterface answers the same wrapper");
  assertEq(typeof plain.fingerprint, "function", "methods after QueryInterface");
  assertEq(plain.QueryInterface(Ci.nsISupports), plain, "QueryInterface(nsISupports)");

  const asked = Cc[kContract].createInstance();
  assertTrue(asked instanceof Ci.IZolvaneTools, "instanceof asks the object");
  assertEq(typeof asked.setKey, "function", "instanceof leaves the interface's methods");
  assertTrue(!({} instanceof Ci.IZolvaneTools), "a plain object is no IZolvaneTools");

  const missing = Components.ID("{00000001-0000-0000-c000-000000000046}");
  assertThrows(() => plain.QueryInterface(missing), (e) => {
    assertEq(e.result, Cr.NS_NOINTERFACE, "QueryInterface miss: result");
    assertEq(e.name, "NS_NOINTERFACE", "QueryInterface miss: name");
  }, "QueryInterface for an interface the object lacks");
  assertThrows(() => Cc[kContract].createInstance(missing),
               (e) => assertEq(e.name, "NS_NOINTERFACE", "createInstance miss: name"),
               "createInstance for an interface the object lacks");
  // Only an ID object names an interface: a misspelt Ci.X (undefined) is no nsISupports.
  for (const [what, notAnId] of [["a string", "IZolvaneTools"], ["undefined", Ci.IZolvaneTool],
                                 ["null", null], ["a plain object", {number: kIID}]]) {
    assertThrows(() => plain.QueryInterface(notAnId),
                 (e) => assertTrue(e instanceof TypeError, what + ": " + e), "QueryInterface of " + what);
  }

  // A Components.ID names the interface as well as Ci.X does: the wrapper gains its methods.
  const byId = Cc[kContract].createInstance();
  assertEq(byId.QueryInterface(Components.ID(kIID)), byId, "QueryInterface(Components.ID)");
  assertEq(typeof byId.decrypt, "function", "methods after QueryInterface(Components.ID)");

  // A query that fails changes nothing: a wrapper that cannot take the interface's methods
  // (made non-extensible) is not half-changed.
  const frozen = Cc[kContract].createInstance();
  Object.preventExtensions(frozen);
  assertThrows(() => frozen.QueryInterface(Ci.IZolvaneTools), () => {}, "QueryInterface on a sealed wrapper");
  assertEq(frozen.fingerprint, undefined, "no methods after the failed query");
  assertThrows(() => frozen instanceof Ci.IZolvaneTools, () => {}, "instanceof cannot add them either");
  assertEq(frozen.fingerprint, undefined, "still no methods");
}

// Keys with a NUL inside name nothing, whatever comes before the NUL; a message quotes at
// most 200 characters of what it was given.
{
  assertEq(Cc[kContract + "\0junk"], undefined, "a contract ID with a NUL");
  assertEq(Components.classesByID[kIID + "\0"], undefined, "a class ID with a NUL");
  assertThrows(() => Components.ID(kIID + "\0"), (e) => assertTrue(e instanceof TypeError, String(e)),
               "Components.ID of an ID and a NUL");
  const huge = "{" + "9".repeat(1 << 20);
  assertThrows(() => Components.ID(huge), (e) => {
    assertTrue(e.message.length < 400, "the message quotes a part: " + e.message.length);
    assertTrue(e.message.includes("{" + "9".repeat(199) + "'"), "the first 200 characters");
  }, "Components.ID of a 1 MiB text");
}

// getService: one object for the shell's lifetime, the same wrapper every time, distinct
// from created instances.
{
  const s1 = Cc[kContract].getService(Ci.IZolvaneTools);
  s1.expando = 42;
  gc();
  const s2 = Components.classesByID[kIID].getService();
  assertEq(s2, s1, "getService answers the same wrapper");
  assertEq(s2.expando, 42, "the wrapper survived a collection");
  s1.setKey("service key");
  const sealed = s1.encrypt("x");
  assertEq(Cc[kContract].getService(Ci.IZolvaneTools).decrypt(sealed), "x", "the same native object");
  assertTrue(Cc[kContract].createInstance(Ci.IZolvaneTools) !== s1, "createInstance makes a new object");
}

// A failure result is an exception with result, name and a message naming the method.
{
  const t = newTools();
  const e = assertThrows(() => t.decrypt("00"), () => {}, "decrypt of one byte (not a block)");
  assertEq(e.result, Cr.NS_ERROR_FAILURE, "failure: result");
  assertEq(e.name, "NS_ERROR_FAILURE", "failure: name");
  assertTrue(e.message.includes("IZolvaneTools.decrypt"), "failure message names the method: " + e.message);
  assertThrows(() => t.decrypt(null), (x) => assertEq(x.name, "NS_ERROR_FAILURE", "decrypt(null)"),
               "a null string is a null pointer, which the component refuses");
}

// TypeErrors: never a truncated string, never a crash.
{
  const t = newTools();
  const other = {};
  const cases = [
    ["a NUL in a string", () => t.decrypt("ab\0cd"), ["decrypt", "argument 1", "index 2"]],
    ["a NUL last in a string", () => t.decrypt("00\0"), ["decrypt", "argument 1", "index 2"]],
    ["a Symbol", () => t.fingerprint(Symbol("s")), ["fingerprint", "argument 1 (aText)"]],
    ["a Symbol for a string", () => t.decrypt(Symbol()), ["decrypt", "argument 1 (aHex)"]],
    ["an object without toString", () => t.encrypt(Object.create(null)), ["encrypt", "argument 1"]],
    ["a Symbol for Components.ID", () => Components.ID(Symbol()), ["Components.ID", "argument 1"]],
    ["a unit whose low byte is a NUL in a string", () => t.decrypt("0\u0100"), ["decrypt", "index 1"]],
    ["another this", () => t.fingerprint.call(other, "x"), ["fingerprint", "IZolvaneTools"]],
    ["no this", () => (0, t.encrypt)("x"), ["encrypt"]],
    ["a prototype as this", () => Object.getPrototypeOf(t).setKey("x"), ["setKey"]],
    ["an nsISupports-only wrapper", () => t.fingerprint.call(Cc[kContract].createInstance(), "x"),
     ["fingerprint"]],
    ["QueryInterface on a plain object", () => t.QueryInterface.call(other, Ci.nsISupports),
     ["QueryInterface"]],
  ];
  assertTypeErrorsNaming(cases);
  // Nothing was half-done: the object still works.
  assertEq(t.setKey("still fine"), true, "the object after the TypeErrors");
}

// A character above U+00FF in a text argument is passed as its low byte, as the host's bridge
// does, for every kind of text parameter: the oracle's seals with each unit widened by a
// multiple of 0x100 (a surrogate's low byte included) seal and open as the bytes themselves.
{
  const widen = (text, by) => Array.from(text, (c) => String.fromCharCode(c.charCodeAt(0) + by)).join("");
  for (const by of [0x100, 0x2600, 0xd800]) {
    const t = newTools();
    for (const [key, text, hex] of ORACLE.seals.filter(([k, x]) => k.length > 0 && x.length > 0)) {
      const what = "key " + show(key) + ", text " + show(text).slice(0, 30) + ", +" + by.toString(16);
      assertEq(t.setKey(widen(key, by)), true, "setKey of the widened key, " + what);
      assertEq(t.encrypt(widen(text, by)), hex, "encrypt of the widened text, " + what);
      assertEq(t.decrypt(widen(hex, by)), text, "decrypt (a string parameter) of widened hex, " + what);
    }
    for (const [text, digits] of ORACLE.fingerprints.slice(0, 5)) {
      assertEq(t.fingerprint(widen(text, by)), digits, "fingerprint of " + show(text).slice(0, 30) + ", +" + by.toString(16));
    }
  }
  assertEq(newTools().fingerprint("\u2603"), newTools().fingerprint("\x03"), "a snowman is its low byte");
}

// Too few arguments: the host's exception, with the code Components.results names and a
// message naming the method; the object is left as it was.
{
  const t = newTools();
  const calls = [["IZolvaneTools.fingerprint", () => t.fingerprint()],
                 ["IZolvaneTools.setKey", () => t.setKey()],
                 ["IZolvaneTools.encrypt", () => t.encrypt()],
                 ["IZolvaneTools.decrypt", () => t.decrypt()],
                 ["nsISupports.QueryInterface", () => t.QueryInterface()],
                 ["Components.ID", () => Components.ID()]];
  for (const [where, call] of calls) {
    assertThrows(call, (e) => {
      assertEq(e.result, 0x80570001, where + "(): result");
      assertEq(e.result, Cr.NS_ERROR_XPC_NOT_ENOUGH_ARGS, where + "(): result is Cr's");
      assertEq(e.name, "NS_ERROR_XPC_NOT_ENOUGH_ARGS", where + "(): name");
      assertTrue(e.message.includes("[" + where + "]"), where + "(): the message names it: " + e.message);
    }, where + " with too few arguments");
  }
  assertEq(t.setKey("still fine"), true, "the object after too few arguments");
}

// A wrapper's string form names the interfaces it has been asked for.
{
  const plain = Cc[kContract].createInstance();
  assertEq(String(plain), "[xpconnect wrapped nsISupports]", "String of an nsISupports wrapper");
  plain.QueryInterface(Ci.IZolvaneTools);
  assertEq(String(plain), "[xpconnect wrapped IZolvaneTools]", "String after QueryInterface");
  assertEq("" + plain, "[xpconnect wrapped IZolvaneTools]", "concatenation");
  assertEq(`${newTools()}`, "[xpconnect wrapped IZolvaneTools]", "a template of a created instance");
  assertEq(newTools().toString(), "[xpconnect wrapped IZolvaneTools]", "toString()");
  const asked = Cc[kContract].createInstance();
  assertTrue(asked instanceof Ci.IZolvaneTools, "instanceof adds the interface");
  assertEq(String(asked), "[xpconnect wrapped IZolvaneTools]", "String after instanceof");
  assertEq(String(Cc[kContract].getService(Ci.IZolvaneTools)), "[xpconnect wrapped IZolvaneTools]",
           "String of the service");
  assertEq(Object.keys(newTools()).length, 0, "toString is no own property of a wrapper");
}

// An interface the shell has no description of: Ci has no entry for it, so a script can name
// it only by Components.ID, and the object answers for itself (nsIClassInfo: it has none).
{
  assertEq(Ci.nsIClassInfo, undefined, "no nsIClassInfo in Components.interfaces");
  const t = newTools();
  assertThrows(() => t.QueryInterface(Ci.nsIClassInfo), (e) => assertTrue(e instanceof TypeError, String(e)),
               "QueryInterface(Ci.nsIClassInfo) is QueryInterface(undefined)");
  assertThrows(() => t.QueryInterface(Components.ID("{986c11d0-f340-11d4-9075-0010a4e73d9a}")),
               (e) => assertEq(e.name, "NS_NOINTERFACE", "nsIClassInfo by its ID"),
               "QueryInterface for nsIClassInfo by its ID");
}
print("bridge: ok");
