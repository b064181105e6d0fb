#!/usr/bin/env python3
"""zolvane at the edges the other groups do not reach: inputs exactly at a bound, a partial
last line before a read error, keygen's symbols and mode, the note on texts that do not open
across chunks, and the limits of --whole (met through a build whose interface count is
narrowed, so that its inputs are a few hundred bytes).

    edges_test.py GROUP [GROUP ...]     (groups are the TestCase classes below)

The build passes, in the environment:
    ZOLVANE               the program
    ZOLVANE_SMALL_LIMITS  the same program built with the interface's count at 1,023 hex digits
    ZOLVANE_COMPONENT     the component library, for that program's --component
    ZOLVANE_SALT, ZOLVANE_MASK   the fingerprint's salt and mask
    ZOLVANE_SANITIZED     set when the program carries sanitizers (no address-space limit)
"""
import os
import pty
import stat
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_runs import (ALL_DONE, SANITIZED, SOME_FAILED, USAGE, ZOLVANE, MiB,  # noqa: E402
                      fingerprint, peak_address_space, run, run_groups, run_limited)

SMALL = os.environ.get("ZOLVANE_SMALL_LIMITS", "")
COMPONENT = os.environ.get("ZOLVANE_COMPONENT", "")
KEY_FILE_MOST = 64 * 1024
# The narrowed build: 1,023 digits make 63 whole blocks of 16, 1,008 digits, which hold
# 504 bytes, less the frame's two 9-byte markers.
SMALL_SEALED_DIGITS = 1008
SMALL_PLAIN_BYTES = SMALL_SEALED_DIGITS // 2 - 18


def seal(key: bytes, text: str) -> bytes:
    status, out, err = run("encrypt", "--key", key.decode(), "--", text)
    assert status == ALL_DONE, err
    return out


class Reading(unittest.TestCase):
    def test_read_error_after_a_partial_last_line_counts_that_line(self):
        # The terminal hands out "a\nb", then fails: the line without its LF was read and
        # answered, so the error names the place after it.
        for jobs in ("1", "2"):
            controller, terminal = pty.openpty()
            tty.setraw(terminal)
            os.write(terminal, b"a\nb")
            os.close(terminal)
            p = subprocess.run([ZOLVANE, "fingerprint", "-j", jobs], stdin=controller,
                               capture_output=True, timeout=120)
            os.close(controller)
            self.assertEqual((p.returncode, p.stdout),
                             (SOME_FAILED, fingerprint(b"a") + b"\n" + fingerprint(b"b") + b"\n"))
            self.assertIn("cannot read past line 2:", p.stderr.decode())

    def test_key_file_exactly_at_its_bound_from_a_file_and_a_pipe(self):
        key = b"k" * KEY_FILE_MOST
        expected = seal(b"k" * 56, "x")  # the cipher takes the first 56 bytes
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "key")
            with open(path, "wb") as f:
                f.write(key)
            os.chmod(path, 0o600)
            status, out, err = run("encrypt", "--key-file", path, "x")
            self.assertEqual((status, out), (ALL_DONE, expected), err)
            self.assertIn("warning", err)
            with open(path, "ab") as f:
                f.write(b"k")
            status, out, err = run("encrypt", "--key-file", path, "x")
            self.assertEqual((status, out), (USAGE, b""), "one byte past the bound")
            self.assertIn(str(KEY_FILE_MOST), err)
        for size, status_wanted in ((KEY_FILE_MOST, ALL_DONE), (KEY_FILE_MOST + 1, USAGE)):
            reader, writer = os.pipe()

            def feed(fd=writer, n=size):
                try:
                    os.write(fd, b"k" * n)
                except BrokenPipeError:
                    pass
                os.close(fd)
            feeder = threading.Thread(target=feed)
            feeder.start()
            p = subprocess.run([ZOLVANE, "encrypt", "--key-file", f"/dev/fd/{reader}", "x"],
                               pass_fds=(reader,), capture_output=True, timeout=120)
            os.close(reader)
            feeder.join()
            self.assertEqual(p.returncode, status_wanted, (size, p.stderr))
            if status_wanted == ALL_DONE:
                self.assertEqual(p.stdout, expected)


class Options(unittest.TestCase):
    def test_job_count_bounds(self):
        status, out, err = run("fingerprint", "-j", "1024", "x")
        self.assertEqual((status, out, err), (ALL_DONE, fingerprint(b"x") + b"\n", ""))
        status, out, err = run("fingerprint", "-j", "1025", "x")
        self.assertEqual((status, out), (USAGE, b""))
        self.assertIn("1024", err)

    def test_texts_and_input_file_together_are_refused(self):
        with tempfile.NamedTemporaryFile() as f:
            f.write(b"from the file\n")
            f.flush()
            status, out, err = run("fingerprint", "a", "--input", f.name)
            self.assertEqual((status, out), (USAGE, b""))
            self.assertIn("argument", err)
            self.assertIn("input", err)


class Keygen(unittest.TestCase):
    ALPHABET = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-")

    def test_keys_draw_on_all_64_symbols(self):
        # 300 keys of 16 symbols: a symbol of the 64 is missing from all of them with a
        # chance of (63/64)^4800, below 1e-32.
        seen = set()
        with tempfile.TemporaryDirectory() as d:
            for i in range(300):
                path = os.path.join(d, f"k{i}")
                status, _, err = run("keygen", path)
                self.assertEqual(status, ALL_DONE, err)
                with open(path, "rb") as f:
                    key = f.read()
                self.assertEqual((len(key), key[-1:]), (17, b"\n"))
                seen |= set(key[:-1])
        self.assertEqual(seen, self.ALPHABET)

    def test_mode_is_owner_only_whatever_the_umask(self):
        with tempfile.TemporaryDirectory() as d:
            for umask in (0o377, 0o000):
                path = os.path.join(d, f"key-{umask:o}")
                p = subprocess.run([ZOLVANE, "keygen", path], capture_output=True, timeout=60,
                                   preexec_fn=lambda u=umask: os.umask(u))
                self.assertEqual(p.returncode, ALL_DONE, p.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600, f"umask {umask:o}")


class Keys(unittest.TestCase):
    def test_nul_past_the_bytes_the_cipher_takes_is_no_nul(self):
        # 57 bytes, a NUL, then "b": the cipher takes the first 56 and never meets the NUL,
        # so the key seals (with the warning that the suffix is left out) like its first 57.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "key")
            with open(path, "wb") as f:
                f.write(b"q" * 57 + b"\0b")
            os.chmod(path, 0o600)
            status, out, err = run("encrypt", "--key-file", path, "x")
            self.assertEqual((status, out), (ALL_DONE, seal(b"q" * 57, "x")), err)
            self.assertIn("56", err)
            self.assertNotIn("NUL", err)


class Notes(unittest.TestCase):
    def test_one_note_on_the_first_report_across_chunks(self):
        # 300 texts that do not open: two chunks of arguments. The note on another key suffix
        # goes on the first report's own line, once.
        other = seal(b"another key", "t").strip().decode()
        status, out, err = run("decrypt", "--key", "k", *([other] * 300))
        self.assertEqual((status, out), (SOME_FAILED, b"\n" * 300))
        lines = err.splitlines()
        self.assertEqual(len(lines), 301, err[-300:])  # the reports and the count
        self.assertTrue(all(line.startswith("zolvane: ") for line in lines), lines[:3])
        noted = [i for i, line in enumerate(lines) if "key suffix id" in line]
        self.assertEqual(noted, [0], lines[:3])
        self.assertIn("argument 1: does not open", lines[0])


class WholeLimits(unittest.TestCase):
    def small(self, *args, stdin=b""):
        return run("--component", COMPONENT, *args, stdin=stdin, program=SMALL)

    def test_exact_bounds_of_whole_inputs(self):
        text = bytes(range(256)) * 2
        plain = text[:SMALL_PLAIN_BYTES]
        status, out, err = self.small("encrypt", "--key", "k", "--whole", stdin=plain)
        self.assertEqual(status, ALL_DONE, err)
        sealed = out.rstrip(b"\n")
        self.assertEqual(len(sealed), SMALL_SEALED_DIGITS)
        status, out, err = self.small("encrypt", "--key", "k", "--whole", stdin=plain + b"x")
        self.assertEqual((status, out), (SOME_FAILED, b""), "one byte past the bound")
        self.assertIn(f"at most {SMALL_PLAIN_BYTES} bytes", err)
        # The longest sealed text, with either line ending of its own, opens whole.
        for ending in (b"", b"\n", b"\r\n"):
            status, out, err = self.small("decrypt", "--key", "k", "--whole",
                                          stdin=sealed + ending)
            self.assertEqual((status, out), (ALL_DONE, plain), (ending, err))
        status, out, err = self.small("decrypt", "--key", "k", "--whole",
                                      stdin=sealed + b"\r\n\n")
        self.assertEqual((status, out), (SOME_FAILED, b""), "past the bound and its ending")
        # A line at the bound seals too, and one past it is refused by its number.
        status, out, err = self.small("encrypt", "--key", "k", "--hex-text",
                                      stdin=plain.hex().encode() + b"\n" +
                                      (plain + b"x").hex().encode() + b"\n")
        self.assertEqual((status, out.split(b"\n")[:-1]), (SOME_FAILED, [sealed, b""]), err)
        self.assertIn("line 2: too long to seal", err)


@unittest.skipIf(SANITIZED, "a sanitizer's runtime cannot start under an address-space limit")
class Memory(unittest.TestCase):
    def test_out_of_memory_mid_chunk_writes_none_of_that_chunk(self):
        # A file, so that every read is 64 KiB and the chunks fall where this test says. The
        # second chunk is a 64 MiB sealed text (opened to 32 MiB, written as 64 MiB of hex)
        # and the short lines after its LF in the same read; the room is short of what the
        # output's growth needs once that text's hex is in it. The stop must come at the
        # chunk's boundary whatever the job count: the first chunk's line, and nothing of the
        # failed chunk's partial output.
        S = 32 * MiB
        status, big, err = run("encrypt", "--key", "k", "--whole", stdin=b"\xa5" * S)
        self.assertEqual(status, ALL_DONE, err)
        short = seal(b"k", "x")
        self.assertEqual(len(short), 49)
        data = short + big + short * 2000
        # The big text's LF falls early in a read, so the shorts after it share its chunk.
        self.assertLess((len(short) + len(big)) % (64 * 1024), 64 * 1024 - 4 * len(short))
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "input")
            with open(path, "wb") as f:
                f.write(data)
            outputs = []
            for jobs in ("1", "2"):
                args = ["decrypt", "--key", "k", "--hex-text", "-j", jobs]
                # What the program holds before the long line: its threads, its component.
                base = peak_address_space(*args, lines=short * 2)
                # Reading holds the line's room (up to 4S once grown); opening it the opened
                # text (S) and its hex (2S): 7S. Growing the output past that hex takes 4S more,
                # which fails in any room from about 7.5S to 11S above the base (measured, at
                # -j2); the middle of that.
                status, out, err = run_limited([*args, "--input", path],
                                                            base + 37 * S // 4, b"")
                self.assertEqual(status, SOME_FAILED, (jobs, err))
                self.assertIn("out of memory; stopped", err)
                outputs.append(out)
            self.assertEqual(outputs[0], b"78\n", "the first chunk only")
            self.assertEqual(outputs[1], outputs[0], "-j2 as -j1")


if __name__ == "__main__":
    run_groups(sys.modules[__name__])
