#!/usr/bin/env python3
"""zolvane-js at its edges: a source exactly at the 64 MiB cap, line numbers after an
interpreter line, standard input after a script FILE, quit() among queued jobs, load() of a
name holding a NUL, an interactive entry over the cap (a shell built with a 4 KiB cap), a
two-byte string whose units are all bytes, and an ID text of 38 characters without its "}".

Run: test_edges.py --shell PATH --small-cap-shell PATH
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import Terminal  # noqa: E402

ARGS = None
MAX_SOURCE = 64 << 20
SMALL_CAP = 4096
TOOLS = "Cc['@zolvane.org/zolvanetools;1'].createInstance(Ci.IZolvaneTools)"


def run(args, stdin=b"", cwd=None, shell=None):
    p = subprocess.run([shell or ARGS.shell] + args, input=stdin, capture_output=True,
                       timeout=120, cwd=cwd)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


class SourceTest(unittest.TestCase):
    def test_a_source_exactly_at_the_cap_runs(self):
        # Once: 64 MiB through the engine is the slowest case here.
        head = b"print('ran')\n//"
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "cap.js")
            with open(path, "wb") as f:
                f.write(head + b"x" * (MAX_SOURCE - len(head)))
            self.assertEqual(os.path.getsize(path), MAX_SOURCE)
            status, out, err = run([path])
            self.assertEqual((status, out), (0, b"ran\n"), err[:300])
            with open(path, "ab") as f:
                f.write(b"x")
            status, out, err = run([path])
            self.assertNotEqual(status, 0)
            self.assertEqual(out, b"", "one byte over the cap does not run")

    def test_an_interpreter_line_keeps_the_line_numbers(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "hashbang.js")
            with open(path, "wb") as f:
                f.write(b"#!x\nthrow 1\n")
            status, _, err = run([path])
            self.assertNotEqual(status, 0)
            self.assertRegex(err, r"hashbang\.js:2: ")

    def test_standard_input_is_not_run_after_a_script(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "script.js")
            with open(path, "wb") as f:
                f.write(b"print('script')\n")
            status, out, err = run([path], stdin=b"print('standard input')\n")
            self.assertEqual((status, out), (0, b"script\n"), err)

    def test_load_of_a_name_holding_a_nul_is_refused(self):
        # "x" exists: a NUL must not cut the name down to it.
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "x"), "wb") as f:
                f.write(b"print('loaded x')\n")
            status, out, err = run(["-e", "load('x\\0y')"], cwd=d)
            self.assertNotEqual(status, 0)
            self.assertEqual(out, b"", err)
            self.assertEqual(run(["-e", "load('x')"], cwd=d)[:2], (0, b"loaded x\n"))


class JobsTest(unittest.TestCase):
    def test_quit_in_a_job_runs_no_later_job(self):
        status, out, err = run(["-e", "Promise.resolve().then(() => quit(5));"
                                      "Promise.resolve().then(() => print('later job'))",
                                "-e", "print('later option')"])
        self.assertEqual((status, out), (5, b""), err)


class BytesTest(unittest.TestCase):
    def test_two_byte_string_of_byte_values_passes_as_those_bytes(self):
        # A dependent string of a two-byte base keeps two-byte units even where each is 0xFF
        # or below: it must pass, and print, as the same bytes as its one-byte twin.
        # (A literal, not a concatenation: a substring of a rope is taken from its one-byte
        # half.)
        code = ("var t = %s; var wide = '\\u0100%s'.substring(1);"
                "var narrow = '\\xff'.repeat(100);"
                "print(wide === narrow, t.fingerprint(wide) === t.fingerprint(narrow));"
                "print(wide)" % (TOOLS, "\\xff" * 100))
        # In every byte mode the shell has: U+00FF is a byte in the strictest too.
        _, usage, _ = run(["--help"])
        for mode in [[]] + ([["--strict-bytes"]] if b"--strict-bytes" in usage else []):
            status, out, err = run([*mode, "-e", code])
            self.assertEqual((status, out), (0, b"true true\n" + b"\xff" * 100 + b"\n"),
                             (mode, err))

    def test_id_text_of_38_characters_without_its_closing_brace_is_refused(self):
        iid = "9a8ac988-0d07-4fb9-8732-89d2c4a9749e"
        code = ("for (const text of ['{%s}', '%s', '{%s0']) {"
                "  try { print(Components.ID(text).number) } catch (e) { print(e.name) } }"
                % (iid, iid, iid))
        status, out, err = run(["-e", code])
        self.assertEqual((status, out.decode().split()),
                         (0, ["{%s}" % iid] * 2 + ["TypeError"]), err)


class InteractiveTest(unittest.TestCase):
    def test_an_entry_over_the_cap_is_refused_with_a_failing_status(self):
        shell = Terminal(ARGS.small_cap_shell)
        shell.read_until(lambda: b"js> " in shell.output)
        # An array literal left open over more lines than the cap holds, then a good entry.
        shell.type_in(b"[\n")
        for i in range(SMALL_CAP // 8 + 1):
            shell.type_in(b"1, 2, 3,\n")
            shell.read_until(lambda: shell.output.count(b"1, 2, 3,") > i)  # its echo: read
        shell.read_until(lambda: shell.output.count(b"js> ") >= 2)
        shell.type_in(b"print('next entry')\n")
        shell.read_until(lambda: b"next entry\r\n" in shell.output and
                         shell.output.count(b"js> ") >= 3)
        shell.type_in(b"\x04")
        status = shell.finish()
        text = shell.output.decode("utf-8", "replace")
        self.assertIn("typein:1: an entry over", text)
        self.assertNotEqual(status, 0, text[-300:])


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--shell", required=True)
    ap.add_argument("--small-cap-shell", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
