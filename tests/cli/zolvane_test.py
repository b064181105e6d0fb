#!/usr/bin/env python3
"""Tests of the zolvane program, run as a user runs it: a separate process, arguments,
standard input and output, exit statuses.

    zolvane_test.py GROUP [GROUP ...]     (groups are the TestCase classes below)

The build passes, in the environment:
    ZOLVANE             the program
    ZOLVANE_SALT        the fingerprint's salt, ZOLVANE_MASK its mask (the build settings)
    ZOLVANE_FIXTURE     a component library that registers, but not our component
                        (optional: its test is skipped without it)
    ZOLVANE_SANITIZED   set when the program carries sanitizers (no memory bound then,
                        and no address-space limit: the Limits group skips)

Fingerprints are checked against hashlib, an independent MD5 and SHA-1. Sealing has no
oracle here (the key suffix is the build's secret), so it is checked by round trips,
by determinism, and rekey against decrypt followed by encrypt.
"""
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_runs import (ALL_DONE, MiB, NO_COMPONENT, SANITIZED, SOME_FAILED, USAGE,  # noqa: E402
                      ZOLVANE, fingerprint, ok, peak_address_space, run, run_groups, run_limited)

FIXTURE = os.environ.get("ZOLVANE_FIXTURE", "")


class Fingerprint(unittest.TestCase):
    def test_arguments_and_lines_against_hashlib(self):
        texts = [b"hello", b"", b"caf\xc3\xa9", b"\xff\x80 tail blank "]
        expected = [fingerprint(t) for t in texts]
        self.assertEqual(ok(self, "fingerprint", *[t.decode("latin-1") for t in texts[:2]]),
                         expected[:2])
        # LF and CRLF endings are not part of a line; a last line without an LF counts;
        # a lone "-" reads standard input too.
        stdin = b"hello\n\r\ncaf\xc3\xa9\r\n\xff\x80 tail blank "
        self.assertEqual(ok(self, "fingerprint", stdin=stdin), expected)
        self.assertEqual(ok(self, "fingerprint", "-", stdin=stdin), expected)
        self.assertEqual(ok(self, "fingerprint", stdin=b""), [])

    def test_only_lf_and_crlf_end_a_line(self):
        cases = [  # (input, the texts it holds)
            (b"a\r", [b"a\r"]),
            (b"a\r\r\n", [b"a\r"]),
            (b"a\rb\nc\r\n", [b"a\rb", b"c"]),
            (b"\r", [b"\r"]),
            (b"\r\n\r", [b"", b"\r"]),
        ]
        for stdin, texts in cases:
            self.assertEqual(ok(self, "fingerprint", "-j1", stdin=stdin),
                             [fingerprint(t) for t in texts], stdin)
        # Through sealing, as a user would see it: the CR comes back (in hex, as the warning
        # says).
        status, out, err = run("encrypt", "--key", "k", stdin=b"a\r")
        self.assertEqual(status, ALL_DONE)
        self.assertIn("line 1 ends in a CR", err)
        sealed = out.split(b"\n")[:-1]
        self.assertEqual(ok(self, "decrypt", "--key", "k", "--hex-text", stdin=b"\n".join(sealed)),
                         [b"610d"])

    def test_hex_text_carries_nul_and_line_breaks(self):
        text = b"a\x00b\nc\r\n"
        self.assertEqual(ok(self, "fingerprint", "--hex-text", text.hex().upper()),
                         [fingerprint(text)])

    def test_whole_input_is_one_text(self):
        data = bytes(range(256)) * 3 + b"\n"
        with tempfile.NamedTemporaryFile() as f:
            f.write(data)
            f.flush()
            self.assertEqual(ok(self, "fingerprint", "--whole", stdin=data), [fingerprint(data)])
            self.assertEqual(ok(self, "fingerprint", "--whole", "--input", f.name),
                             [fingerprint(data)])
        # A hex file loses its own line ending; a plain one keeps every byte.
        for ending in (b"", b"\n", b"\r\n"):
            self.assertEqual(ok(self, "fingerprint", "--whole", "--hex-text",
                                stdin=b"61000a" + ending), [fingerprint(b"a\x00\n")], ending)


class SealAndOpen(unittest.TestCase):
    def test_round_trip_on_arguments_and_lines(self):
        texts = ["hello", "blowfish[ inside ]blowfish", "crypt:not a key", "ends in blanks  "]
        sealed = ok(self, "encrypt", "--key", "k1", *texts)
        self.assertEqual(len(sealed), len(texts))
        self.assertEqual(ok(self, "encrypt", "--key", "k1", stdin="\n".join(texts).encode()),
                         sealed, "lines seal as the arguments do")
        self.assertEqual(ok(self, "decrypt", "--key", "k1", *[s.decode() for s in sealed]),
                         [t.encode() for t in texts])
        # Letters of either case open.
        self.assertEqual(ok(self, "decrypt", "--key", "k1", stdin=b"\r\n".join(sealed).upper()),
                         [t.encode() for t in texts])

    def test_key_forms_agree(self):
        plain = ok(self, "encrypt", "--key", "s3cret", "text")
        with tempfile.TemporaryDirectory() as d:
            for ending in (b"", b"\n", b"\r\n"):
                path = os.path.join(d, "key")
                with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as f:
                    f.write(b"s3cret" + ending)
                self.assertEqual(ok(self, "encrypt", "--key-file", path, "text"), plain,
                                 f"key file ending {ending!r}")
        # "crypt:" and the key sealed under the empty key (no key option) is the same key.
        sealed_key = ok(self, "encrypt", "s3cret")[0].decode()
        self.assertEqual(ok(self, "encrypt", "--key", "crypt:" + sealed_key, "text"), plain)
        self.assertNotEqual(ok(self, "encrypt", "--key", "s3creT", "text"), plain)

    def test_sealed_key_that_does_not_open_is_a_usage_error(self):
        other = ok(self, "encrypt", "--key", "x", "s3cret")[0].decode()
        for sealed, reason in [(other, "does not open under the empty key"),
                               ("00", "not a multiple of 16 hex digits"),
                               ("zz", "not hex")]:
            status, out, err = run("encrypt", "--key", "crypt:" + sealed, "text")
            self.assertEqual((status, out), (USAGE, b""), sealed)
            self.assertIn("--key", err)
            self.assertIn(reason, err)

    def test_did_not_open_reports_line_number_and_reason(self):
        good = ok(self, "encrypt", "--key", "k", "one")[0]
        other = ok(self, "encrypt", "--key", "not k", "two")[0]
        cases = [  # (line, why)
            (good, None),
            (other, "does not open under this key"),
            (b"", "empty"),
            (b"0g" + good[2:], "not hex: character 2 is 'g'"),
            (good[:-1], "an odd number of hex digits"),
            (good[:-2], "not a multiple of 16 hex digits"),
            (good[:32], "too short to hold the frame"),
            # A line is judged by form only once it did not open, so a sound start must not
            # let the rest through: a text is not cut at a NUL, and the last digit counts.
            (good + b"\x00", f"not hex: character {len(good) + 1} is 0x00"),
            (good[:-1] + b"g", f"not hex: character {len(good)} is 'g'"),
            (good[:4] + b"\xc3" + good[5:], "not hex: character 5 is 0xc3"),
            (good, None),
        ]
        status, out, err = run("decrypt", "--key", "k", stdin=b"\n".join(c for c, _ in cases))
        self.assertEqual(status, SOME_FAILED)
        # One output line per input line, so that the output stays aligned with the input.
        self.assertEqual(out.split(b"\n")[:-1],
                         [b"one" if why is None else b"" for _, why in cases])
        for number, (_, why) in enumerate(cases, 1):
            if why:
                self.assertIn(f"zolvane: line {number}: {why}", err)
            else:
                self.assertNotIn(f"line {number}:", err)
        self.assertIn("9 of the lines failed", err)

    def test_genuine_empty_text_opens(self):
        for key in ([], ["--key", "k"]):
            empty = ok(self, "encrypt", *key, "")[0]
            self.assertEqual(len(empty), 48)
            self.assertEqual(ok(self, "decrypt", *key, empty.decode(), empty.upper().decode()),
                             [b"", b""])
        # The empty text sealed under another key is no empty text under this one.
        status, _, err = run("decrypt", "--key", "k", ok(self, "encrypt", "")[0].decode())
        self.assertEqual(status, SOME_FAILED)
        self.assertIn("argument 1: does not open under this key", err)

    def test_hex_text_round_trip_of_every_byte(self):
        texts = [bytes(range(256)), b"\x00", b"", b"\n", b"\r\n", b"two\nlines"]
        sealed = ok(self, "encrypt", "--hex-text", "--key", "k",
                    stdin=b"\n".join(t.hex().encode() for t in texts))
        self.assertEqual(ok(self, "decrypt", "--hex-text", "--key", "k", stdin=b"\n".join(sealed)),
                         [t.hex().encode() for t in texts])

    def test_decrypt_refuses_only_what_a_line_cannot_give_back(self):
        # An LF anywhere, and a CR at the end (read back as half of a CRLF), at each place of a
        # longer text too; a NUL anywhere and a CR elsewhere come back as they are.
        breaking = [b"a\nb", b"cr\r", b"\n", b"\r"] + [
            b"x" * at + b"\n" + b"y" * (19 - at) for at in (0, 7, 8, 15, 16, 19)] + [b"x" * 20 + b"\r"]
        fine = [b"fine", b"nul\x00", b"\x00", b"a\rb", b"\rlead", b"\x00\r\x00",
                b"\x8a\x8d\x80\x0b\x0c\x01\x09\x0e" * 3]
        texts = fine[:1] + breaking + fine[1:]
        sealed = ok(self, "encrypt", "--hex-text", *[t.hex() for t in texts])
        status, out, err = run("decrypt", *[s.decode() for s in sealed])
        self.assertEqual(status, SOME_FAILED)
        self.assertEqual(out.split(b"\n")[:-1], fine[:1] + [b""] * len(breaking) + fine[1:])
        for number in range(2, 2 + len(breaking)):
            self.assertIn(f"argument {number}: opens to a text holding an LF or ending in a CR",
                          err)
        self.assertEqual(err.count("--hex-text"), len(breaking))
        # What encrypt took from lines, line-mode decrypt gives back.
        stdin = b"a\rb\nc\x00d\n\x00\n"
        self.assertEqual(ok(self, "decrypt", stdin=b"\n".join(ok(self, "encrypt", stdin=stdin))),
                         stdin.split(b"\n")[:-1])

    def test_encrypt_warns_once_of_a_text_decrypt_cannot_give_back(self):
        for args, stdin, what in [
                (["-j1"], b"ok\na\r\r\nb\r\n", "line 2 ends in a CR"),
                (["-j3"], b"x\n" * 100000 + b"a\r\r\n" * 3, "line 100001 ends in a CR"),
                (["x", "a\nb", "c\r"], b"", "argument 2 holds an LF"),
                (["--", "c\r"], b"", "argument 1 ends in a CR")]:
            status, out, err = run("encrypt", *args, stdin=stdin)
            self.assertEqual(status, ALL_DONE, args)
            self.assertEqual(err.count("warning:"), 1, err)
            self.assertIn(f"zolvane: warning: {what}", err)
            for word in ("--hex-text", "--whole"):
                self.assertIn(word, err)
        # Texts it gives back, and the forms that carry any byte, pass without a word.
        for args, stdin in [([], b"a\rb\r\nc\x00\n"), (["--hex-text", "0d"], b""),
                            (["--whole"], b"a\r\nb\r")]:
            self.assertEqual(run("encrypt", *args, stdin=stdin)[0::2], (ALL_DONE, ""), args)

    def test_sealed_texts_with_blanks_around_them(self):
        sealed = ok(self, "encrypt", "--key", "k", "text")[0]
        for around in (b" %s", b"%s ", b"\t%s\t", b" \t %s \r", b"%s\t "):
            item = around.replace(b"%s", sealed)
            self.assertEqual(ok(self, "decrypt", "--key", "k", item.decode("latin-1")), [b"text"])
            self.assertEqual(ok(self, "decrypt", "--key", "k", "-j2", stdin=item + b"\n" + item),
                             [b"text", b"text"])
            rekeyed = ok(self, "rekey", "--from", "k", "--to", "n", stdin=item)
            self.assertEqual(ok(self, "decrypt", "--key", "n", stdin=rekeyed[0]), [b"text"])
        # A whole sealed file may end in any run of CR and LF (an editor's, a Python opener's).
        data = b"whole\r\n\x00"
        whole = ok(self, "encrypt", "--whole", "--key", "k", stdin=data)[0]
        for ending in (b"", b"\n", b"\n\n", b"\r\n\r\n", b"\n\r\n\n", b" \n"):
            status, out, err = run("decrypt", "--whole", "--key", "k", stdin=whole + ending)
            self.assertEqual((status, out, err), (ALL_DONE, data, ""), ending)
        # Blanks inside a sealed text are still no hex.
        status, _, err = run("decrypt", "--key", "k", sealed[:16].decode() + " " + sealed[16:].decode())
        self.assertEqual(status, SOME_FAILED)
        self.assertIn("not hex: character 17 is ' '", err)

    def test_hex_text_input_that_is_not_hex(self):
        status, out, err = run("encrypt", "--hex-text", "0a", "abc", "xy")
        self.assertEqual(status, SOME_FAILED)
        self.assertEqual(len(out.split(b"\n")), 4)
        self.assertIn("argument 2: an odd number of hex digits (3)", err)
        self.assertIn("argument 3: not hex: character 1 is 'x'", err)

    def test_whole_file_round_trip(self):
        data = bytes(range(256)) * 100 + b"\n\r\n\x00end"
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "data")
            with open(path, "wb") as f:
                f.write(data)
            sealed = ok(self, "encrypt", "--whole", "--key", "k", "--input", path)
            self.assertEqual(len(sealed), 1)
            status, out, err = run("decrypt", "--whole", "--key", "k",
                                   stdin=sealed[0] + b"\n")
            self.assertEqual((status, err), (ALL_DONE, ""))
            self.assertEqual(out, data, "a whole text comes out as its bytes")

    def test_whole_text_that_does_not_open_writes_nothing(self):
        other = ok(self, "encrypt", "--key", "other", "text")[0]
        for sealed, why in [(other, "does not open under this key"), (b"zz", "not hex")]:
            for form in ([], ["--hex-text"]):
                status, out, err = run("decrypt", "--whole", "--key", "k", *form,
                                       stdin=sealed + b"\n")
                self.assertEqual((status, out), (SOME_FAILED, b""), (sealed, form))
                self.assertIn(f"standard input: {why}", err)


class Rekey(unittest.TestCase):
    def test_rekey_equals_decrypt_then_encrypt(self):
        texts = b"\n".join([b"alpha", b"", b"x" * 100, b"crypt:abc"])
        old = ok(self, "encrypt", "--key", "old", stdin=texts)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "new-key")
            with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as f:
                f.write(b"new\n")
            rekeyed = ok(self, "rekey", "--from", "old", "--to-file", path, stdin=b"\n".join(old))
        opened = ok(self, "decrypt", "--key", "old", stdin=b"\n".join(old))
        self.assertEqual(rekeyed, ok(self, "encrypt", "--key", "new", stdin=b"\n".join(opened)))
        self.assertEqual(ok(self, "decrypt", "--key", "new", stdin=b"\n".join(rekeyed)),
                         texts.split(b"\n"))

    def test_line_that_does_not_open_is_written_through(self):
        good = ok(self, "encrypt", "--key", "old", "text")[0]
        foreign = ok(self, "encrypt", "--key", "other", "text")[0]
        lines = [good, foreign, b"not hex at all", good]
        status, out, err = run("rekey", "--from", "old", "--to", "new", stdin=b"\n".join(lines))
        self.assertEqual(status, SOME_FAILED)
        out = out.split(b"\n")[:-1]
        self.assertEqual(out[1:3], lines[1:3], "nothing stored is lost")
        self.assertEqual(ok(self, "decrypt", "--key", "new", out[0].decode(), out[3].decode()),
                         [b"text", b"text"])
        self.assertIn("line 2: does not open under this key; written through unchanged", err)
        self.assertIn("line 3: not hex", err)

    def test_needs_both_keys(self):
        for args in (["--from", "a"], ["--to", "b"], []):
            status, out, err = run("rekey", *args, stdin=b"")
            self.assertEqual((status, out), (USAGE, b""), args)
            self.assertIn("--from", err)
        # The empty key is given, not implied, and the help says so.
        sealed = ok(self, "encrypt", "text")
        rekeyed = ok(self, "rekey", "--from", "", "--to", "new", *[s.decode() for s in sealed])
        self.assertEqual(rekeyed, ok(self, "encrypt", "--key", "new", "text"))
        help_text = ok(self, "rekey", "--help")
        self.assertNotIn(b"None means", b"".join(help_text))
        self.assertIn(b"--from ''", b"\n".join(help_text))


class Arguments(unittest.TestCase):
    def test_double_dash_ends_the_options(self):
        # (arguments, standard input, the texts fingerprinted), as the POSIX utility
        # guidelines have it: after "--" everything is a text, "--" and "-" included; texts
        # may stand before it; before it a lone "-" is standard input.
        cases = [
            (["a", "--", "--"], b"", [b"a", b"--"]),
            (["a", "--", "b"], b"", [b"a", b"b"]),
            (["--", "-"], b"x\n", [b"-"]),
            (["-"], b"x\n", [b"x"]),
            (["-", "--"], b"x\n", [b"x"]),
            (["--"], b"x\ny\n", [b"x", b"y"]),
            (["--", "-", "-"], b"", [b"-", b"-"]),
            (["-", "--", "-"], b"", [b"-", b"-"]),
            (["--", "--", "--"], b"", [b"--", b"--"]),
            (["--", "-hello", "-j2", "--whole", "--component", "x"], b"",
             [b"-hello", b"-j2", b"--whole", b"--component", b"x"]),
            (["-j1", "a", "--", "-j1"], b"", [b"a", b"-j1"]),
            (["a", "-j1", "b", "--", "c"], b"", [b"a", b"b", b"c"]),
            (["--hex-text", "2d", "--", "2d2d"], b"", [b"-", b"--"]),
        ]
        for args, stdin, texts in cases:
            self.assertEqual(ok(self, "fingerprint", *args, stdin=stdin),
                             [fingerprint(t) for t in texts], args)
        # An option's value is not the end of the options, and keys are texts' equals.
        self.assertEqual(ok(self, "encrypt", "--key", "--", "--", "-"),
                         ok(self, "encrypt", "--key=--", "--", "-"))
        sealed = ok(self, "encrypt", "--key", "k", "--", "-", "--")
        self.assertEqual(ok(self, "decrypt", "--key", "k", "--", *[t.decode() for t in sealed]),
                         [b"-", b"--"])
        # The README's own line, with a text that is "-": sealed, not read from the input.
        self.assertEqual(ok(self, "encrypt", "--key", "k", "--", "-", stdin=b"from stdin\n"),
                         ok(self, "encrypt", "--key", "k", "--hex-text", "2d"))

    def test_help_says_what_each_command_takes(self):
        status, out, _ = run("fingerprint", "--help")
        self.assertEqual(status, ALL_DONE)
        self.assertRegex(out, rb"\n  -j,--jobs N {2,}Spread")
        self.assertNotIn(b"N:N", out)
        # keygen's help is keygen's: no batch notes or statuses.
        status, out, _ = run("keygen", "--help")
        self.assertEqual(status, ALL_DONE)
        self.assertIn(b"Exit status: 0 the key was written; 2 ", out)
        for batch_only in (b"inputs failed", b"standard input, one per line", b"3 the"):
            self.assertNotIn(batch_only, out)
        # The hint about texts is given where a text was likely meant, and only there.
        for args, hinted in [(["--bogus"], False), (["keygen", "a", "b"], False),
                             (["fingerprint", "--bogus"], True), (["encrypt", "-hello"], True)]:
            status, out, err = run(*args)
            self.assertEqual((status, out), (USAGE, b""), args)
            self.assertEqual('goes after "--"' in err, hinted, (args, err))


class Batches(unittest.TestCase):
    def test_output_keeps_input_order_with_several_jobs(self):
        # Lines of very different lengths, so that chunks finish out of order.
        lines = [(b"%d " % i) * (1 + (i * 7919) % 500) for i in range(30000)]
        stdin = b"\n".join(lines) + b"\n"
        expected = [fingerprint(line) for line in lines]
        for jobs in ("1", "3", "8"):
            self.assertEqual(ok(self, "fingerprint", "-j", jobs, stdin=stdin), expected,
                             f"{jobs} jobs")
        one = ok(self, "encrypt", "-j1", "--key", "k", stdin=stdin)
        self.assertEqual(ok(self, "encrypt", "-j", "4", "--key", "k", stdin=stdin), one)
        self.assertEqual(ok(self, "decrypt", "-j", "4", "--key", "k", stdin=b"\n".join(one)),
                         lines)

    def test_failures_keep_their_line_numbers_across_jobs(self):
        good = ok(self, "encrypt", "x")[0]
        lines = [good] * 50000
        bad = [7, 20000, 49999]
        for i in bad:
            lines[i] = b"zzz"
        status, out, err = run("decrypt", "-j", "4", stdin=b"\n".join(lines))
        self.assertEqual(status, SOME_FAILED)
        self.assertEqual([f"zolvane: line {i + 1}: not hex: character 1 is 'z'" for i in bad],
                         err.splitlines()[:-1])
        self.assertEqual(out.count(b"x\n"), 50000 - 3)

    @unittest.skipIf(SANITIZED, "sanitizers hold on to memory of their own")
    def test_memory_stays_bounded_on_a_large_stream(self):
        # 256 MiB of 64 KiB lines through 4 jobs: the program must not hold the stream.
        line = b"z" * 65535 + b"\n"
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        p = subprocess.Popen([ZOLVANE, "fingerprint", "-j4"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE)
        out = []
        reader = threading.Thread(target=lambda: out.append(p.stdout.read()))
        reader.start()
        for _ in range(4096):
            p.stdin.write(line)
        p.stdin.close()
        reader.join()
        self.assertEqual(p.wait(), ALL_DONE)
        self.assertEqual(out[0], (fingerprint(line[:-1]) + b"\n") * 4096)
        peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        self.assertGreaterEqual(peak_kib, before)
        self.assertLess(peak_kib, 48 * 1024, "peak resident set in KiB")

    def test_progress_line_on_a_terminal(self):
        # A batch longer than a second keeps a progress line on a terminal, and clears it.
        controller, terminal = pty.openpty()
        p = subprocess.Popen([ZOLVANE, "fingerprint", "-j2"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        for _ in range(15):
            p.stdin.write(b"line\n" * 1000)
            p.stdin.flush()
            time.sleep(0.1)
        p.stdin.close()
        self.assertEqual(p.wait(timeout=60), ALL_DONE)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        self.assertIn(b"\rzolvane fingerprint: ", shown)
        self.assertIn(b"lines done", shown)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-40:])
        # Not a terminal: no progress line at all.
        status, _, err = run("fingerprint", stdin=b"line\n" * 1000)
        self.assertEqual((status, err), (ALL_DONE, ""))

    @unittest.skipUnless(shutil.which("parallel"), "GNU parallel is not installed")
    def test_gnu_parallel_pipe_gives_the_single_run_output(self):
        stdin = b"".join(b"record %06d of the batch\n" % i for i in range(20000))
        single = ok(self, "encrypt", "-j1", "--key", "k", stdin=stdin)
        p = subprocess.run(["parallel", "--will-cite", "--pipe", "--keep-order", "--block", "64k",
                            "-j4", ZOLVANE, "encrypt", "-j1", "--key", "k"],
                           input=stdin, capture_output=True, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.split(b"\n")[:-1], single)


class Failures(unittest.TestCase):
    def test_component_that_cannot_be_loaded_or_created(self):
        with tempfile.TemporaryDirectory() as d:
            broken = os.path.join(d, "libBroken.so")
            with open(broken, "wb") as f:
                f.write(b"not a library\n")
            cases = [
                (os.path.join(d, "none.so"), ["cannot load the component", "no such file",
                                              "none.so"]),
                (broken, ["cannot load the component", "not a loadable library", broken]),
                (d, ["cannot load the component", os.path.join(d, "libZolvaneTools.so")]),
            ]
            if FIXTURE:
                cases.append((FIXTURE, ["cannot create the component",
                                        "@zolvane.org/zolvanetools;1"]))
            for path, words in cases:
                # The option is global: before the command as after it.
                for args in (["fingerprint", "--component", path, "x"],
                             ["--component", path, "fingerprint", "x"]):
                    status, out, err = run(*args)
                    self.assertEqual((status, out), (NO_COMPONENT, b""), args)
                    for word in words:
                        self.assertIn(word, err)

    def test_default_component_is_found_beside_the_program_not_the_working_directory(self):
        self.assertEqual(ok(self, "fingerprint", "x"), [fingerprint(b"x")])
        status, out, err = run("fingerprint", "x", cwd="/")
        self.assertEqual((status, out), (ALL_DONE, fingerprint(b"x") + b"\n"))
        with tempfile.TemporaryDirectory() as d:
            moved = os.path.join(d, "zolvane")
            shutil.copy(ZOLVANE, moved)
            # The copy still finds the host library (its RUNPATH is relative to it too),
            # and looks for the component beside itself even from the program's old folder.
            host_library = [line.split("=>")[1].split()[0] for line in
                            subprocess.run(["ldd", ZOLVANE], capture_output=True, text=True)
                            .stdout.splitlines() if "libxpcom.so" in line][0]
            p = subprocess.run([moved, "fingerprint", "x"], capture_output=True,
                               cwd=os.path.dirname(ZOLVANE),
                               env=dict(os.environ,
                                        LD_LIBRARY_PATH=os.path.dirname(host_library)))
            self.assertEqual(p.returncode, NO_COMPONENT)
            self.assertIn(d, p.stderr.decode())

    def test_usage_errors(self):
        cases = [
            ["fingerprint", "--no-such-option"],
            ["no-such-command"],
            [],
            ["encrypt", "--key", "a", "--key-file", "f", "x"],
            ["encrypt", "-j", "0", "x"],
            ["fingerprint", "--whole", "x"],
        ]
        for args in cases:
            status, out, err = run(*args)
            self.assertEqual((status, out), (USAGE, b""), args)
            self.assertIn("usage: zolvane", err, args)

    def test_texts_that_look_like_options(self):
        # A cluster that begins with an option the command has would be read as that
        # option (the help, a job count): refused, naming "--", like an unknown option.
        for args in (["encrypt", "--key", "k", "-hello"], ["fingerprint", "-hx"],
                     ["fingerprint", "-h2"], ["fingerprint", "-jx"], ["-hello", "fingerprint"],
                     ["fingerprint", "-abc"], ["fingerprint", "--foo"]):
            status, out, err = run(*args)
            self.assertEqual((status, out), (USAGE, b""), args)
            self.assertIn('goes after "--"', err, args)
            self.assertIn("usage: zolvane", err, args)
        # What stays as it was: "--", a negative number, a joined job count, -h alone, and
        # an option's value that begins with "-".
        for args, text in [(["fingerprint", "--", "-hello", "-h"], [b"-hello", b"-h"]),
                           (["fingerprint", "-5"], [b"-5"]),
                           (["fingerprint", "-j2", "x"], [b"x"])]:
            self.assertEqual(ok(self, *args), [fingerprint(t) for t in text], args)
        self.assertEqual(ok(self, "encrypt", "--key", "-hello", "x"),
                         ok(self, "encrypt", "--key=-hello", "x"))
        status, out, _ = run("fingerprint", "-h")
        self.assertEqual(status, ALL_DONE)
        self.assertIn(b"Usage: zolvane fingerprint", out)

    def test_messages_say_what_was_wrong(self):
        for args, words in [
                (["frobnicate"], ["frobnicate: no such command",
                                  "fingerprint, encrypt, decrypt, rekey, keygen and stamp"]),
                ([], ["a command is needed"]),
                (["fingerprint", "-j", "abc", "x"], ["-j takes the number of threads",
                                                     "from 1 to 1024", '"abc"']),
                (["fingerprint", "-j", "1025", "x"], ["-j takes the number of threads"])]:
            status, out, err = run(*args)
            self.assertEqual((status, out), (USAGE, b""), args)
            for word in words:
                self.assertIn(word, err, args)
            self.assertNotIn("subcommand", err)
            self.assertNotIn("not in range", err)

    def test_input_that_cannot_be_read(self):
        # Before anything was processed: status 2, in one wording naming why, whether the
        # input cannot be opened or cannot be read.
        with tempfile.TemporaryDirectory() as d:
            missing = os.path.join(d, "missing")
            for path, why in ((d, "Is a directory"), (missing, "No such file or directory")):
                for form in ([], ["--whole"]):
                    status, out, err = run("fingerprint", "--input", path, *form)
                    self.assertEqual((status, out, err), (USAGE, b"", f"zolvane: {path}: cannot read: {why}\n"),
                                     form)
        # A device error: a terminal whose other side closed reads what it holds, then
        # fails. After output was written that is status 1, naming where it stopped.
        for held, status, out, words in [
                (b"one\ntwo\n", SOME_FAILED, [fingerprint(b"one"), fingerprint(b"two")],
                 "standard input: cannot read past line 2: Input/output error"),
                (b"", USAGE, [], "standard input: cannot read: Input/output error")]:
            for jobs in ("1", "3"):
                controller, terminal = pty.openpty()
                tty.setraw(terminal)
                os.write(terminal, held)
                os.close(terminal)
                p = subprocess.run([ZOLVANE, "fingerprint", "-j", jobs], stdin=controller,
                                   capture_output=True, timeout=120)
                os.close(controller)
                self.assertEqual((p.returncode, p.stdout.split(b"\n")[:-1]), (status, out),
                                 (held, jobs))
                self.assertIn(words, p.stderr.decode())

    def test_key_file_that_cannot_be_read(self):
        with tempfile.TemporaryDirectory() as d:
            for path, reason in [(os.path.join(d, "missing"), "No such file or directory"),
                                 (d, "Is a directory")]:
                for option in (["encrypt", "--key-file"], ["rekey", "--to", "t", "--from-file"]):
                    status, out, err = run(*option, path, "x")
                    self.assertEqual((status, out), (USAGE, b""), (option, path))
                    self.assertIn(path, err)
                    self.assertIn(reason, err)

    def test_help_and_version(self):
        status, out, _ = run("--help")
        self.assertEqual(status, ALL_DONE)
        for word in (b"fingerprint", b"encrypt", b"decrypt", b"rekey", b"Exit status", b"3 the"):
            self.assertIn(word, out)
        self.assertIn(b'goes after "--"', out)
        for command in ("fingerprint", "encrypt", "decrypt", "rekey"):
            status, out, _ = run(command, "--help")
            self.assertEqual(status, ALL_DONE)
            self.assertIn(b"Exit status", out)
            self.assertIn(b'goes after "--"', out)
            self.assertIn(b"standard input", out)
        status, out, _ = run("encrypt", "--help")
        self.assertIn(b"visible to other users", out)
        status, out, _ = run("--version")
        self.assertEqual((status, out.split()[0]), (ALL_DONE, b"zolvane"))

    def test_output_that_cannot_be_written(self):
        with open("/dev/full", "wb") as full:
            p = subprocess.run([ZOLVANE, "fingerprint", "x"], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, SOME_FAILED)
        self.assertIn(b"cannot write the output: No space left on device", p.stderr)
        # Help too: a help that reached no reader is no success.
        for args in (["--help"], ["encrypt", "--help"]):
            with open("/dev/full", "wb") as full:
                p = subprocess.run([ZOLVANE, *args], stdout=full, stderr=subprocess.PIPE)
            self.assertEqual(p.returncode, SOME_FAILED, args)
            self.assertIn(b"No space left on device", p.stderr)

    def test_a_closed_pipe_ends_the_program_quietly(self):
        # As sha1sum does under `| head -1`: killed by SIGPIPE (a shell sees 141), with
        # nothing on standard error, on one thread and on the default's several. The input is
        # far larger than a pipe holds, so the program is still writing when the reader goes.
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big")
            with open(big, "wb") as f:
                f.write(b"".join(b"%d\n" % i for i in range(300000)))
            for args in (["fingerprint", "-j1"], ["fingerprint"], ["encrypt", "--whole"]):
                with open(big, "rb") as stdin, tempfile.TemporaryFile() as err:
                    p = subprocess.Popen([ZOLVANE, *args], stdin=stdin, stdout=subprocess.PIPE,
                                         stderr=err)
                    if args[0] == "fingerprint":
                        self.assertEqual(p.stdout.readline(), fingerprint(b"0") + b"\n")
                    p.stdout.close()
                    self.assertEqual(p.wait(timeout=120), -signal.SIGPIPE, args)
                    err.seek(0)
                    self.assertEqual(err.read(), b"", args)
            # The same through a shell, as a user types it.
            p = subprocess.run(["bash", "-c", '"$0" fingerprint < "$1" | head -1; '
                                'echo "${PIPESTATUS[0]}" >&2', ZOLVANE, big],
                               capture_output=True, timeout=120)
            self.assertEqual((p.stdout, p.stderr), (fingerprint(b"0") + b"\n", b"141\n"))


# The most the component takes: the interface's 2^31 - 1 sealed digits, in whole 16-digit
# blocks, halved, less the two 9-byte markers of the frame.
MOST_PLAIN_BYTES = (2**31 - 1) // 16 * 16 // 2 - 18


@unittest.skipIf(SANITIZED, "ASan cannot start under an address-space limit, and its shadow "
                            "memory makes a 1 GiB text beyond a CI machine")
class Limits(unittest.TestCase):
    JOB_COUNTS = (["-j", "2"], [])  # and the default, the cores we may use (at most 8)

    def test_out_of_memory_stops_the_batch_in_words(self):
        # A line whose sealing outgrows the limit (a worker runs out) and one that cannot
        # even be read (the reader runs out): either way the lines before it are written,
        # in order, and nothing after it.
        short = b"short\n" * 3
        for jobs in self.JOB_COUNTS:
            args = ["encrypt", "--key", "k", *jobs]
            expected = b"".join(s + b"\n" for s in ok(self, *args, stdin=short))
            room = peak_address_space(*args, lines=short) + 130 * MiB
            for long_line in (33_000_000, 200_000_000):
                status, out, err = run_limited(args, room,
                                               short + b"x" * long_line + b"\ntail\n")
                self.assertEqual((status, out), (SOME_FAILED, expected), (jobs, long_line))
                self.assertEqual(err, "zolvane: out of memory; stopped\n")

    def test_threads_that_cannot_start(self):
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("one core: the default runs on one thread")
        # Room for everything but a thread's stack (8 MiB, run_limited).
        room = peak_address_space("fingerprint", "-j1", lines=b"x\n") + 6 * MiB
        default_jobs = min(len(os.sched_getaffinity(0)), 8)
        for jobs, threads in ((["-j", "300"], 300), ([], default_jobs)):
            status, out, err = run_limited(["fingerprint", *jobs], room, b"x\n" * 1000)
            self.assertEqual((status, out), (SOME_FAILED, b""), jobs)
            self.assertIn(f"zolvane: cannot start {threads} threads", err)
            self.assertIn("Resource temporarily unavailable", err)

    def test_a_line_that_does_not_end_is_said_refused_once_it_passes_the_limit(self):
        # As `zolvane encrypt < /dev/zero` meets it: the refusal is said while the line still
        # runs on, once, and the line's end is still looked for (here, the end of the input).
        p = subprocess.Popen([ZOLVANE, "encrypt", "-j1"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        said = threading.Event()
        length = MOST_PLAIN_BYTES + 40 * MiB

        def feed():
            block = b"\0" * MiB
            for _ in range(length // MiB):
                p.stdin.write(block)
            p.stdin.write(b"\0" * (length % MiB))
            said.wait(timeout=120)  # bounds only a failing run
            p.stdin.write(b"\n")
            p.stdin.close()
        feeder = threading.Thread(target=feed)
        feeder.start()
        first = p.stderr.readline().decode()
        said.set()
        out = p.stdout.read()
        rest = p.stderr.read().decode()
        feeder.join()
        self.assertEqual(p.wait(), SOME_FAILED)
        so_far = re.fullmatch(r"zolvane: line 1: too long to seal: more than (\d+) bytes; the "
                              f"component takes at most {MOST_PLAIN_BYTES} bytes; refused, and "
                              r"read on to its end\n", first)
        self.assertTrue(so_far, first)
        self.assertLess(int(so_far.group(1)), length)
        self.assertEqual(out, b"\n")
        self.assertEqual(rest.count("line 1:"), 1, rest)
        self.assertIn(f"line 1: too long to seal: {length} bytes", rest)

    def test_text_too_long_for_the_component(self):
        # Refused before the call, naming the limit, the line and its length (a CRLF's CR
        # not counted); the lines around it pass. The line is not held whole: the reader
        # keeps its start and counts the rest, so it is refused in the room of about 1.5
        # copies of the limit (growing its buffer to hold the start), where holding the
        # line took 3 (and on a 32-bit target could not be done at all).
        sealed = ok(self, "encrypt", "--key", "k", "a", "b")
        room = peak_address_space("encrypt", "--key", "k", "-j1", lines=b"a\n") + \
            MOST_PLAIN_BYTES * 8 // 5
        for length, ending in ((MOST_PLAIN_BYTES + 1, b"\n"), (MOST_PLAIN_BYTES + 9 * MiB, b"\r\n")):
            line = b"z" * (length - 1) + b"\r" + ending  # the text's own CR, then the ending
            if ending == b"\n":
                line = b"z" * length + ending
            status, out, err = run_limited(["encrypt", "--key", "k", "-j1"], room,
                                           b"a\n" + line + b"b\n")
            self.assertEqual(status, SOME_FAILED, err)
            self.assertEqual(out.split(b"\n")[:-1], [sealed[0], b"", sealed[1]])
            self.assertIn(f"zolvane: line 2: too long to seal: {length} bytes; the "
                          f"component takes at most {MOST_PLAIN_BYTES} bytes", err)
        # --whole refuses an input that passes the limit, without reading it all.
        with tempfile.TemporaryDirectory() as d:
            for command, size, words in [
                    (["encrypt"], MOST_PLAIN_BYTES + 1, "too long to seal"),
                    (["decrypt"], 2**31, "too long to open"),
                    (["fingerprint"], 2**32, "too long to fingerprint")]:
                path = os.path.join(d, "sparse")
                with open(path, "wb") as f:
                    f.truncate(size)
                status, out, err = run(*command, "--whole", "--input", path)
                self.assertEqual((status, out), (SOME_FAILED, b""), command)
                self.assertIn(f"{path}: {words}: more than", err)
            # From a pipe, reading stops as soon as the input passes the limit.
            status, out, err = run("encrypt", "--whole", "--input", "/dev/zero")
            self.assertEqual((status, out), (SOME_FAILED, b""))
            self.assertIn(f"/dev/zero: too long to seal: more than {MOST_PLAIN_BYTES} bytes", err)


if __name__ == "__main__":
    run_groups(sys.modules[__name__])
