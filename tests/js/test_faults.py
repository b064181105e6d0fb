#!/usr/bin/env python3
"""zolvane-js against what it must survive: promise jobs and async functions, quit from
anywhere, running out of memory, bytes against `zolvane`, output that cannot be written,
sources without end, a component folder, and one native object met by several creations.

Run: test_faults.py --shell PATH --testing-shell PATH --zolvane PATH --component PATH
                    --shared-component PATH [--no-address-limit REASON] [--wrapper COMMAND]

--wrapper runs every shell under COMMAND (split as a shell would), e.g. valgrind memcheck with
--error-exitcode=99, so a memory error fails the case that met it.
"""

import argparse
import os
import resource
import shlex
import subprocess
import sys
import tempfile
import unittest

ARGS = None
CONTRACT = "@zolvane.org/zolvanetools;1"
TOOLS = "Cc['%s'].createInstance(Ci.IZolvaneTools)" % CONTRACT


def shell_command(shell=None):
    return shlex.split(ARGS.wrapper) + [shell or ARGS.shell]


def run(args, shell=None, stdin=b"", preexec=None, stdout=subprocess.PIPE):
    p = subprocess.run(shell_command(shell) + args, input=stdin if stdin is not None else None,
                       stdout=stdout, stderr=subprocess.PIPE, timeout=120, preexec_fn=preexec)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def zolvane(args, stdin=b""):
    p = subprocess.run([ARGS.zolvane] + args, input=stdin, capture_output=True, timeout=60,
                       check=True)
    return p.stdout


def script_file(text_bytes):
    f = tempfile.NamedTemporaryFile(prefix="zolvane-js-", suffix=".js", delete=False)
    f.write(text_bytes)
    f.close()
    return f.name


class JobsAndQuitTest(unittest.TestCase):
    # (what, args, status, stdout, stderr pattern or None)
    CASES = [
        ("a promise reaction", ["-e", "Promise.resolve(1).then(v => print(v))"], 0, b"1\n", None),
        ("an async function", ["-e", "async function f() { await null; print('after await') } f()"],
         0, b"after await\n", None),
        ("jobs run after each -e", ["-e", "Promise.resolve().then(() => print('job'))",
                                    "-e", "print('next')"], 0, b"job\nnext\n", None),
        ("a job's exception is reported", ["-e", "Promise.resolve().then(() => { throw new Error('in job') })",
                                           "-e", "print('next')"], 3, b"next\n", r"-e:1: Error: in job"),
        ("an async function's exception", ["-e", "(async () => { await 0; throw new TypeError('late') })()"],
         3, b"", r"TypeError: late"),
        ("a handled rejection is no failure", ["-e", "Promise.reject(5).catch(v => print('caught', v))"],
         0, b"caught 5\n", None),
        ("quit in a job", ["-e", "Promise.resolve().then(() => quit(9))", "-e", "print('no')"], 9, b"",
         None),
        ("quit in the report of an exception", ["-e", "throw {toString() { quit(21) }}",
                                                "-e", "print('after')"], 21, b"", None),
    ]

    def test_cases(self):
        for what, args, status, out, err in self.CASES:
            with self.subTest(what):
                got_status, got_out, got_err = run(args)
                self.assertEqual((got_status, got_out), (status, out), got_err)
                if err:
                    self.assertRegex(got_err, err)


class OutOfMemoryTest(unittest.TestCase):
    # Each arms the toolkit's failure injection just before a native allocates.
    CASES = [
        ("print", "print('a text longer than the short-string buffer')"),
        ("a method's string argument", "t.decrypt('0'.repeat(100))"),
        ("createInstance", "Cc['%s'].createInstance()" % CONTRACT),
    ]

    def test_injected_failures(self):
        for what, call in self.CASES:
            with self.subTest(what):
                code = ("var t = %s; if (!testing.failAllocation(1)) { print('no injection'); quit(0) }"
                        "\n%s" % (TOOLS, call))
                status, out, err = run(["-e", code, "-e", "print('not reached?')"],
                                       shell=ARGS.testing_shell)
                if out == b"no injection\n":
                    self.skipTest("the allocator is replaced by the tool running this (valgrind)")
                self.assertEqual(status, 3, err)
                self.assertIn("out of memory", err)
                self.assertNotIn("terminate", err)

    def test_address_space_limit(self):
        if ARGS.no_address_limit:
            self.skipTest(ARGS.no_address_limit)
        # The engine's own reservation once started, then room for a 256 MiB string but not
        # for the bridge's copy of it.
        probe = subprocess.Popen(shell_command() + ["-e", "print('ready')", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(probe.stdout.readline(), b"ready\n")
        with open("/proc/%d/status" % probe.pid) as f:
            size = [line for line in f if line.startswith("VmSize:")][0]
        probe.communicate(b"")
        probe.stdout.close()
        probe.stderr.close()
        limit = int(size.split()[1]) * 1024 + (384 << 20)

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        code = "const s = '0'.repeat(256 << 20); print('made'); %s.decrypt(s)" % TOOLS
        status, out, err = run(["-e", code], preexec=limited)
        self.assertEqual((status, out), (3, b"made\n"), err)
        self.assertIn("out of memory", err)


class BytesTest(unittest.TestCase):
    HIGH = b"caf\xe9 \xff\x80"

    def test_literals_are_the_files_bytes(self):
        # A UTF-8 e-acute in the file is the two bytes C3 A9, as zolvane sees them.
        path = script_file(b"print(%s.fingerprint('\xc3\xa9'))\n" % TOOLS.encode())
        try:
            status, out, err = run([path])
            self.assertEqual((status, out), (0, zolvane(["fingerprint", "--hex-text", "c3a9"])), err)
            status, out, err = run(["-U", path])
            self.assertEqual((status, out), (0, zolvane(["fingerprint", "--hex-text", "e9"])), err)
        finally:
            os.unlink(path)

    def test_a_text_zolvane_sealed_prints_as_its_bytes(self):
        sealed = zolvane(["encrypt", "--key", "k", "--hex-text", self.HIGH.hex()]).strip().decode()
        code = "var t = %s; t.setKey('k'); print(t.decrypt('%s'))" % (TOOLS, sealed)
        status, out, err = run(["-e", code])
        self.assertEqual((status, out), (0, self.HIGH + b"\n"), err)
        status, out, err = run(["-U", "-e", code])
        self.assertEqual((status, out), (0, self.HIGH.decode("latin-1").encode() + b"\n"), err)
        # And back: what the shell seals from bytes, zolvane opens to the same bytes.
        code = "var t = %s; t.setKey('k'); print(t.encrypt(arguments[0]))" % TOOLS
        # `arguments` are the command line's bytes too.
        status, out, err = run(["-e", code, "-", self.HIGH], stdin=b"")
        self.assertEqual(status, 0, err)
        opened = zolvane(["decrypt", "--key", "k", "--hex-text", out.strip().decode()])
        self.assertEqual(opened.strip(), self.HIGH.hex().encode())

    def test_a_string_above_latin1_prints_whole_as_utf8(self):
        status, out, err = run(["-e", "print('\\u00e9\\u263a', '\\u00e9')"])
        self.assertEqual((status, out), (0, "\u00e9\u263a".encode() + b" \xe9\n"), err)


class OutputAndSourcesTest(unittest.TestCase):
    def test_a_full_device(self):
        with open("/dev/full", "wb") as full:
            status, _, err = run(["-e", "print('x')", "-e", "quit(0)"], stdout=full)
        self.assertEqual(status, 3, err)
        self.assertIn("cannot write to standard output: No space left on device", err)

    def test_a_closed_pipe(self):
        p = subprocess.Popen(shell_command() + ["-e", "for (;;) print('y')"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        p.stdout.close()
        err = p.stderr.read().decode()
        self.assertEqual(p.wait(timeout=120), 3, err)
        self.assertIn("cannot write to standard output: Broken pipe", err)

    def test_sources_without_end(self):
        status, _, err = run(["/dev/zero", "-e", "print(1)"])
        self.assertEqual(status, 4, err)
        self.assertIn("can't open /dev/zero: larger than the 64 MiB", err)
        with open("/dev/zero", "rb") as zero:
            p = subprocess.run(shell_command() + ["-"], stdin=zero, capture_output=True, timeout=120)
        self.assertEqual(p.returncode, 4, p.stderr)
        status, out, err = run(["-e", "try { load('/dev/zero') } catch (e) { print(e.message) }"])
        self.assertEqual((status, out),
                         (0, b"cannot open file '/dev/zero' for reading: larger than the 64 MiB a "
                             b"script source may be\n"), err)


class ComponentTest(unittest.TestCase):
    def test_a_folder_names_its_library(self):
        status, out, err = run(["--component", os.path.dirname(ARGS.component),
                                "-e", "print(%s.fingerprint('x').length)" % TOOLS])
        self.assertEqual((status, out), (0, b"40\n"), err)

    def test_one_native_object_one_wrapper(self):
        code = ("var a = %s, b = %s; gc(); var c = %s;"
                "print(a === b, b === c, a.fingerprint('x'))" % (TOOLS, TOOLS, TOOLS))
        status, out, err = run(["--component", ARGS.shared_component, "-e", code])
        self.assertEqual((status, out), (0, b"true true shared\n"), err)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for option in ("--shell", "--testing-shell", "--zolvane", "--component", "--shared-component"):
        ap.add_argument(option, required=True)
    ap.add_argument("--no-address-limit", default=None)
    ap.add_argument("--wrapper", default="")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
