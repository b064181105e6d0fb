// One pass over every method and every kind of bridge object, small enough for valgrind:
// scripts/valgrind.sh runs it and fails on any error or definite leak.
const t = Cc["@zolvane.org/zolvanetools;1"].createInstance(Ci.IZolvaneTools);
const digits = t.fingerprint("valgrind \u00ff\0");
if (!/^[0-9a-f]{40}$/.test(digits)) throw new Error("fingerprint: " + digits);
if (t.setKey("k") !== true) throw new Error("setKey");
const sealed = t.encrypt("text \0\u00e9");
if (t.decrypt(sealed) !== "text \0\u00e9") throw new Error("decrypt");
try { t.decrypt("00"); throw new Error("no failure"); } catch (e) { if (e.name !== "NS_ERROR_FAILURE") throw e; }
if (t.fingerprint("\u0100") !== t.fingerprint("\0")) throw new Error("a wide character's low byte");
try { t.fingerprint(); throw new Error("no exception"); } catch (e) { if (e.name !== "NS_ERROR_XPC_NOT_ENOUGH_ARGS") throw e; }
const plain = Cc["@zolvane.org/zolvanetools;1"].createInstance();
if (!(plain instanceof Ci.IZolvaneTools) || plain.QueryInterface(Ci.IZolvaneTools) !== plain) throw new Error("QI");
if (String(plain) !== "[xpconnect wrapped IZolvaneTools]") throw new Error("String: " + plain);
const service = Components.classesByID[Ci.IZolvaneTools.number].getService(Ci.IZolvaneTools);
service.setKey(Components.ID(Ci.IZolvaneTools.number).number);
for (let i = 0; i < 200; ++i) Cc["@zolvane.org/zolvanetools;1"].createInstance(Ci.IZolvaneTools).fingerprint("x");
gc();
print("every method: ok");
