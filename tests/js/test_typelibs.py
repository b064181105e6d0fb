#!/usr/bin/env python3
"""zolvane-js and the typelibs beside the component it loads: with none it uses its built-in
description; with ours it runs; with one that describes IZolvaneTools otherwise, or that
does not describe it at all, it stops with status 5 and a message naming the typelib and the
interface; one it cannot read, or that a 1.9 host cannot read, is named and skipped.

Run: test_typelibs.py --shell PATH --component LIB --typelib XPT --source-dir DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
SCRIPT = ("var t = Cc['@zolvane.org/zolvanetools;1'].createInstance(Ci.IZolvaneTools);"
          "print(Ci.IZolvaneTools.number, t.fingerprint('hello').length)")
OK_OUTPUT = "{9a8ac988-0d07-4fb9-8732-89d2c4a9749e} 40\n"
# Byte 0x96 of our typelib: the type of encrypt's parameter (0xb8, ACString); the file's
# layout is pinned by the typelib hash test.
ENCRYPT_PARAM_TYPE = 0x96


class TypelibsBesideTheComponent(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zolvane-js-typelibs-")
        self.component = os.path.join(self.dir, os.path.basename(ARGS.component))
        shutil.copy(ARGS.component, self.component)
        with open(ARGS.typelib, "rb") as f:
            self.good = f.read()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def put(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_shell(self):
        p = subprocess.run([ARGS.shell, "--component", self.component, "-e", SCRIPT],
                           capture_output=True, text=True, timeout=60)
        return p.returncode, p.stdout, p.stderr

    def test_without_a_typelib_the_built_in_description_serves(self):
        self.assertEqual(self.run_shell(), (0, OK_OUTPUT, ""))

    def test_the_built_typelib_describes_what_the_stubs_call(self):
        self.put("IZolvaneTools.xpt", self.good)
        self.assertEqual(self.run_shell(), (0, OK_OUTPUT, ""))

    def test_refusals(self):
        changed = bytearray(self.good)
        changed[ENCRYPT_PARAM_TYPE] = 0x90
        version2 = bytearray(self.good)
        version2[16] = 2
        with tempfile.TemporaryDirectory() as tmp:
            idl = os.path.join(tmp, "IOther.idl")
            with open(idl, "w") as f:
                f.write('#include "nsISupports.idl"\n'
                        "[scriptable, uuid(0a000000-0000-0000-0000-000000000002)]\n"
                        "interface IOther : nsISupports { void ping(); };\n")
            other_xpt = os.path.join(tmp, "IOther.xpt")
            subprocess.run([sys.executable, os.path.join(ARGS.source_dir, "tools", "gen_typelib.py"),
                            idl, other_xpt], check=True)
            with open(other_xpt, "rb") as f:
                other = f.read()
        cases = [
            ("another parameter kind", bytes(changed),
             r"zolvane-js: typelib \S+/IZolvaneTools\.xpt does not describe IZolvaneTools as the "
             r"shell's call stubs were built for it: IZolvaneTools method 2 \(slot 5\): the typelib "
             r"has string encrypt\(in string\) where the description has string encrypt\(in ACString\)"),
            ("another interface only", other,
             r"no typelib beside the component describes IZolvaneTools \(read: \S+/IZolvaneTools\.xpt\)"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                self.put("IZolvaneTools.xpt", data)
                status, out, err = self.run_shell()
                self.assertEqual((status, out), (5, ""), err)
                self.assertRegex(err, message)

    def test_only_regular_files_are_read(self):
        # A FIFO nobody writes to would hold an open for reading forever.
        self.put("IZolvaneTools.xpt", self.good)
        os.mkfifo(os.path.join(self.dir, "Pipe.xpt"))
        os.mkdir(os.path.join(self.dir, "Folder.xpt"))
        os.symlink("/dev/zero", os.path.join(self.dir, "Zero.xpt"))
        status, out, err = self.run_shell()
        self.assertEqual((status, out), (0, OK_OUTPUT), err)
        self.assertIn("skipped typelib %s/Pipe.xpt: a FIFO, not a regular file" % self.dir, err)
        self.assertIn("skipped typelib %s/Folder.xpt: a folder, not a regular file" % self.dir, err)
        self.assertIn("skipped typelib %s/Zero.xpt: a device, not a regular file" % self.dir, err)

    def test_a_typelib_with_a_problem_in_every_param_is_skipped_on_its_first(self):
        # The shell asks only whether a host reads it: one line, whatever the file holds.
        sys.path.insert(0, os.path.join(ARGS.source_dir, "tests", "xpt"))
        import hostile_typelibs
        self.put("IZolvaneTools.xpt", self.good)
        self.put("Hostile.xpt", hostile_typelibs.problem_descriptor(1))
        status, out, err = self.run_shell()
        self.assertEqual((status, out), (0, OK_OUTPUT), err)
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, err[:2000])
        self.assertRegex(lines[0], r"^zolvane-js: skipped typelib \S+/Hostile\.xpt: interface "
                                   r"(\\x01){64}\.\.\. \(256 bytes\): interface flag bits 0x03")

    def test_unreadable_typelibs_are_named_and_skipped(self):
        version2 = bytearray(self.good)
        version2[16] = 2
        # (what, bytes of a second typelib beside ours or alone, message)
        cases = [
            ("version 2.2", bytes(version2),
             r"typelib \S+/Bad\.xpt: typelib version 2\.2: a 1\.9 host reads no file"),
            ("truncated", self.good[:120], r"typelib \S+/Bad\.xpt: truncated"),
            ("three bytes", b"xpt", r"typelib \S+/Bad\.xpt: truncated"),
        ]
        for name, data, message in cases:
            for beside_ours in (True, False):
                with self.subTest(name, beside_ours=beside_ours):
                    for stale in ("IZolvaneTools.xpt", "Bad.xpt"):
                        if os.path.exists(os.path.join(self.dir, stale)):
                            os.unlink(os.path.join(self.dir, stale))
                    if beside_ours:
                        self.put("IZolvaneTools.xpt", self.good)
                    self.put("Bad.xpt", data)
                    status, out, err = self.run_shell()
                    self.assertEqual((status, out), (0, OK_OUTPUT), err)
                    self.assertRegex(err, r"^zolvane-js: skipped " + message)
        # One that cannot be opened at all.
        unreadable = self.put("Bad.xpt", self.good)
        os.chmod(unreadable, 0)
        if os.access(unreadable, os.R_OK):
            return  # as root every file opens
        status, out, err = self.run_shell()
        self.assertEqual((status, out), (0, OK_OUTPUT), err)
        self.assertIn("Bad.xpt: Permission denied", err)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--shell", "--component", "--typelib", "--source-dir"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
