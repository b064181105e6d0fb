// Under --strict-bytes a character above U+00FF in a text argument is refused, as a TypeError
// naming the method, the argument and the index, before anything is called.
{
  const t = newTools();
  const cases = [
    ["a unit above 0xFF", () => t.fingerprint("ab\u0100"), ["fingerprint", "argument 1", "index 2", "U+0100"]],
    ["a surrogate", () => t.setKey("\ud83d\ude00"), ["setKey", "argument 1", "index 0"]],
    ["a wide unit in encrypt", () => t.encrypt("x\u263a"), ["encrypt", "index 1", "U+263A"]],
    ["a wide unit in a string", () => t.decrypt("\u0101"), ["decrypt", "index 0"]],
  ];
  assertTypeErrorsNaming(cases);
  // The refused key was not loaded: the object still seals under none.
  const [, , underNoKey] = ORACLE.seals.find(([k, x]) => k === "" && x === "abc");
  assertEq(t.encrypt("abc"), underNoKey, "no key loaded by the refused setKey");
  // Bytes pass as always, whatever the engine's storage of the string.
  const [allText, allDigits] = ORACLE.fingerprints.find(([text]) => text.length === 256);
  assertEq(t.fingerprint(("\u0100" + allText).slice(1)), allDigits, "a 16-bit string of bytes");
}
print("strict_bytes: ok");
