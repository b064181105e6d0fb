#!/usr/bin/env python3
"""scripts/xpi.sh refuses a key suffix file that does not exist before it builds anything:
exit status 2 at once, naming the file, with no configure run and no build folder made.

Run: python3 tests/xpt/test_xpi_script.py --source-dir PATH
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

i = sys.argv.index("--source-dir")
SOURCE_DIR = sys.argv[i + 1]
del sys.argv[i:i + 2]


class XpiScriptTest(unittest.TestCase):
    def test_a_missing_suffix_file_is_refused_before_building(self):
        with tempfile.TemporaryDirectory() as d:
            # A copy of the scripts in a tree of their own, so that nothing can be built in
            # the source tree; cmake is a stand-in that records being called.
            shutil.copytree(os.path.join(SOURCE_DIR, "scripts"), os.path.join(d, "tree", "scripts"))
            stand_ins = os.path.join(d, "bin")
            os.makedirs(stand_ins)
            called = os.path.join(d, "cmake-called")
            cmake = os.path.join(stand_ins, "cmake")
            with open(cmake, "w") as f:
                f.write(f"#!/bin/sh\ntouch '{called}'\nexit 1\n")
            os.chmod(cmake, stat.S_IRWXU)
            missing = os.path.join(d, "no-such-suffix-file")
            p = subprocess.run([os.path.join(d, "tree", "scripts", "xpi.sh"),
                                f"-DZOLVANE_KEY_SUFFIX_FILE={missing}"],
                               capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, PATH=stand_ins + os.pathsep + os.environ["PATH"]))
            self.assertEqual(p.returncode, 2, p.stderr)
            self.assertIn(missing, p.stderr)
            self.assertFalse(os.path.exists(called), "configure ran")
            self.assertFalse(os.path.exists(os.path.join(d, "tree", "build")), "a build folder was made")


if __name__ == "__main__":
    unittest.main()
