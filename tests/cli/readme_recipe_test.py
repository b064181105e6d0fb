#!/usr/bin/env python3
"""The README's recipe for opening sealed texts without the library, taken from the README's
own text and run with the build's Python against what zolvane sealed, for keys that give the
cipher 4 to 56 bytes: the suffix whole, in part and not at all (56 bytes or more of key, or a
NUL in it).

Environment: ZOLVANE (the program), ZOLVANE_PYTHON (the interpreter CMake found),
ZOLVANE_README, ZOLVANE_KEY_SUFFIX_USED_FILE (the suffix file of this build; never printed).
"""
import os
import re
import subprocess
import tempfile
import unittest

ZOLVANE = os.environ.get("ZOLVANE", "")
PYTHON = os.environ.get("ZOLVANE_PYTHON", "")
README = os.environ.get("ZOLVANE_README", "")
SUFFIX_FILE = os.environ.get("ZOLVANE_KEY_SUFFIX_USED_FILE", "")
SECTION = "### What the cipher takes of a key"

# Lines safe for zolvane's line mode: blanks at the end, the markers inside, high bytes.
TEXTS = [b"", b"hello", b"ends in blanks   ", b"a ]blowfish[ inside", bytes(range(0x80, 0x100))]
# name: key file bytes (zolvane drops one final LF or CRLF, and so does the recipe)
KEYS = {
    "empty key: the suffix alone": b"",
    "4 bytes": b"k4k4",
    "11 bytes: the whole suffix, 56 in all": b"elevenbytes\n",
    "12 bytes: 44 characters of the suffix": b"twelve bytes\r\n",
    "high bytes": bytes(range(0xf0, 0x100)),
    "60 bytes: no suffix": b"s" * 60,
    "a NUL after 4 bytes: those 4, no suffix": b"abcd\x00and the rest",
}


def recipe_from_readme():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(SECTION):]
    section = section[:section.find("\n## ", 1) if "\n## " in section else None]
    match = re.search(r"^```python\n(.*?)^```$", section, re.M | re.S)
    if not match:
        raise AssertionError(f"no python block under {SECTION!r} in {README}")
    return match.group(1)


class ReadmeRecipeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        probe = subprocess.run([PYTHON, "-c", "import cryptography"], capture_output=True)
        if probe.returncode != 0:
            raise AssertionError(f"{PYTHON} has no cryptography package, which the recipe uses "
                                 "(Debian python3-cryptography)")
        cls.work = tempfile.TemporaryDirectory(prefix="zolvane-recipe-")
        cls.recipe = os.path.join(cls.work.name, "zolvane-open.py")
        with open(cls.recipe, "w", encoding="utf-8") as f:
            f.write(recipe_from_readme())

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def key_file(self, name, content):
        path = os.path.join(self.work.name, name.split(":")[0].replace(" ", "-") + ".key")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as f:
            f.write(content)
        return path

    def seal(self, key_path):
        lines = b"".join(t + b"\n" for t in TEXTS)
        result = subprocess.run([ZOLVANE, "encrypt", "-j", "1", "--allow-nul-key", "--key-file",
                                 key_path],
                                input=lines, capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def open_with_recipe(self, key_path, sealed):
        return subprocess.run([PYTHON, self.recipe, key_path, SUFFIX_FILE], input=sealed,
                              capture_output=True)

    def test_opens_what_zolvane_sealed(self):
        for name, content in KEYS.items():
            with self.subTest(key=name):
                path = self.key_file(name, content)
                opened = self.open_with_recipe(path, self.seal(path))
                self.assertEqual(opened.returncode, 0, opened.stderr.decode(errors="replace"))
                self.assertEqual(opened.stdout, b"".join(t + b"\n" for t in TEXTS))

    def test_refuses_under_another_key(self):
        sealed = self.seal(self.key_file("right", b"the right key"))
        opened = self.open_with_recipe(self.key_file("wrong", b"the wrong key"), sealed)
        self.assertEqual(opened.returncode, 1)
        self.assertEqual(opened.stdout, b"\n" * len(TEXTS))
        self.assertIn(b"line 1: does not open", opened.stderr)


if __name__ == "__main__":
    if not (ZOLVANE and PYTHON and README and SUFFIX_FILE):
        raise SystemExit(__doc__)
    unittest.main(verbosity=2)
