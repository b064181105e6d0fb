#!/usr/bin/env python3
"""The typelib writer: its layout on hand-built interfaces, cross-read by zolvane-xpt, and
its refusals. (Byte identity for the component's IDL is the typelib hash test.)

Run: python3 tests/xpt/test_gen_typelib.py --source-dir DIR --xpt-tool PATH
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest


def _arg(name, default=None):
    if name in sys.argv:
        i = sys.argv.index(name)
        value = sys.argv[i + 1]
        del sys.argv[i:i + 2]
        return value
    return default


SOURCE_DIR = os.path.abspath(_arg("--source-dir", os.path.join(os.path.dirname(__file__), "..", "..")))
XPT_TOOL = _arg("--xpt-tool")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))

from gen_typelib import build_typelib  # noqa: E402
from idl_reader import IdlError, IdlFile, Interface, Method, Param  # noqa: E402

GENERATOR = os.path.join(SOURCE_DIR, "tools", "gen_typelib.py")


def iface(name, iid, methods, scriptable=True):
    return Interface(name=name, parent="nsISupports", iid=iid, scriptable=scriptable,
                     methods=methods, line=1)


def method(name, params, result, line=2):
    return Method(name=name, params=[Param(n, "in", t, line) for n, t in params],
                  result=result, line=line)


class Layout:
    """The header and directory of a written file, decoded with struct, not with the writer."""

    def __init__(self, data):
        self.data = data
        (self.magic, self.major, self.minor, self.count, self.length, self.directory,
         self.pool) = struct.unpack(">16sBBHIII", data[:32])
        self.entries = []
        for i in range(self.count):
            at = self.directory - 1 + 28 * i
            iid = data[at:at + 16].hex()
            name, namespace, descriptor = struct.unpack(">III", data[at + 16:at + 28])
            self.entries.append((iid, self.string(name), namespace, descriptor))

    def string(self, offset):
        at = self.pool + offset - 1
        return self.data[at:self.data.index(b"\0", at)].decode()

    def descriptor(self, offset):
        return self.data[self.pool + offset - 1:]


class WriterLayoutTest(unittest.TestCase):
    # Declared out of IID order, with a method of no parameters and no result.
    IDL = IdlFile(path="hand.idl", includes=["nsISupports.idl"], interfaces=[
        iface("IZeta", "f0000000-0000-0000-0000-000000000001",
              [method("ping", [], None), method("flag", [("aOn", "boolean")], "boolean")],
              scriptable=False),
        iface("IAlpha", "0a000000-0000-0000-0000-000000000002",
              [method("echo", [("aText", "string"), ("aMore", "ACString")], "ACString")]),
    ])

    def test_directory_is_sorted_by_iid_and_nsisupports_is_unresolved(self):
        lib = Layout(build_typelib(self.IDL))
        self.assertEqual((lib.magic, lib.major, lib.minor), (b"XPCOM\nTypeLib\r\n\x1a", 1, 2))
        self.assertEqual(lib.length, len(lib.data))
        self.assertEqual(lib.data[32], 0x80)  # one annotation: last, empty
        self.assertEqual(lib.directory, 34)   # 1-based, right after it
        self.assertEqual(lib.pool, 33 + 3 * 28)
        self.assertEqual([(e[0], e[1]) for e in lib.entries], [
            ("0000000000000000c000000000000046", "nsISupports"),
            ("0a000000000000000000000000000002", "IAlpha"),
            ("f0000000000000000000000000000001", "IZeta")])
        self.assertEqual([e[2] for e in lib.entries], [0, 0, 0])
        self.assertEqual(lib.entries[0][3], 0)

    def test_descriptors_hold_flags_params_and_the_nsresult(self):
        lib = Layout(build_typelib(self.IDL))
        zeta = lib.descriptor(lib.entries[2][3])
        parent, count = struct.unpack(">HH", zeta[:4])
        self.assertEqual((parent, count), (1, 2))
        # ping: flags, name, 0 args, result nsresult.
        self.assertEqual(zeta[4], 0)
        self.assertEqual(lib.string(struct.unpack(">I", zeta[5:9])[0]), "ping")
        self.assertEqual(zeta[9:12], bytes([0, 0x00, 0x06]))
        # flag(in boolean) -> boolean: in bool, out+retval bool, nsresult; no constants;
        # not scriptable.
        self.assertEqual(lib.string(struct.unpack(">I", zeta[13:17])[0]), "flag")
        self.assertEqual(zeta[17:24], bytes([2, 0x80, 0x0A, 0x60, 0x0A, 0x00, 0x06]))
        self.assertEqual(zeta[24:26], b"\0\0")
        self.assertEqual(zeta[26], 0x00)
        alpha = lib.descriptor(lib.entries[1][3])
        # echo(in string, in ACString) -> ACString: the retval is in + retval + dipper.
        self.assertEqual(alpha[9:18], bytes([3, 0x80, 0x90, 0x80, 0xB8, 0xA8, 0xB8, 0x00, 0x06]))
        self.assertEqual(alpha[18:21], bytes([0, 0, 0x80]))

    @unittest.skipUnless(XPT_TOOL, "needs --xpt-tool")
    def test_the_reader_reads_what_the_writer_writes(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "hand.xpt")
            with open(path, "wb") as f:
                f.write(build_typelib(self.IDL))
            check = subprocess.run([XPT_TOOL, "check", path], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stderr)
            dump = subprocess.run([XPT_TOOL, "dump", path], capture_output=True, text=True).stdout
            for line in ("slot 3: ACString echo(in string, in ACString)",
                         "slot 3: void ping()", "slot 4: boolean flag(in boolean)",
                         "#3 {f0000000-0000-0000-0000-000000000001} IZeta  resolved"):
                self.assertIn(line, dump)


class WriterRefusalTest(unittest.TestCase):
    def run_generator(self, idl_text, keep_existing=True):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "bad.idl")
            out = os.path.join(tmp, "bad.xpt")
            with open(src, "w") as f:
                f.write(idl_text)
            if keep_existing:
                with open(out, "wb") as f:
                    f.write(b"previous")
            proc = subprocess.run([sys.executable, GENERATOR, src, out], capture_output=True,
                                  text=True)
            with open(out, "rb") as f:
                left = f.read()
            return proc, left, sorted(os.listdir(tmp))

    def test_an_unsupported_construct_stops_with_its_line_and_leaves_the_output(self):
        proc, left, files = self.run_generator(
            '#include "nsISupports.idl"\n'
            "[scriptable, uuid(9a8ac988-0d07-4fb9-8732-89d2c4a9749e)]\n"
            "interface IX : nsISupports {\n"
            "  readonly attribute boolean ready;\n"
            "};\n")
        self.assertEqual(proc.returncode, 1)
        self.assertRegex(proc.stderr, r"bad\.idl:4: unsupported attribute")
        self.assertEqual(left, b"previous")   # no partial file replaced it
        self.assertEqual(files, ["bad.idl", "bad.xpt"])  # and no temporary is left

    def test_a_repeated_iid_is_refused(self):
        idl = IdlFile(path="dup.idl", interfaces=[
            iface("IA", "0a000000-0000-0000-0000-000000000002", []),
            iface("IB", "0a000000-0000-0000-0000-000000000002", [])])
        with self.assertRaisesRegex(IdlError, r"dup\.idl:1: unsupported redefinition: IB"):
            build_typelib(idl)

    def test_a_type_outside_the_writer_is_refused_with_its_line(self):
        idl = IdlFile(path="t.idl", interfaces=[
            iface("IA", "0a000000-0000-0000-0000-000000000002",
                  [method("m", [("x", "long")], None, line=7)])])
        with self.assertRaisesRegex(IdlError, r"t\.idl:7: unsupported parameter: in long x"):
            build_typelib(idl)


if __name__ == "__main__":
    unittest.main()
