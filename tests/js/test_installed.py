#!/usr/bin/env python3
"""The installed zolvane-js finds the installed component from its own place: install the
build into a temporary prefix, move the tree, run bin/zolvane-js from elsewhere, and check
the fingerprint it prints against hashlib.

Environment: ZOLVANE_BUILD_DIR, ZOLVANE_CMAKE, ZOLVANE_SALT, ZOLVANE_MASK.
"""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("ZOLVANE_BUILD_DIR", "")
CMAKE = os.environ.get("ZOLVANE_CMAKE", "cmake")
SALT = os.environ.get("ZOLVANE_SALT", "").encode()
MASK = int(os.environ.get("ZOLVANE_MASK", "0"), 0)


class InstalledShellTest(unittest.TestCase):
    def test_installed_shell_loads_the_installed_component(self):
        work = tempfile.mkdtemp(prefix="zolvane-js-install-")
        try:
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", os.path.join(work, "first"),
                            "--component", "runtime"], check=True, capture_output=True)
            prefix = os.path.join(work, "moved")
            shutil.move(os.path.join(work, "first"), prefix)
            script = ("print(Cc['@zolvane.org/zolvanetools;1']"
                      ".createInstance(Ci.IZolvaneTools).fingerprint('hello'))")
            done = subprocess.run([os.path.join(prefix, "bin", "zolvane-js"), "-e", script],
                                  capture_output=True, cwd="/", timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            digest = hashlib.sha1(hashlib.md5(SALT + b"hello").digest()).digest()
            self.assertEqual(done.stdout, bytes(b ^ MASK for b in digest).hex().encode() + b"\n")
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
