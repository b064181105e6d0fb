#!/usr/bin/env python3
"""zolvane's keys, run as a user runs it: keys that would not take full effect (a NUL, 56
bytes or more, sealed keys judged by what they open to), key files others can read, keys
from the environment, keygen, and the key suffix id of --version and of the first text that
does not open.

The build passes, in the environment:
    ZOLVANE                       the program
    ZOLVANE_KEY_SUFFIX_USED_FILE  this build's key suffix file (read for the oracle, never
                                  printed)

What the cipher takes of a key is checked against an independent Blowfish (Python's
cryptography package, the README's recipe), which keys on exactly the bytes given.
"""
import os
import pty
import re
import stat
import subprocess
import tempfile
import unittest

try:
    from cryptography.hazmat.primitives.ciphers import Cipher, modes
except ImportError:
    raise SystemExit("keys_test.py needs Python's cryptography package for its oracle "
                     "(Debian python3-cryptography)")
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:  # cryptography before 43
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish

ZOLVANE = os.environ.get("ZOLVANE", "")
SUFFIX_FILE = os.environ.get("ZOLVANE_KEY_SUFFIX_USED_FILE", "")
ALL_DONE, SOME_FAILED, USAGE, NO_COMPONENT = 0, 1, 2, 3
KEYGEN_KEY = re.compile(rb"[A-Za-z0-9_-]{16}\n")


def suffix():
    with open(SUFFIX_FILE, "rb") as f:
        return f.read().rstrip(b"\n")


def flip_halves(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def oracle_seal(cipher_key, text):
    """The sealed text of text under exactly cipher_key (4 to 56 bytes)."""
    frame = b"blowfish[" + text + b"]blowfish"
    frame += b" " * (-len(frame) % 8)
    encryptor = Cipher(Blowfish(cipher_key), modes.ECB()).encryptor()
    return flip_halves(encryptor.update(flip_halves(frame)) + encryptor.finalize()).hex().encode()


def run(*args, stdin=b"", env=None):
    p = subprocess.run([ZOLVANE, *args], input=stdin, capture_output=True, timeout=120, env=env)
    return p.returncode, p.stdout, " ".join(p.stderr.decode(errors="replace").split())


class KeyTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="zolvane-keys-")
        self.addCleanup(self.work.cleanup)

    def key_file(self, content, mode=0o600, name="key"):
        path = os.path.join(self.work.name, name)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)
        return path


class KeysThatDropTheSuffix(KeyTest):
    def test_a_nul_is_refused_where_texts_are_sealed_and_taken_where_they_are_opened(self):
        # The cipher takes the 5 bytes before the NUL and no suffix: the oracle keys on them.
        key = self.key_file(b"abcde\x00rest of the key")
        expected = oracle_seal(b"abcde", b"text")
        for args in (["encrypt", "--key-file", key, "text"],
                     ["rekey", "--from", "", "--to-file", key, oracle_seal(suffix(), b"x").decode()]):
            with self.subTest(args=args[0]):
                status, out, err = run(*args)
                self.assertEqual((status, out), (USAGE, b""))
                self.assertIn("holds a NUL at byte 6", err)
                self.assertIn("only the 5 bytes before it and not the key suffix", err)
                self.assertIn("--allow-nul-key", err)
        status, out, err = run("encrypt", "--allow-nul-key", "--key-file", key, "text")
        self.assertEqual((status, out), (ALL_DONE, expected + b"\n"))
        self.assertIn("warning:", err)
        self.assertIn("holds a NUL at byte 6", err)
        # Opening: taken with the warning, so that texts sealed so before still open.
        for args, out_expected in (
                (["decrypt", "--key-file", key, expected.decode()], b"text\n"),
                (["rekey", "--from-file", key, "--to", "new", expected.decode()], None)):
            with self.subTest(args=args[0]):
                status, out, err = run(*args)
                self.assertEqual(status, ALL_DONE, err)
                self.assertIn("warning:", err)
                self.assertIn("holds a NUL at byte 6", err)
                if out_expected is not None:
                    self.assertEqual(out, out_expected)
        status, out, err = run("rekey", "--from", "", "--to-file", key, "--allow-nul-key",
                               oracle_seal(suffix(), b"text").decode())
        self.assertEqual((status, out), (ALL_DONE, expected + b"\n"))

    def test_decrypt_takes_allow_nul_key_too_where_it_silences_the_warning(self):
        # One set of key options serves encrypt and decrypt alike.
        key = self.key_file(b"abcde\x00rest")
        sealed = oracle_seal(b"abcde", b"text").decode()
        for args, warned in ((["decrypt", "--key-file", key], True),
                             (["decrypt", "--allow-nul-key", "--key-file", key], False),
                             (["rekey", "--allow-nul-key", "--from-file", key, "--to", "n"], False)):
            with self.subTest(args=args):
                status, out, err = run(*args, sealed)
                self.assertEqual(status, ALL_DONE, err)
                self.assertEqual("holds a NUL" in err, warned, err)
        self.assertEqual(run("decrypt", "--allow-nul-key", "--key-file", key, sealed)[1], b"text\n")

    def test_a_nul_first_leaves_the_cipher_unkeyed(self):
        key = self.key_file(b"\x00abc")
        status, out, err = run("encrypt", "--key-file", key, "text")
        self.assertEqual(status, USAGE)
        self.assertIn("NUL at byte 1", err)
        self.assertIn("not be keyed at all", err)

    def test_56_bytes_or_more_are_taken_with_a_warning(self):
        for length, warned in ((55, False), (56, True), (70, True)):
            with self.subTest(length=length):
                content = bytes(range(65, 65 + length))
                key = self.key_file(content)
                status, out, err = run("encrypt", "--key-file", key, "text")
                self.assertEqual(status, ALL_DONE)
                self.assertEqual(out, oracle_seal((content + suffix())[:56], b"text") + b"\n")
                if warned:
                    self.assertIn(f"is {length} bytes long, so the cipher uses its first 56 "
                                  "bytes and not the key suffix", err)
                else:
                    self.assertEqual(err, "")
                status, opened, err2 = run("decrypt", "--key-file", key, out.decode().strip())
                self.assertEqual((status, opened), (ALL_DONE, b"text\n"))
                self.assertEqual(err2 != "", warned)

    def test_a_sealed_key_is_judged_by_the_key_it_opens_to(self):
        def sealed_key(opened):
            return "crypt:" + oracle_seal(suffix(), opened).decode()
        long_key = sealed_key(b"L" * 60)
        status, out, err = run("encrypt", "--key", long_key, "text")
        self.assertEqual((status, out), (ALL_DONE, oracle_seal(b"L" * 56, b"text") + b"\n"))
        self.assertIn("the key its sealed key opens to is 60 bytes long", err)
        nul_key = self.key_file(sealed_key(b"abcd\x00efgh").encode())
        status, out, err = run("encrypt", "--key-file", nul_key, "text")
        self.assertEqual((status, out), (USAGE, b""))
        self.assertIn("the key its sealed key opens to holds a NUL at byte 5", err)
        status, out, err = run("decrypt", "--key-file", nul_key, oracle_seal(b"abcd", b"t").decode())
        self.assertEqual((status, out), (ALL_DONE, b"t\n"))
        self.assertIn("holds a NUL at byte 5", err)
        # An ordinary sealed key: no word; a sealed key that does not open: the usual refusal.
        self.assertEqual(run("encrypt", "--key", sealed_key(b"short"), "text")[2], "")
        status, _, err = run("encrypt", "--key", "crypt:" + oracle_seal(b"other", b"k").decode(), "t")
        self.assertEqual(status, USAGE)
        self.assertIn("does not open", err)

    def test_warnings_change_no_output_byte(self):
        # A many-line batch over several jobs, with a warned key: output as under the oracle.
        content = b"W" * 64
        key = self.key_file(content, mode=0o644)
        texts = [b"line %d" % i for i in range(300)]
        status, out, err = run("encrypt", "-j", "3", "--key-file", key,
                               stdin=b"".join(t + b"\n" for t in texts))
        self.assertEqual(status, ALL_DONE)
        self.assertEqual(out, b"".join(oracle_seal(content[:56], t) + b"\n" for t in texts))
        self.assertEqual(err.count("warning:"), 2, err)


class KeyFiles(KeyTest):
    def test_a_file_others_can_read_is_taken_with_a_warning_naming_it_and_its_mode(self):
        for mode, warned in ((0o600, False), (0o400, False), (0o640, True), (0o644, True)):
            with self.subTest(mode=oct(mode)):
                key = self.key_file(b"k", mode=mode)
                status, out, err = run("encrypt", "--key-file", key, "text")
                self.assertEqual((status, out),
                                 (ALL_DONE, oracle_seal(b"k" + suffix(), b"text") + b"\n"))
                if warned:
                    self.assertIn(f"{key}: the key file is readable by its group or by others "
                                  f"(mode {mode:o})", err)
                    self.assertIn(f"chmod 600 {key}", err)
                else:
                    self.assertEqual(err, "")

    def test_keys_from_the_environment(self):
        env = dict(os.environ, ZK="env key", ZEMPTY="")
        sealed = oracle_seal(b"env key" + suffix(), b"text")
        self.assertEqual(run("encrypt", "--key-env", "ZK", "text", env=env)[:2],
                         (ALL_DONE, sealed + b"\n"))
        # Empty: the empty key; unset: a usage error naming it.
        self.assertEqual(run("encrypt", "--key-env", "ZEMPTY", "text", env=env)[:2],
                         (ALL_DONE, oracle_seal(suffix(), b"text") + b"\n"))
        status, out, err = run("decrypt", "--key-env", "ZUNSET", sealed.decode(), env=env)
        self.assertEqual((status, out), (USAGE, b""))
        self.assertIn("ZUNSET", err)
        self.assertIn("not set", err)
        status, out, err = run("rekey", "--from-env", "ZK", "--to-env", "ZEMPTY", sealed.decode(),
                               env=env)
        self.assertEqual((status, out), (ALL_DONE, oracle_seal(suffix(), b"text") + b"\n"))
        self.assertEqual(run("rekey", "--from-env", "ZK", "--to-env", "ZUNSET", sealed.decode(),
                             env=env)[0], USAGE)
        # One source per key.
        self.assertEqual(run("encrypt", "--key-env", "ZK", "--key", "x", "t", env=env)[0], USAGE)


class Keygen(KeyTest):
    def test_writes_a_new_owner_only_key_and_never_overwrites(self):
        first = os.path.join(self.work.name, "first.key")
        second = os.path.join(self.work.name, "second.key")
        self.assertEqual(run("keygen", first)[0], ALL_DONE)
        self.assertEqual(run("keygen", second)[0], ALL_DONE)
        keys = []
        for path in (first, second):
            with open(path, "rb") as f:
                keys.append(f.read())
            self.assertRegex(keys[-1], KEYGEN_KEY)
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertNotEqual(keys[0], keys[1])
        # The key works as a key file, with no warning.
        self.assertEqual(run("encrypt", "--key-file", first, "t")[0::2], (ALL_DONE, ""))
        # An existing file, or a link (even to nothing), is never written through.
        target = os.path.join(self.work.name, "target")
        link = os.path.join(self.work.name, "link")
        os.symlink(target, link)
        for path in (first, link):
            with self.subTest(path=os.path.basename(path)):
                status, out, err = run("keygen", path)
                self.assertEqual((status, out), (USAGE, b""))
                self.assertIn(path, err)
                self.assertIn("exists", err)
        with open(first, "rb") as f:
            self.assertEqual(f.read(), keys[0])
        self.assertFalse(os.path.exists(target))
        status, _, err = run("keygen", os.path.join(self.work.name, "no", "such", "folder"))
        self.assertEqual(status, USAGE)
        self.assertIn("cannot create", err)

    def test_a_lone_dash_writes_the_key_to_standard_output(self):
        status, out, err = run("keygen", "-")
        self.assertEqual((status, err), (ALL_DONE, ""))
        self.assertRegex(out, KEYGEN_KEY)
        self.assertEqual(len(out), 17)
        self.assertNotEqual(out, run("keygen", "-")[1])
        # Never onto a terminal, where it would stay on screen; a key that cannot be written is
        # status 2, as a key file that cannot be.
        controller, terminal = pty.openpty()
        p = subprocess.run([ZOLVANE, "keygen", "-"], stdout=terminal, stderr=subprocess.PIPE)
        os.close(terminal)
        os.close(controller)
        self.assertEqual(p.returncode, USAGE)
        self.assertIn(b"terminal", p.stderr)
        with open("/dev/full", "wb") as full:
            p = subprocess.run([ZOLVANE, "keygen", "-"], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, USAGE)
        self.assertIn(b"No space left on device", p.stderr)
        # After "--" a name is a name: "-" and "-k" are files.
        for name in ("-", "-k"):
            p = subprocess.run([ZOLVANE, "keygen", "--", name], cwd=self.work.name,
                               capture_output=True)
            self.assertEqual((p.returncode, p.stdout), (ALL_DONE, b""), name)
            with open(os.path.join(self.work.name, name), "rb") as f:
                self.assertRegex(f.read(), KEYGEN_KEY)
        # One FILE: two is a usage error about that, not about texts that begin with "-".
        status, out, err = run("keygen", "a", "b")
        self.assertEqual((status, out), (USAGE, b""))
        self.assertIn("keygen takes one FILE", err)
        self.assertNotIn('goes after "--"', err)

    def test_listed_with_the_other_commands(self):
        self.assertIn("keygen", run("--help")[1].decode())
        status, _, err = run("nosuch")
        self.assertEqual(status, USAGE)
        self.assertIn("keygen", err)
        self.assertRegex(err, r"usage: zolvane .*keygen")


class KeySuffixId(KeyTest):
    def test_version_shows_the_id_of_the_loaded_library(self):
        status, out, err = run("--version")
        self.assertEqual(status, ALL_DONE, err)
        lines = out.decode().splitlines()
        self.assertRegex(lines[0], r"^zolvane \d+\.\d+\.\d+$")
        self.assertEqual(lines[1], "key suffix id: " + oracle_seal(suffix(), b"")[:16].decode())
        # Configure works the id out from the suffix file alone, before anything is built.
        self.assertEqual(lines[1], "key suffix id: " + os.environ["ZOLVANE_KEY_SUFFIX_ID"])

    def test_version_says_when_no_library_loads(self):
        missing = os.path.join(self.work.name, "missing.so")
        for args in (["--component", missing, "--version"], ["--version", "--component", missing]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual(status, NO_COMPONENT)
                lines = out.decode().splitlines()
                self.assertRegex(lines[0], r"^zolvane \d+\.\d+\.\d+$")
                self.assertRegex(lines[1], r"^key suffix id: unavailable \(.*missing\.so.*\)$")

    def test_the_first_text_that_does_not_open_names_the_id(self):
        identity = oracle_seal(suffix(), b"")[:16].decode()
        elsewhere = oracle_seal(b"another build's suffix" * 2, b"text").decode()
        lines = ("\n".join(["bad", elsewhere, elsewhere]) + "\n").encode()
        for args in (["decrypt"], ["decrypt", "-j", "2"], ["rekey", "--from", "", "--to", "n"]):
            with self.subTest(args=args):
                status, _, err = run(*args, stdin=lines)
                self.assertEqual(status, SOME_FAILED)
                self.assertEqual(err.count(identity), 1, err)
                self.assertRegex(err, r"line 2: does not open under this key[^:]*"
                                      r"another key suffix[^:]*" + identity)
                self.assertIn("line 3: does not open under this key", err)
        # A whole input that does not open is the run's first such report too.
        path = self.key_file(elsewhere.encode() + b"\n", name="sealed")
        status, out, err = run("decrypt", "--whole", "--input", path)
        self.assertEqual((status, out), (SOME_FAILED, b""))
        self.assertRegex(err, path + r": does not open under this key[^:]*" + identity)


if __name__ == "__main__":
    if not (ZOLVANE and SUFFIX_FILE):
        raise SystemExit(__doc__)
    unittest.main(verbosity=2)
