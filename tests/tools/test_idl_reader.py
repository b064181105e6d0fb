#!/usr/bin/env python3
"""The IDL reader: the interface file as the bridge must see it, and the refusals.

Run: python3 tests/tools/test_idl_reader.py [--source-dir DIR]
(DIR is the source tree; by default the one this file sits in.)
"""

import os
import re
import sys
import unittest

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if "--source-dir" in sys.argv:
    i = sys.argv.index("--source-dir")
    SOURCE_DIR = os.path.abspath(sys.argv[i + 1])
    del sys.argv[i:i + 2]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))

import idl_reader  # noqa: E402
from idl_reader import IdlError, parse_file, parse_text  # noqa: E402


def header_iid(header_text):
    """The IID macro of IZolvaneTools.h as the reader's lowercase text, read independently."""
    start = header_text.index("#define IZOLVANETOOLS_IID")
    body = header_text[start:header_text.index("}\n", header_text.index("}", start) + 1) + 1]
    numbers = [int(x, 16) for x in re.findall(r"0x([0-9a-fA-F]+)", body)]
    assert len(numbers) == 11, body
    tail = "".join(f"{b:02x}" for b in numbers[3:])
    return f"{numbers[0]:08x}-{numbers[1]:04x}-{numbers[2]:04x}-{tail[:4]}-{tail[4:]}"


class InterfaceFileTest(unittest.TestCase):
    def test_reads_the_component_interface_in_slot_order(self):
        idl = parse_file(os.path.join(SOURCE_DIR, "component", "IZolvaneTools.idl"))
        self.assertEqual(idl.includes, ["nsISupports.idl"])
        self.assertEqual(len(idl.interfaces), 1)
        iface = idl.interfaces[0]
        self.assertEqual((iface.name, iface.parent, iface.scriptable),
                         ("IZolvaneTools", "nsISupports", True))
        with open(os.path.join(SOURCE_DIR, "component", "include", "IZolvaneTools.h")) as f:
            self.assertEqual(iface.iid, header_iid(f.read()))
        shape = [(m.name, m.result, [(p.direction, p.type) for p in m.params])
                 for m in iface.methods]
        self.assertEqual(shape, [
            ("fingerprint", "string", [("in", "ACString")]),
            ("setKey", "boolean", [("in", "ACString")]),
            ("encrypt", "string", [("in", "ACString")]),
            ("decrypt", "ACString", [("in", "string")]),
        ])

    def test_lines_void_results_and_comments(self):
        text = (
            '#include "nsISupports.idl"\n'
            "/* a comment\n"
            "   over lines */\n"
            "[uuid(0123ABCD-0000-1111-2222-333344445555)]\n"
            "interface IThing : nsISupports {\n"
            "  void reset(); // trailing\n"
            "  boolean has(in ACString a,\n"
            "              in boolean b);\n"
            "};\n")
        iface = parse_text(text, "thing.idl").interfaces[0]
        self.assertFalse(iface.scriptable)
        self.assertEqual(iface.iid, "0123abcd-0000-1111-2222-333344445555")
        self.assertEqual(iface.line, 5)
        reset, has = iface.methods
        self.assertEqual((reset.result, reset.params, reset.line), (None, [], 6))
        self.assertEqual([(p.name, p.type, p.line) for p in has.params],
                         [("a", "ACString", 7), ("b", "boolean", 8)])

    def test_no_interface_at_all(self):
        self.assertEqual(parse_text("// nothing\n").interfaces, [])


HEAD = "[scriptable, uuid(9a8ac988-0d07-4fb9-8732-89d2c4a9749e)]\ninterface I : nsISupports {\n"


class RefusalTest(unittest.TestCase):
    # (what, text, line, construct); the body text starts on line 3.
    CASES = [
        ("attribute", HEAD + "  attribute boolean on;\n};\n", 3, "attribute"),
        ("readonly attribute", HEAD + "  readonly attribute string s;\n};\n", 3, "attribute"),
        ("constant", HEAD + "  const long K = 1;\n};\n", 3, "constant"),
        ("out parameter", HEAD + "  void f(out string s);\n};\n", 3, "parameter direction"),
        ("inout parameter", HEAD + "  void f(inout string s);\n};\n", 3, "parameter direction"),
        ("other parameter type", HEAD + "  void f(in long n);\n};\n", 3, "type"),
        ("unsigned type named whole", HEAD + "  unsigned long f();\n};\n", 3, "type"),
        ("wide string result", HEAD + "\n  AString f();\n};\n", 4, "type"),
        ("void parameter", HEAD + "  void f(in void v);\n};\n", 3, "type"),
        ("method annotation", HEAD + "  [noscript] void f();\n};\n", 3, "method annotation"),
        ("parameter annotation", HEAD + "  void f([const] in string s);\n};\n", 3,
         "parameter annotation"),
        ("raises clause", HEAD + "  void f() raises (x);\n};\n", 3, "raises clause"),
        ("overload", HEAD + "  void f();\n  void f(in string s);\n};\n", 4, "overloaded method"),
        ("parameter named twice", HEAD + "  void f(in string a, in string a);\n};\n", 3,
         "parameter"),
        ("other parent", "[uuid(9a8ac988-0d07-4fb9-8732-89d2c4a9749e)]\ninterface I : IBase {};\n",
         2, "parent interface"),
        ("no uuid", "[scriptable]\ninterface I : nsISupports {};\n", 2, "interface"),
        ("bad uuid", "\n[uuid(9a8ac988-0d07-4fb9-8732)]\ninterface I : nsISupports {};\n", 2, "uuid"),
        ("other interface annotation",
         "[function, uuid(9a8ac988-0d07-4fb9-8732-89d2c4a9749e)]\ninterface I : nsISupports {};\n",
         1, "interface annotation"),
        ("forward declaration", "interface nsIFile;\n", 1, "forward declaration"),
        ("typedef", "\ntypedef long T;\n", 2, "typedef"),
        ("native", "native Foo(Foo);\n", 1, "native type"),
        ("other directive", '#include "a.idl"\n#define X 1\n', 2, "preprocessor directive"),
        ("raw code block", "%{C++\n#include <x>\n%}\n", 1, "raw code block"),
        ("unterminated comment", "\n\n/* open", 3, "comment"),
        ("unclosed interface", HEAD + "  void f();\n", 4, "syntax"),
        ("missing semicolon", HEAD + "  void f()\n};\n", 4, "syntax"),
        ("stray character", HEAD + "  void f() = 0;\n};\n", 3, "syntax"),
        ("interface declared twice", HEAD + "};\n" + HEAD + "};\n", 5, "redefinition"),
    ]

    def test_each_construct_outside_the_subset_is_named_with_its_line(self):
        for what, text, line, construct in self.CASES:
            with self.subTest(what):
                with self.assertRaises(IdlError) as caught:
                    parse_text(text, "x.idl")
                e = caught.exception
                self.assertEqual((e.path, e.line, e.construct), ("x.idl", line, construct))
                self.assertTrue(str(e).startswith(f"x.idl:{line}: unsupported {construct}: "),
                                str(e))
                self.assertTrue(e.detail)

    def test_program_reports_the_error_and_fails(self):
        import contextlib
        import io
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".idl", delete=False) as f:
            f.write(HEAD + "  attribute boolean on;\n};\n")
        try:
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                status = idl_reader.main(["idl_reader.py", f.name])
            self.assertEqual(status, 1)
            self.assertIn(f"{f.name}:3: unsupported attribute: attribute boolean on", err.getvalue())
        finally:
            os.unlink(f.name)


if __name__ == "__main__":
    unittest.main()
