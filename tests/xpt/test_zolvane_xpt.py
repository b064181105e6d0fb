#!/usr/bin/env python3
"""zolvane-xpt as a user runs it: what it prints and its exit status, on the built typelib
and on damaged copies of it; its output when that cannot be written, and out of memory.

Run: python3 tests/xpt/test_zolvane_xpt.py --xpt-tool PATH --typelib PATH
(ZOLVANE_SANITIZED=1 in the environment: the address-space limit is not tried, as the
sanitizer's shadow memory needs more address space than any limit leaves.)
"""

import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_typelibs  # noqa: E402


def _arg(name):
    i = sys.argv.index(name)
    value = sys.argv[i + 1]
    del sys.argv[i:i + 2]
    return value


XPT_TOOL = _arg("--xpt-tool")
TYPELIB = _arg("--typelib")


def run(*args):
    return subprocess.run([XPT_TOOL, *args], capture_output=True, text=True)


class ZolvaneXptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(TYPELIB, "rb") as f:
            cls.good = f.read()
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def variant(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def patched(self, name, at, value):
        data = bytearray(self.good)
        data[at] = value
        return self.variant(name, bytes(data))

    def test_dump_shows_header_directory_and_signatures(self):
        proc = run("dump", TYPELIB)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for line in ("header: typelib version 1.2, 2 interfaces, 205 bytes",
                     "#1 {00000000-0000-0000-c000-000000000046} nsISupports  [unresolved]",
                     "#2 {9a8ac988-0d07-4fb9-8732-89d2c4a9749e} IZolvaneTools  resolved",
                     "flags: 0x80 scriptable",
                     "methods: 4 (slots 3 to 6)",
                     "slot 3: string fingerprint(in ACString)",
                     "slot 4: boolean setKey(in ACString)",
                     "slot 6: ACString decrypt(in string)",
                     "param 1: flags 0xa8 in retval dipper, type 0xb8 ACString",
                     "result: flags 0x00, type 0x06 nsresult"):
            self.assertIn(line, proc.stdout)

    def test_check_accepts_the_built_typelib(self):
        proc = run("check", TYPELIB)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(proc.stdout, r"ok: typelib version 1\.2, 2 interfaces \(1 described here\)")

    def test_refusals(self):
        # (file, command, status, text on stderr)
        version2 = self.patched("v2.xpt", 16, 2)
        cases = [
            (version2, "check", 1, r"version 2\.2: .*would silently read no interface"),
            (version2, "dump", 1, r"would silently read no interface"),
            (self.variant("short.xpt", self.good[:150]), "check", 1,
             r"short\.xpt: truncated: the header gives a file length of 205 bytes, only 150"),
            (self.variant("tiny.xpt", self.good[:20]), "dump", 1, r"truncated: 20 bytes"),
            (self.variant("text.xpt", b"not a typelib at all, just text\n"), "check", 1,
             r"not a typelib"),
            (self.patched("builtin.xpt", 169, 0xA0), "check", 1,
             r"builtinclass \(0x20\) is unknown to a 1\.9 host"),
            (self.patched("jsval.xpt", 0x7e, 0x1A), "check", 1, r"tag 26 \(jsval\)"),
            (os.path.join(self.tmp.name, "missing.xpt"), "check", 2,
             r"missing\.xpt: cannot be read: No such file"),
        ]
        for path, command, status, message in cases:
            with self.subTest(file=os.path.basename(path), command=command):
                proc = run(command, path)
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertRegex(proc.stderr, message)
        # The header is still shown for a version a 1.9 host does not read.
        self.assertIn("header: typelib version 2.2, 2 interfaces", run("dump", version2).stdout)

    def test_every_file_is_processed_and_the_worst_status_wins(self):
        short = self.variant("short2.xpt", self.good[:100])
        proc = run("check", short, TYPELIB, os.path.join(self.tmp.name, "none.xpt"))
        self.assertEqual(proc.returncode, 2)
        self.assertIn("ok:", proc.stdout)
        self.assertIn("truncated", proc.stderr)
        self.assertIn("none.xpt: cannot be read: No such file or directory", proc.stderr)
        proc = run("check", TYPELIB, self.tmp.name)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("zolvane-xpt: %s: cannot be read: Is a directory" % self.tmp.name,
                      proc.stderr)

    def test_usage(self):
        for args in ([], ["dump"], ["list", TYPELIB]):
            with self.subTest(args=args):
                proc = run(*args)
                self.assertEqual(proc.returncode, 2)
                self.assertIn("usage: zolvane-xpt", proc.stderr)
        proc = run("--help")
        self.assertEqual(proc.returncode, 0)
        for line in ("0  every file read", "1  a file is not a typelib a 1.9 host reads",
                     "2  usage error, or a file that cannot be read", "3  out of memory"):
            self.assertIn(line, proc.stdout)

    def test_a_problem_in_every_param_shows_the_first_hundred_and_counts_the_rest(self):
        # 575 methods of 255 params, every flag one 1.9 does not know: 147,201 problems.
        path = self.variant("problems.xpt", hostile_typelibs.problem_descriptor(1))
        proc = run("check", path)
        self.assertEqual(proc.returncode, 1)
        lines = proc.stderr.splitlines()
        self.assertEqual(len(lines), 101)
        name = "(\\\\x01){64}\\.\\.\\. \\(256 bytes\\)"
        self.assertRegex(lines[0], "^zolvane-xpt: %s: interface %s: interface flag bits 0x03 "
                         "are unknown" % (path, name))
        self.assertRegex(lines[2], "interface %s method 0 \\(%s\\) param 0: param flag bits 0x03"
                         % (name, name))
        self.assertEqual(lines[100], "zolvane-xpt: %s: and 147101 more problems not shown: "
                         "146527 unknown param flags, 574 unknown method flags" % path)
        # Every line within its bound: two names of at most 256 bytes each, and labels.
        self.assertLess(max(len(line) for line in lines), 1024)


def _closing_stdout():
    os.close(1)


def _in_address_space(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


class OutputAndMemoryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # A dump some thirty times the file's 565 KB: more than any pipe holds.
        cls.large = os.path.join(cls.tmp.name, "chain.xpt")
        with open(cls.large, "wb") as f:
            f.write(hostile_typelibs.chain_methods(1))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_write_errors_are_a_message_and_status_3(self):
        cases = [("dump", ["dump", TYPELIB]), ("dump of many megabytes", ["dump", self.large]),
                 ("check's ok line", ["check", TYPELIB]), ("--help", ["--help"])]
        for what, args in cases:
            for into in ("a full device", "a closed output"):
                with self.subTest(what, into=into):
                    if into == "a full device":
                        with open("/dev/full", "wb") as full:
                            p = subprocess.run([XPT_TOOL] + args, stdout=full,
                                               stderr=subprocess.PIPE)
                        reason = "No space left on device"
                    else:
                        p = subprocess.run([XPT_TOOL] + args, stderr=subprocess.PIPE,
                                           preexec_fn=_closing_stdout)
                        reason = "Bad file descriptor"
                    self.assertEqual(p.returncode, 3, p.stderr)
                    self.assertEqual(p.stderr.decode(),
                                     "zolvane-xpt: cannot write the output: %s\n" % reason)

    def test_a_closed_pipe_ends_it_quietly_by_sigpipe(self):
        # As sha1sum does, and whether or not the caller ignored the signal.
        for ignored in (False, True):
            with self.subTest(ignored=ignored):
                def setup():
                    signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignored else signal.SIG_DFL)
                p = subprocess.Popen([XPT_TOOL, "dump", self.large], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=setup)
                self.assertEqual(len(p.stdout.read(1)), 1)
                p.stdout.close()
                err = p.stderr.read()
                p.stderr.close()
                self.assertEqual(p.wait(), -signal.SIGPIPE)
                self.assertEqual(err, b"")

    @unittest.skipIf(os.environ.get("ZOLVANE_SANITIZED"), "the sanitizer needs the address space")
    def test_out_of_memory_is_a_message_and_status_3(self):
        # 6 MB of problems: some 70 MB of decoded typelib on a 32-bit target, 130 MB on a
        # 64-bit one, which 40 MB of address space cannot hold; in 1 GB the same file is read,
        # checked and dumped.
        path = os.path.join(self.tmp.name, "problems.xpt")
        with open(path, "wb") as f:
            f.write(hostile_typelibs.problem_descriptor(20))
        for command in ("check", "dump"):
            with self.subTest(command):
                p = subprocess.run([XPT_TOOL, command, path, TYPELIB], capture_output=True,
                                   preexec_fn=_in_address_space(40 << 20))
                self.assertEqual(p.returncode, 3, p.stderr[-2000:])
                self.assertIn(("zolvane-xpt: %s: out of memory\n" % path).encode(), p.stderr)
                # The next file still has its turn.
                self.assertIn(b"IZolvaneTools", p.stdout)
                p = subprocess.run([XPT_TOOL, command, path], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, preexec_fn=_in_address_space(1 << 30))
                self.assertEqual(p.returncode, 1 if command == "check" else 0, p.stderr[-2000:])


if __name__ == "__main__":
    unittest.main()
