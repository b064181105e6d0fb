#!/usr/bin/env python3
"""zolvane stamp, run as a separate process: the build's own library as linked (unstamped/),
stamped from the build's suffix file, is the built library byte for byte; a bundle likewise;
every refusal says what is wrong and writes nothing; the suffix file is taken only when it is
safely the user's; an unstamped library is refused by zolvane and zolvane-js in words; and the
slot's marker is in no program.

    stamp_test.py GROUP      GROUP: Stamp, Refusals, SuffixTrust, Unstamped

The build passes, in the environment:
    ZOLVANE           the program
    ZOLVANE_JS        zolvane-js (absent when the build has no script shell)
    ZOLVANE_LIBRARY   the built library; ZOLVANE_UNSTAMPED the same library as linked
    ZOLVANE_SUFFIX    the build's key suffix file
    ZOLVANE_PROGRAMS  the programs and host library that must not carry the marker (;-separated)
The key suffix ids are checked against an independent Blowfish (tests/windows/oracle.py).
"""
import importlib.util
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ZOLVANE = os.environ.get("ZOLVANE", "")
ZOLVANE_JS = os.environ.get("ZOLVANE_JS", "")
LIBRARY = os.environ.get("ZOLVANE_LIBRARY", "")
UNSTAMPED = os.environ.get("ZOLVANE_UNSTAMPED", "")
SUFFIX = os.environ.get("ZOLVANE_SUFFIX", "")
PROGRAMS = [p for p in os.environ.get("ZOLVANE_PROGRAMS", "").split(";") if p]
LIB_PATH = "platform/Linux_x86_64-gcc3/components/libZolvaneTools.so"
OTHER_PATH = "platform/Other_x86-gcc3/components/libZolvaneTools.so"

spec = importlib.util.spec_from_file_location("oracle", os.path.join(ROOT, "tests/windows/oracle.py"))
oracle = importlib.util.module_from_spec(spec)
spec.loader.exec_module(oracle)


def suffix_id(suffix_file):
    return oracle.seal(oracle.cipher_key(b"", oracle.read_suffix(suffix_file)), b"")[:16]


def marker():
    """The slot's marker, from the sealing layer's header (stored there masked)."""
    header = open(os.path.join(ROOT, "sealing/include/sealing/KeySuffixSlot.h")).read()
    mask = int(re.search(r"kKeySuffixSlotMarkerMask = (0x[0-9A-Fa-f]+)", header).group(1), 16)
    masked = re.search(r"kKeySuffixSlotMaskedMarker\[[^\]]*\] = \{([^}]*)\}", header).group(1)
    return bytes(int(b, 16) ^ mask for b in re.findall(r"0x[0-9A-Fa-f]{2}", masked))


def run(*args, program=None):
    return subprocess.run([program or ZOLVANE, *args], capture_output=True, text=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zolvane-stamp-")
        os.chmod(self.work, 0o700)
        self.secret = oracle.read_suffix(SUFFIX).decode()

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def suffix_file(self, name, content, mode=0o600):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)
        return path

    def bundle(self, name, libraries, compress=False, extra=()):
        """A bundle as scripts/xpi.sh zips one (xpi/zip_bundle.py), holding the given libraries."""
        folder = self.path(name + ".d")
        files = {"install.rdf": b"<RDF/>\n", "components/IZolvaneTools.xpt": b"XPCOM\nTypeLib\r\n",
                 **dict(extra)}
        for inside, source in libraries.items():
            files[inside] = read(source)
        for inside, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, inside)) or folder, exist_ok=True)
            with open(os.path.join(folder, inside), "wb") as f:
                f.write(data)
        out = self.path(name)
        if compress:
            with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
                for inside, data in sorted(files.items()):
                    z.writestr(inside, data)
        else:
            subprocess.run([sys.executable, os.path.join(ROOT, "xpi/zip_bundle.py"), out, folder],
                           check=True)
        return out

    def stamp(self, *args, suffix=None):
        return run("stamp", "--key-suffix-file", suffix or SUFFIX, *args)

    def assertRefused(self, result, *words):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        for word in words:
            self.assertIn(word, result.stderr)
        self.assertNotIn(self.secret, result.stdout + result.stderr)


class Stamp(Work):
    def test_a_stamped_library_is_the_built_one(self):
        out = self.path("stamped.so")
        result = self.stamp(UNSTAMPED, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        built_id = suffix_id(SUFFIX)
        self.assertEqual(result.stdout, f"{out}: key suffix id {built_id}\n")
        self.assertNotIn(self.secret, result.stdout + result.stderr)
        self.assertEqual(read(out), read(LIBRARY), "the stamped library differs from the built one")
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), stat.S_IMODE(os.stat(UNSTAMPED).st_mode))
        version = run("--version", "--component", out)
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertIn(f"key suffix id: {built_id}\n", version.stdout)
        show = run("stamp", "--show", out, UNSTAMPED)
        self.assertEqual((show.returncode, show.stdout),
                         (0, f"{out}: key suffix id {built_id}\n{UNSTAMPED}: unstamped\n"))

    def test_restamp_replaces_the_suffix_and_says_both_ids(self):
        other = self.suffix_file("other", b"O" * 44 + b"!\n")
        out = self.path("restamped.so")
        result = self.stamp("--restamp", LIBRARY, out, suffix=other)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout,
                         f"{out}: key suffix id {suffix_id(other)} (was {suffix_id(SUFFIX)})\n")
        sealed = run("encrypt", "--component", out, "--key", "k", "text")
        self.assertEqual(sealed.stdout.strip(),
                         oracle.seal(oracle.cipher_key(b"k", b"O" * 44 + b"!"), b"text"))
        self.assertEqual(len(read(out)), len(read(LIBRARY)))

    def test_a_bundle_stamped_is_the_bundle_built(self):
        libraries = {LIB_PATH: UNSTAMPED, OTHER_PATH: UNSTAMPED}
        unstamped = self.bundle("unstamped.xpi", libraries)
        built = self.bundle("built.xpi", {LIB_PATH: LIBRARY, OTHER_PATH: LIBRARY})
        self.assertEqual(read(unstamped), read(self.bundle("again.xpi", libraries)),
                         "one folder zipped twice gives two archives")
        show = run("stamp", "--show", unstamped)
        self.assertEqual(show.stdout, f"{unstamped}!{LIB_PATH}: unstamped\n"
                                      f"{unstamped}!{OTHER_PATH}: unstamped\n")
        out = self.path("stamped.xpi")
        result = self.stamp(unstamped, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        built_id = suffix_id(SUFFIX)
        self.assertEqual(result.stdout, f"{out}!{LIB_PATH}: key suffix id {built_id}\n"
                                        f"{out}!{OTHER_PATH}: key suffix id {built_id}\n")
        self.assertEqual(read(out), read(built), "the stamped bundle differs from the built one")
        with zipfile.ZipFile(out) as z:
            self.assertIsNone(z.testzip())


class Refusals(Work):
    def test_each_refusal_names_what_is_wrong_and_writes_nothing(self):
        stamped_bundle = self.bundle("stamped.xpi", {LIB_PATH: LIBRARY})
        two_slots = self.path("two-slots.so")
        with open(two_slots, "wb") as f:
            f.write(read(UNSTAMPED) + read(UNSTAMPED)[-4096:] + marker())
        damaged = self.path("damaged.so")
        data = bytearray(read(LIBRARY))
        data[data.find(marker()) + 20] ^= 1
        with open(damaged, "wb") as f:
            f.write(data)
        cases = [
            ("no slot", ZOLVANE, [], ["no key suffix slot"]),
            ("not a library", SUFFIX, [], ["neither a component library"]),
            ("two slots", two_slots, [], ["more than one key suffix slot"]),
            ("a damaged slot", damaged, [], ["damaged key suffix slot"]),
            ("stamped already", LIBRARY, [], ["stamped already", suffix_id(SUFFIX), "--restamp"]),
            ("a bundle stamped already", stamped_bundle, [], ["stamped already", "--restamp"]),
            ("libraries that disagree",
             self.bundle("mixed.xpi", {LIB_PATH: LIBRARY, OTHER_PATH: UNSTAMPED}), ["--restamp"],
             ["disagree", LIB_PATH, OTHER_PATH, "unstamped"]),
            ("a signed bundle",
             self.bundle("signed.xpi", {LIB_PATH: UNSTAMPED},
                         extra=[("META-INF/zigbert.rsa", b"signature")]), [],
             ["signed", "META-INF/zigbert.rsa", "sign it"]),
            ("a compressed library",
             self.bundle("deflated.xpi", {LIB_PATH: UNSTAMPED}, compress=True), [],
             ["compressed", LIB_PATH]),
            ("a bundle without libraries", self.bundle("empty.xpi", {}), [], ["no component library"]),
            ("a missing file", self.path("missing.so"), [], ["does not exist"]),
        ]
        for name, source, options, words in cases:
            with self.subTest(name):
                out = self.path("out")
                self.assertRefused(self.stamp(*options, source, out), *words)
                self.assertFalse(os.path.lexists(out))
        # --show answers for the good files and fails for the one without a slot.
        show = run("stamp", "--show", UNSTAMPED, ZOLVANE)
        self.assertEqual((show.returncode, show.stdout), (2, f"{UNSTAMPED}: unstamped\n"))
        self.assertIn("no key suffix slot", show.stderr)

    def test_out_is_never_replaced_and_in_never_written(self):
        before = read(UNSTAMPED)
        existing = self.suffix_file("existing", b"keep me")
        link = self.path("link")
        os.symlink(self.path("nowhere"), link)
        for out in (existing, link, UNSTAMPED):
            with self.subTest(out):
                self.assertRefused(self.stamp(UNSTAMPED, out), "exists")
        self.assertEqual(read(existing), b"keep me")
        self.assertFalse(os.path.exists(self.path("nowhere")))
        self.assertEqual(read(UNSTAMPED), before)

    def test_usage(self):
        for args in (["stamp", UNSTAMPED, self.path("out")], ["stamp", "--show"],
                     ["stamp", "--key-suffix-file", SUFFIX, UNSTAMPED],
                     ["stamp", "--show", "--restamp", UNSTAMPED]):
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage: zolvane stamp", result.stderr)


class SuffixTrust(Work):
    def test_suffix_files_that_break_the_rule(self):
        cases = [(b"a" * 44 + b"\n", "holds 44 characters"), (b"a" * 46, "holds 46 characters"),
                 (b"a" * 45 + b"\r\n", "CRLF"), (b"a" * 45 + b"\n\n", "more than one line feed"),
                 (b"a" * 44 + b"\x07", "not printable ASCII at position 45"),
                 (b"", "holds 0 characters"), (b"a" * 100, "more than 48 bytes")]
        for content, fault in cases:
            with self.subTest(fault):
                path = self.suffix_file("bad", content)
                self.assertRefused(self.stamp(UNSTAMPED, self.path("out"), suffix=path),
                                   "--key-suffix-file " + path, "45 printable ASCII characters",
                                   fault)

    def good_suffix(self, name="good", mode=0o600):
        return self.suffix_file(name, self.secret.encode() + b"\n", mode)

    def test_trust(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to make files of another user")
        other = 12345
        owned = self.good_suffix("owned")
        os.chown(owned, other, other)
        writable = self.good_suffix("writable", 0o606)
        open_folder = self.path("open")
        os.mkdir(open_folder)
        os.chmod(open_folder, 0o777)
        in_open = os.path.join(open_folder, "suffix")
        shutil.copy(self.good_suffix("copy"), in_open)
        theirs_in_sticky = os.path.join(self.path("sticky-theirs"), "suffix")
        os.mkdir(os.path.dirname(theirs_in_sticky))
        os.chmod(os.path.dirname(theirs_in_sticky), 0o1777)
        shutil.copy(self.good_suffix("copy2"), theirs_in_sticky)
        os.chown(theirs_in_sticky, other, other)
        their_link = self.path("their-link")
        os.symlink(self.good_suffix("target"), their_link)
        os.lchown(their_link, other, other)
        fifo = self.path("fifo")
        os.mkfifo(fifo, 0o600)
        cases = [
            ("owned by another user", owned, ["owned by user 12345", "of your own"]),
            ("writable by others", writable, ["written by others", "chmod 600"]),
            ("in a folder others can write", in_open, ["others can write", open_folder]),
            ("another user's in a sticky folder", theirs_in_sticky, ["others can write", "mode 1777"]),
            ("a link made by another user", their_link, ["symbolic link made by user 12345"]),
            ("a FIFO", fifo, ["a FIFO", "not a regular file"]),
            ("a device", "/dev/zero", ["a device"]),
        ]
        for name, path, words in cases:
            with self.subTest(name):
                out = self.path("out")
                self.assertRefused(self.stamp(UNSTAMPED, out, suffix=path),
                                   "--key-suffix-file " + path, *words)
                self.assertFalse(os.path.exists(out))

        # Taken: one's own in a sticky folder, one's own link, group-writable with a warning.
        mine_in_sticky = os.path.join(os.path.dirname(theirs_in_sticky), "mine")
        shutil.copy(self.good_suffix("copy3"), mine_in_sticky)
        my_link = self.path("my-link")
        os.symlink(self.good_suffix("my-target"), my_link)
        for name, path, warning in [("mine in a sticky folder", mine_in_sticky, None),
                                    ("my own link", my_link, None),
                                    ("group-writable", self.good_suffix("group", 0o620),
                                     "written by its group")]:
            with self.subTest(name):
                out = self.path("taken-" + name.replace(" ", "-"))
                result = self.stamp(UNSTAMPED, out, suffix=path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read(out), read(LIBRARY))
                if warning:
                    self.assertIn("warning: --key-suffix-file " + path, result.stderr)
                    self.assertIn(warning, result.stderr)
                else:
                    self.assertEqual(result.stderr, "")

    def test_an_unreadable_file_cannot_be_read(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv, to run as a user who cannot read a file")
        nobody = 65534
        folder = self.path("nobody")
        os.mkdir(folder, 0o755)
        os.chmod(self.work, 0o755)
        os.chown(folder, nobody, nobody)
        path = os.path.join(folder, "suffix")
        shutil.copy(self.good_suffix(), path)
        os.chown(path, nobody, nobody)
        os.chmod(path, 0o000)
        as_nobody = ["setpriv", f"--reuid={nobody}", f"--regid={nobody}", "--clear-groups"]
        # Another user runs the build's program only when every folder above it lets others
        # through (a checkout under a private folder does not, such as one made by mktemp -d).
        reach = subprocess.run([*as_nobody, ZOLVANE, "--help"], capture_output=True, timeout=120)
        if reach.returncode != 0:
            self.skipTest(f"nobody cannot run {ZOLVANE} (a folder above it is private)")
        result = subprocess.run([*as_nobody, ZOLVANE, "stamp", "--key-suffix-file", path,
                                 UNSTAMPED, os.path.join(folder, "out")],
                                capture_output=True, text=True, timeout=120)
        self.assertRefused(result, "--key-suffix-file " + path, "cannot be read")


class Unstamped(Work):
    def test_programs_refuse_an_unstamped_library_in_words(self):
        words = "the component carries no key suffix: stamp it with `zolvane stamp`"
        result = run("fingerprint", "--component", UNSTAMPED, "text")
        self.assertEqual((result.returncode, result.stdout), (3, ""))
        self.assertIn(words, result.stderr)
        version = run("--version", "--component", UNSTAMPED)
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertIn("key suffix id: unstamped\n", version.stdout)
        if ZOLVANE_JS:
            js = run("--component", UNSTAMPED, "-e", "print(1)", program=ZOLVANE_JS)
            self.assertEqual((js.returncode, js.stdout), (5, ""))
            self.assertIn(words, js.stderr)

    def test_the_marker_is_in_the_library_alone(self):
        needle = marker()
        self.assertEqual(len(needle), 16)
        self.assertEqual(read(UNSTAMPED).count(needle), 1)
        self.assertEqual(read(LIBRARY).count(needle), 1)
        for program in PROGRAMS:
            with self.subTest(program):
                self.assertNotIn(needle, read(program))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: stamp_test.py GROUP")
    group = sys.argv.pop()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[group])
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
