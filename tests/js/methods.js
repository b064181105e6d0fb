// Every method of IZolvaneTools against the oracle's values (OraclePrelude.cpp), and the
// byte conversions of the bridge: each code unit is one byte, both ways.

// fingerprint: the digests of texts around the digest's padding boundaries, NULs and all
// 256 byte values.
{
  const t = newTools();
  for (const [text, digits] of ORACLE.fingerprints) {
    assertEq(t.fingerprint(text), digits, "fingerprint of " + show(text).slice(0, 40));
  }
  // A string the engine stores with 16-bit units but whose units are all bytes converts the same.
  const wide = ("\u0100" + allBytes()).slice(1);
  const [allText, allDigits] = ORACLE.fingerprints.find(([text]) => text.length === 256);
  assertEq(wide, allText, "the wide copy holds the same units");
  assertEq(t.fingerprint(wide), allDigits, "fingerprint of a 16-bit string of bytes");
  // null and undefined are the empty text; other values go through String().
  const [, emptyDigits] = ORACLE.fingerprints[0];
  assertEq(t.fingerprint(null), emptyDigits, "fingerprint(null)");
  assertEq(t.fingerprint(undefined), emptyDigits, "fingerprint(undefined)");
  const [, helloDigits] = ORACLE.fingerprints[1];
  assertEq(t.fingerprint({ toString: () => "hello" }), helloDigits, "fingerprint of an object");
}

// setKey, encrypt, decrypt: each key (plain, long, with a NUL, high bytes) on a new object.
for (const [key, text, hex] of ORACLE.seals) {
  const t = newTools();
  const what = "key " + show(key) + ", text " + show(text).slice(0, 30);
  assertEq(t.setKey(key), key.length > 0, "setKey result, " + what);
  assertEq(t.encrypt(text), hex, "encrypt, " + what);
  assertEq(t.decrypt(hex), text, "decrypt, " + what);
}

// A sealed key opens under the key loaded before (here: none, the suffix alone).
{
  const t = newTools();
  assertEq(t.setKey(ORACLE.sealedKey), true, "setKey of a sealed key");
  const [text, hex] = ORACLE.underInnerKey;
  assertEq(t.encrypt(text), hex, "encrypt under the opened key");
}

// What a key that loads nothing leaves: setKey("") and a crypt: key that does not open load
// the empty key (not the one before) and answer false; a sealed part of hex that is not
// whole blocks is a failure that keeps the key before.
{
  const [, , underNoKey] = ORACLE.seals.find(([k, x]) => k === "" && x === "abc");
  const [, , underK] = ORACLE.seals.find(([k, x]) => k === "k" && x === "abc");
  for (const [what, key] of [["the empty key", ""], ["a sealed key that does not open", "crypt:" + "00".repeat(8)],
                             ["a sealed part that is no hex", "crypt:zz"], ["crypt: alone", "crypt:"]]) {
    const t = newTools();
    assertEq(t.setKey("k"), true, what + ": a key first");
    assertEq(t.setKey(key), false, what + ": setKey answers false");
    assertEq(t.encrypt("abc"), underNoKey, what + ": the empty key is loaded");
  }
  const t = newTools();
  t.setKey("k");
  assertThrows(() => t.setKey("crypt:00"), (e) => assertEq(e.name, "NS_ERROR_FAILURE", "one byte of sealed key"),
               "a sealed part of one byte");
  assertEq(t.encrypt("abc"), underK, "the key before stays after the failure");
}

// Byte round trips: every single byte value, and all 256 in one text, come back exactly
// (a NUL or a byte >= 0x80 in an ACString result is one code unit).
{
  const t = newTools();
  t.setKey("round trip");
  for (let i = 0; i < 256; ++i) {
    const one = String.fromCharCode(i);
    assertEq(t.decrypt(t.encrypt(one)), one, "round trip of byte " + i);
  }
  const all = allBytes();
  const back = t.decrypt(t.encrypt(all));
  assertEq(back.length, 256, "length of the 256-byte round trip");
  for (let i = 0; i < 256; ++i) {
    assertEq(back.charCodeAt(i), i, "code unit " + i + " of the 256-byte round trip");
  }
  // A text that does not open is the empty text, not an error.
  assertEq(t.decrypt("00".repeat(24)), "", "decrypt of a text sealed under no key");
  assertEq(t.decrypt(""), "", "decrypt of the empty text");
  // undefined, like null, is a null pointer: the component's answer to no text at all.
  for (const none of [undefined, null]) {
    assertThrows(() => t.decrypt(none), (e) => assertEq(e.name, "NS_ERROR_FAILURE", "decrypt(" + none + ")"),
                 "decrypt(" + none + ") is decrypt of a null pointer");
  }
}

// Independent instances: each has its own key.
{
  const a = newTools();
  const b = newTools();
  a.setKey("key of a");
  const sealed = a.encrypt("secret");
  assertTrue(b.encrypt("secret") !== sealed, "b (no key) seals differently from a");
  assertEq(b.decrypt(sealed), "", "b cannot open a's text");
  b.setKey("key of a");
  assertEq(b.decrypt(sealed), "secret", "b opens it once it has the same key");
  assertEq(a.setKey(""), false, "setKey('') loads no key");
}
print("methods: ok");
