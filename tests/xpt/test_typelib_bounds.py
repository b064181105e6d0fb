#!/usr/bin/env python3
"""zolvane-xpt on typelibs at the reader's bounds: a name that starts exactly at the end of
the file, a data pool that starts exactly there (an empty pool), and two entries sharing one
sound descriptor, which check must pass without a word.

Run: python3 tests/xpt/test_typelib_bounds.py --xpt-tool PATH
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_typelibs as xpt  # noqa: E402  (the typelib writer of the work tests)

i = sys.argv.index("--xpt-tool")
XPT_TOOL = sys.argv[i + 1]
del sys.argv[i:i + 2]


def run(*args):
    return subprocess.run([XPT_TOOL, *args], capture_output=True, text=True)


class BoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def file(self, name, data):
        path = os.path.join(self.tmp.name, name + ".xpt")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_name_at_the_end_of_the_file_is_outside_it(self):
        pool = xpt.Pool()
        supports = pool.string(b"nsISupports")
        past = len(pool.data) + 1  # 1-based: the byte just after the pool, the file's end
        path = self.file("name-at-end", xpt.typelib([(xpt.SUPPORTS_IID, supports, 0),
                                                     (xpt.iid(1), past, 0)], pool))
        proc = run("dump", path)
        self.assertEqual(proc.returncode, 1, proc.stdout)
        self.assertIn("outside the file", proc.stderr)

    def test_pool_starting_at_the_end_of_the_file_is_an_empty_pool(self):
        data = xpt.typelib([], xpt.Pool())
        path = self.file("empty-pool", data)
        for command in ("dump", "check"):
            proc = run(command, path)
            self.assertEqual((proc.returncode, proc.stderr), (0, ""), command)

    def test_entries_sharing_a_sound_descriptor_pass_the_check(self):
        pool = xpt.Pool()
        supports = pool.string(b"nsISupports")
        name = pool.string(b"IShared")
        method = pool.string(b"run")
        desc = pool.add(xpt.descriptor(1, [xpt.method(method)]))
        entries = [(xpt.SUPPORTS_IID, supports, 0), (xpt.iid(1), name, desc),
                   (xpt.iid(2), name, desc)]
        path = self.file("shared", xpt.typelib(entries, pool))
        proc = run("check", path)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertNotIn("shares", proc.stdout + proc.stderr)


if __name__ == "__main__":
    unittest.main()
