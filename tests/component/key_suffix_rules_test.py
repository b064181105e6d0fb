#!/usr/bin/env python3
"""The key suffix file's rules at their edges, through cmake/ZolvaneKeySuffix.cmake in script
mode: new suffixes drawn without bias, a suffix file its group may read (0660) said to be so,
an existing file never created over, and an oversized file refused naming its size.

The build passes ZOLVANE_CMAKE (the cmake program) and ZOLVANE_SOURCE_DIR.
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

CMAKE = os.environ.get("ZOLVANE_CMAKE", "cmake")
MODULE = os.path.join(os.environ.get("ZOLVANE_SOURCE_DIR", ""), "cmake", "ZolvaneKeySuffix.cmake")
VALID = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI"  # 45 printable characters


def cmake_script(work, body):
    """Runs BODY after including the module; returns (status, stdout + stderr)."""
    path = os.path.join(work, "script.cmake")
    with open(path, "w") as f:
        f.write(f'include("{MODULE}")\n{body}\n')
    p = subprocess.run([CMAKE, "-P", path], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout + p.stderr


def write(path, data, mode=0o600):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


class KeySuffixRules(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.work = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_new_suffixes_draw_every_printable_character_alike(self):
        # 80 suffixes, 3,600 characters: the 66 of the 95 from 0x20 to 0x61 are 0.695 of them.
        # Taking every byte modulo 95 instead would give them 198 of 256 bytes, 0.773, ten
        # standard deviations (0.0077) away; the bound is five, missed by a fair draw with a
        # chance below one in a million.
        count = 80
        folder = os.path.join(self.work, "drawn")
        status, out = cmake_script(self.work, f"""
            foreach(i RANGE 1 {count})
              zolvane_create_key_suffix_file("{folder}/suffix-${{i}}" created)
            endforeach()""")
        self.assertEqual(status, 0, out)
        text = b""
        for i in range(1, count + 1):
            with open(os.path.join(folder, f"suffix-{i}"), "rb") as f:
                text += f.read().rstrip(b"\n")
        self.assertEqual(len(text), 45 * count)
        share = sum(0x20 <= c <= 0x61 for c in text) / len(text)
        fair = 66 / 95
        sigma = math.sqrt(fair * (1 - fair) / len(text))
        self.assertLess(abs(share - fair), 5 * sigma, f"share {share:.4f}, fair {fair:.4f}")

    def test_a_suffix_file_its_group_may_read_is_named(self):
        # A file its group may write is worse than one it may read, and is said to be so.
        for name, mode, said in (("group-writes", 0o660, "may be written by its group"),
                                 ("group-reads", 0o640, "readable by its group"),
                                 ("others-read", 0o604, "readable by its group or by others")):
            path = os.path.join(self.work, name)
            write(path, VALID + b"\n", mode)
            status, out = cmake_script(self.work,
                                       f'zolvane_resolve_key_suffix("{path}" "" "" used hex explicit)')
            # A warning or a refusal, but never silence; CMake wraps a warning's lines.
            words = " ".join(out.split())
            self.assertIn(said, words, name)
            self.assertRegex(words, rf"\(mode 0?{mode:o}\)", name)
        path = os.path.join(self.work, "owner-only")
        write(path, VALID + b"\n", 0o600)
        status, out = cmake_script(self.work,
                                   f'zolvane_resolve_key_suffix("{path}" "" "" used hex explicit)')
        self.assertEqual(status, 0, out)
        self.assertNotIn("readable", out)

    def test_an_existing_file_is_never_created_over(self):
        path = os.path.join(self.work, "suffix")
        write(path, VALID + b"\n")
        status, out = cmake_script(self.work, f"""
            zolvane_create_key_suffix_file("{path}" created)
            message(STATUS "created: ${{created}}")""")
        self.assertEqual(status, 0, out)
        self.assertIn("created: FALSE", out)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), VALID + b"\n")

    def test_an_oversized_file_is_refused_naming_its_size(self):
        path = os.path.join(self.work, "large")
        write(path, VALID * 3)  # 135 bytes
        status, out = cmake_script(self.work, f"""
            zolvane_check_key_suffix_file("{path}" ok hex error)
            message(STATUS "ok: ${{ok}}; ${{error}}")""")
        self.assertEqual(status, 0, out)
        self.assertIn("ok: FALSE", out)
        self.assertIn("135", out)


if __name__ == "__main__":
    unittest.main()
