// The shell tests' assertion helper. A failed assertion throws, so zolvane-js reports
// FILE:LINE and the stack and exits with status 3, which fails the test.
"use strict";

function show(value) {
  if (typeof value !== "string") {
    return String(value);
  }
  // Code units by number beyond ASCII, so that a wrong byte is visible in the message.
  return '"' + Array.from(value, (c) => {
    const u = c.charCodeAt(0);
    return u >= 0x20 && u < 0x7f ? c : "\\u" + u.toString(16).padStart(4, "0");
  }).join("") + '"';
}

function fail(what) {
  throw new Error("assertion failed: " + what);
}

function assertEq(actual, expected, what) {
  if (actual !== expected) {
    fail(what + ": got " + show(actual) + ", expected " + show(expected));
  }
}

function assertTrue(condition, what) {
  if (!condition) {
    fail(what);
  }
}

// Runs fn, which must throw; check(e) inspects the exception. Returns it.
function assertThrows(fn, check, what) {
  let caught;
  try {
    fn();
  } catch (e) {
    caught = e;
  }
  if (caught === undefined) {
    fail(what + ": nothing was thrown");
  }
  check(caught);
  return caught;
}

// Each [what, call, words] case throws a TypeError whose message holds every word.
function assertTypeErrorsNaming(cases) {
  for (const [what, call, words] of cases) {
    assertThrows(call, (e) => {
      assertTrue(e instanceof TypeError, what + ": a TypeError, got " + e);
      for (const word of words) {
        assertTrue(e.message.includes(word), what + ": the message names " + word + ": " + e.message);
      }
    }, what);
  }
}

function newTools() {
  return Cc["@zolvane.org/zolvanetools;1"].createInstance(Ci.IZolvaneTools);
}

function allBytes() {
  let s = "";
  for (let i = 0; i < 256; ++i) {
    s += String.fromCharCode(i);
  }
  return s;
}
