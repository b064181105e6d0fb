#!/usr/bin/env python3
"""The key suffix as a new user meets it: two clones of the source configured under one
home seal alike, the suffix lives in the home (not the clone), the first configure warns that it
made the only copy, and a package or bundle is refused until the suffix file is named
explicitly, then made. Then the rules for whose file it is, through a full configure: a build
folder configured from another suffix file warns with the old and the new key suffix id, a FIFO
is refused at once, and (as root, who can make one) another user's file is refused.

Everything happens under a temporary folder that stands in for the home (HOME set to it,
XDG_CONFIG_HOME unset): the real home is never written.

Environment: ZOLVANE_SOURCE_DIR, ZOLVANE_CMAKE, ZOLVANE_CPACK, ZOLVANE_GENERATOR.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("ZOLVANE_SOURCE_DIR", "")
CMAKE = os.environ.get("ZOLVANE_CMAKE", "cmake")
CPACK = os.environ.get("ZOLVANE_CPACK", "cpack")
GENERATOR = os.environ.get("ZOLVANE_GENERATOR", "Ninja")
# The smallest build that still has the library, the bundle and the package rules.
OPTIONS = ["-DCMAKE_BUILD_TYPE=Release", "-DZOLVANE_BUILD_TESTS=OFF", "-DZOLVANE_BUILD_BENCH=OFF",
           "-DZOLVANE_BUILD_FUZZ=OFF", "-DZOLVANE_BUILD_SCRIPT_HOST=OFF"]
GENERATED = os.path.join("component", "generated", "KeySuffixSlotStamped.cpp")


def clone(destination):
    """A copy of the source as a fresh clone has it: no build trees, no checkout suffix file,
    no fuzz corpora."""
    def left_out(folder, names):
        return [n for n in names if (folder == SOURCE and n in (".git", "build", ".zolvane"))
                or n.startswith("corpus-")]
    shutil.copytree(SOURCE, destination, symlinks=True, ignore=left_out)


class FreshClonesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zolvane-key-suffix-")
        cls.home = os.path.join(cls.work, "home")
        os.mkdir(cls.home)
        cls.env = dict(os.environ, HOME=cls.home)
        cls.env.pop("XDG_CONFIG_HOME", None)
        cls.user_file = os.path.join(cls.home, ".config", "zolvane", "key-suffix")
        cls.runs = {}
        for name in ("a", "b"):
            clone(os.path.join(cls.work, "clone-" + name))
            cls.runs[name] = cls.configure(name)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def configure(cls, name, *extra):
        return subprocess.run([CMAKE, "-S", os.path.join(cls.work, "clone-" + name),
                               "-B", cls.build(name), "-G", GENERATOR, *OPTIONS, *extra],
                              env=cls.env, capture_output=True, text=True)

    @classmethod
    def build(cls, name):
        return os.path.join(cls.work, "build-" + name)

    def run_tool(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True)

    def assertSays(self, result, *words):
        said = " ".join((result.stdout + result.stderr).split())
        for w in words:
            self.assertIn(w, said)

    def test_first_configure_makes_the_home_file_and_warns_it_is_the_only_copy(self):
        first = self.runs["a"]
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertSays(first, "CMake Warning", self.user_file, "the only copy", "back it up")
        self.assertEqual(os.stat(self.user_file).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(self.user_file)).st_mode & 0o777, 0o700)
        for name in ("a", "b"):
            self.assertFalse(os.path.exists(os.path.join(self.work, "clone-" + name, ".zolvane")))

    def test_the_second_clone_names_the_same_file_and_seals_alike(self):
        second = self.runs["b"]
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertSays(second, f"Key suffix: using {self.user_file}")
        self.assertNotIn("CMake Warning", second.stderr)
        with open(os.path.join(self.build("a"), GENERATED), "rb") as a, \
                open(os.path.join(self.build("b"), GENERATED), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_package_and_bundle_need_the_file_named_explicitly(self):
        build = self.build("b")
        for result in (
                self.run_tool(CPACK, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake")),
                self.run_tool(CMAKE, "--build", build, "--target", "zolvane-xpi", "-j", "2")):
            self.assertNotEqual(result.returncode, 0)
            self.assertSays(result, "ZOLVANE_KEY_SUFFIX_FILE", "ZOLVANE_KEY_SUFFIX_EXPLICIT is FALSE")
        self.assertEqual([n for n in os.listdir(build) if n.endswith(".xpi")], [])
        self.assertFalse(os.path.exists(os.path.join(build, "packages")))

        # Named, the same file opens both gates; the bundle is part of the default build again.
        named = self.configure("b", f"-DZOLVANE_KEY_SUFFIX_FILE={self.user_file}")
        self.assertEqual(named.returncode, 0, named.stderr)
        self.assertSays(named, f"Key suffix: using {self.user_file} (from ZOLVANE_KEY_SUFFIX_FILE)")
        built = self.run_tool(CMAKE, "--build", build, "-j", "2")
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        self.assertEqual(len([n for n in os.listdir(build) if n.endswith(".xpi")]), 1)
        packed = self.run_tool(CPACK, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"))
        self.assertEqual(packed.returncode, 0, packed.stdout + packed.stderr)
        # The runtime and the -dev package (tests/package/ checks what each holds).
        self.assertEqual(len([n for n in os.listdir(os.path.join(build, "packages"))
                              if n.endswith(".deb")]), 2)


def write_suffix(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text)


class SuffixFileTrustTest(unittest.TestCase):
    """One build folder of a fresh clone, configured from one file after another."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zolvane-key-suffix-trust-")
        cls.source = os.path.join(cls.work, "clone")
        clone(cls.source)
        cls.build = os.path.join(cls.work, "build")
        cls.first = os.path.join(cls.work, "first")
        cls.second = os.path.join(cls.work, "second")
        write_suffix(cls.first, "F" * 45 + "\n")
        write_suffix(cls.second, "S" * 45 + "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def configure(self, suffix_file):
        # A configure that blocks on the file fails the test instead of hanging it.
        return subprocess.run([CMAKE, "-S", self.source, "-B", self.build, "-G", GENERATOR,
                               *OPTIONS, f"-DZOLVANE_KEY_SUFFIX_FILE={suffix_file}"],
                              capture_output=True, text=True, timeout=300,
                              stdin=subprocess.DEVNULL)

    def said(self, result):
        return " ".join((result.stdout + result.stderr).split())

    def test_another_file_warns_with_both_ids_and_an_untrusted_one_is_refused(self):
        # The ids: the library's figure for each suffix (the first block of the seal of the
        # empty text), by OpenSSL's Blowfish.
        first_id = oracle_id(b"F" * 45)
        second_id = oracle_id(b"S" * 45)
        result = self.configure(self.first)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"Key suffix id: {first_id}", self.said(result))
        self.assertNotIn("another key suffix", self.said(result))
        result = self.configure(self.second)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("CMake Warning", result.stderr)
        self.assertIn(f"key suffix id {first_id} (from {self.first}) before, {second_id} "
                      f"(from {self.second}) now", self.said(result))
        result = self.configure(self.second)
        self.assertNotIn("another key suffix", self.said(result))

        fifo = os.path.join(self.work, "fifo")
        os.mkfifo(fifo)
        result = self.configure(fifo)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("ZOLVANE_KEY_SUFFIX_FILE names a key suffix file that cannot be used: "
                      f'the file "{fifo}" is a FIFO (named pipe), not a regular file', self.said(result))

        if os.geteuid() != 0:
            return  # only root can give a file to another user
        theirs = os.path.join(self.work, "theirs")
        write_suffix(theirs, "T" * 45)
        os.chown(theirs, 65534, 65534)
        result = self.configure(theirs)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f'ZOLVANE_KEY_SUFFIX_FILE names a key suffix file that cannot be used: the '
                      f'file "{theirs}" is owned by', self.said(result))
        self.assertIn("not by you (uid 0) or root", self.said(result))


def oracle_id(suffix):
    import importlib.util
    spec = importlib.util.spec_from_file_location(
        "oracle", os.path.join(SOURCE, "tests/windows/oracle.py"))
    oracle = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(oracle)
    return oracle.seal(oracle.cipher_key(b"", suffix), b"")[:16]


if __name__ == "__main__":
    if not SOURCE:
        raise SystemExit(__doc__)
    unittest.main(verbosity=2)
