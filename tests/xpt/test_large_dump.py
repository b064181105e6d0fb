#!/usr/bin/env python3
"""A dump past 2 GiB, written as it is made: zolvane-xpt dump of a 15 MB typelib whose
every param names an interface with a long name gives 2.2 GB. Its size and SHA-256 are taken
from the pipe as it comes (nothing is stored), and compared with a reference this test makes
itself, one method's slice at a time, from what the dump of such a file must say.

Run: python3 tests/xpt/test_large_dump.py --xpt-tool PATH
"""

import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_typelibs import SUPPORTS_IID, Pool, descriptor, iid, typelib  # noqa: E402

ARGS = None
METHODS = 15000
PARAMS = 255
NAME = b"N" * 300  # shown cut: its first 256 bytes, then its length
SHOWN = "N" * 256 + "... (300 bytes)"


def build():
    pool = Pool()
    supports = pool.string(b"nsISupports")
    name = pool.string(NAME)
    method_name = pool.string(b"m")
    # Each param: in, an interface (tag 18) at directory index 2, the interface itself.
    param = bytes([0x80, 0x12]) + struct.pack(">H", 2)
    one = (bytes([0]) + struct.pack(">I", method_name) + bytes([PARAMS]) + param * PARAMS +
           bytes([0x00, 0x06]))
    desc = pool.add(descriptor(1, [one] * METHODS))
    return typelib([(SUPPORTS_IID, supports, 0), (iid(1), name, desc)], pool)


def reference(path, data):
    """The dump's slices: the head, one per method, the tail."""
    entry = iid(1)
    text = entry.hex()
    iid_text = "%s-%s-%s-%s-%s" % (text[:8], text[8:12], text[12:16], text[16:20], text[20:])
    pool_at = 33 + 28 * 2
    yield ("file: %s\n"
           "header: typelib version 1.2, 2 interfaces, %d bytes, directory at byte 33, "
           "data pool at byte %d\n"
           "annotations: 1\n  0: 0x80 empty (last)\n"
           "directory: 2 entries\n"
           "  #1 {00000000-0000-0000-c000-000000000046} nsISupports  [unresolved]\n"
           "  #2 {%s} %s  resolved\n"
           "\ninterface %s {%s}\n"
           "  parent: #1 nsISupports\n  flags: 0x80 scriptable\n  methods: %d (slots 3 to %d)\n"
           % (path, len(data), pool_at, iid_text, SHOWN, SHOWN, iid_text, METHODS,
              METHODS + 2)).encode()
    signature = "void m(" + ", ".join(["in " + SHOWN] * PARAMS) + ")\n"
    body = ("      flags 0x00\n" +
            "".join("      param %d: flags 0x80 in, type 0x12 %s\n" % (p, SHOWN)
                    for p in range(PARAMS)) +
            "      result: flags 0x00, type 0x06 nsresult\n").encode()
    for m in range(METHODS):
        yield ("    slot %d: " % (m + 3)).encode() + signature.encode() + body
    yield b"  constants: 0\n"


class LargeDumpTest(unittest.TestCase):
    def test_a_dump_past_2_gib_is_whole_and_right(self):
        data = build()
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "large.xpt")
            with open(path, "wb") as f:
                f.write(data)
            want, want_size = hashlib.sha256(), 0
            for piece in reference(path, data):
                want.update(piece)
                want_size += len(piece)
            self.assertGreater(want_size, 2 << 30)
            p = subprocess.Popen([ARGS.xpt_tool, "dump", path], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            got, got_size = hashlib.sha256(), 0
            while True:
                piece = p.stdout.read(1 << 20)
                if not piece:
                    break
                got.update(piece)
                got_size += len(piece)
            err = p.stderr.read()
            p.stdout.close()
            p.stderr.close()
            self.assertEqual(p.wait(), 0, err)
            self.assertEqual(err, b"")
            self.assertEqual(got_size, want_size)
            self.assertEqual(got.hexdigest(), want.hexdigest())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--xpt-tool", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
