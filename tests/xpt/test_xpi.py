#!/usr/bin/env python3
"""The extension bundle: its entries, its install.rdf read with an XML parser, its typelib
and library being the built ones, and the bundled library loading from its platform
directory through the host runtime.

Run: python3 tests/xpt/test_xpi.py --xpi F --typelib F --library F --version V
                                   --example PROGRAM --readelf PROGRAM
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

ARGS = {}
for name in ("--xpi", "--typelib", "--library", "--version", "--example", "--readelf"):
    i = sys.argv.index(name)
    ARGS[name[2:]] = sys.argv[i + 1]
    del sys.argv[i:i + 2]

RDF = "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}"
EM = "{http://www.mozilla.org/2004/em-rdf#}"
PLATFORM_LIBRARY = "platform/Linux_x86_64-gcc3/components/libZolvaneTools.so"
TYPELIB = "components/IZolvaneTools.xpt"
# What a 1.9 extension manager checks an id against: {GUID} or something@domain.
ID_RE = re.compile(r"^(\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}"
                   r"|[a-z0-9-._]*@[a-z0-9-._]+)$", re.IGNORECASE)


def readelf(*args):
    return subprocess.run([ARGS["readelf"], *args], capture_output=True, text=True,
                          check=True).stdout


def build_id(path):
    m = re.search(r"Build ID: ([0-9a-f]+)", readelf("-n", path))
    return m.group(1) if m else None


class BundleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(ARGS["xpi"])

    def test_holds_the_manifest_the_typelib_and_the_library(self):
        files = sorted(n for n in self.zip.namelist() if not n.endswith("/"))
        self.assertEqual(files, ["components/IZolvaneTools.xpt", "install.rdf", PLATFORM_LIBRARY])

    def test_install_rdf(self):
        text = self.zip.read("install.rdf").decode()
        # Its comments are read by whoever opens the bundle: notes on our own sources stay out.
        for comment in re.findall(r"<!--(.*?)-->", text, re.S):
            self.assertNotRegex(comment, r"typelib-facts|\.in\b|xpi/|target", comment)
        root = ET.fromstring(text)
        self.assertEqual(root.tag, RDF + "RDF")
        manifest = [d for d in root.findall(RDF + "Description")
                    if d.get("about") == "urn:mozilla:install-manifest"]
        self.assertEqual(len(manifest), 1)
        m = manifest[0]

        def one(tag):
            found = m.findall(EM + tag)
            self.assertEqual(len(found), 1, tag)
            return found[0].text.strip()

        self.assertRegex(one("id"), ID_RE)
        self.assertIn("@", one("id"))
        self.assertEqual(one("version"), ARGS["version"])
        self.assertEqual(one("type"), "2")
        self.assertTrue(one("name"))
        self.assertEqual([p.text for p in m.findall(EM + "targetPlatform")], ["Linux_x86_64-gcc3"])
        apps = {}
        for app in m.findall(EM + "targetApplication"):
            d = app.find(RDF + "Description")
            apps[d.find(EM + "id").text] = (d.find(EM + "minVersion").text,
                                            d.find(EM + "maxVersion").text)
        self.assertEqual(apps, {"toolkit@mozilla.org": ("1.9", "1.9.2.*"),
                                "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}": ("3.0", "3.6.*")})

    def test_typelib_is_the_built_one(self):
        with open(ARGS["typelib"], "rb") as f:
            self.assertEqual(self.zip.read(TYPELIB), f.read())

    def test_library_is_the_built_one_in_its_installed_form_and_loads(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.zip.extractall(tmp)
            bundled = os.path.join(tmp, PLATFORM_LIBRARY)
            built_id = build_id(ARGS["library"])
            self.assertIsNotNone(built_id)
            self.assertEqual(build_id(bundled), built_id)
            # The installed form: a RUNPATH, if any, relative to the library's own place (that
            # no installed file names the build tree is the install test's to check).
            dynamic = readelf("-d", bundled)
            self.assertNotIn("(RPATH)", dynamic)
            for line in dynamic.splitlines():
                if "(RUNPATH)" in line:
                    for entry in line.split("[", 1)[1].rstrip("]").split(":"):
                        self.assertTrue(entry.startswith("$ORIGIN"), entry)
            # Stripped: no static symbol table and no debug information, the dynamic symbols
            # a host resolves (NSGetModule) kept.
            sections = readelf("-S", "-W", bundled)
            self.assertNotIn(".symtab", sections)
            self.assertNotIn(".debug_", sections)
            self.assertIn("NSGetModule", readelf("--dyn-syms", "-W", bundled))
            # The host runtime loads the bundled copy from its platform directory; its
            # fingerprint is the built library's.
            from_bundle = subprocess.run([ARGS["example"], "hello", bundled],
                                         capture_output=True, text=True)
            self.assertEqual(from_bundle.returncode, 0, from_bundle.stderr)
            from_build = subprocess.run([ARGS["example"], "hello", ARGS["library"]],
                                        capture_output=True, text=True, check=True)
            self.assertRegex(from_bundle.stdout, r"^[0-9a-f]{40}\n$")
            self.assertEqual(from_bundle.stdout, from_build.stdout)


if __name__ == "__main__":
    unittest.main()
