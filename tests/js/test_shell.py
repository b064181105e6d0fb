#!/usr/bin/env python3
"""zolvane-js as a program: options in order, globals, exit statuses and their messages,
standard input, and the interactive prompt on a terminal.

Run: test_shell.py --shell PATH --no-component-lib PATH
(--no-component-lib: a library that loads and registers but offers no ZolvaneTools.)
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from terminal import Terminal  # noqa: E402
FIXTURES = os.path.join(HERE, "fixtures")
ARGS = None


def run(args, stdin=b"", env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    p = subprocess.run([ARGS.shell] + args, input=stdin, capture_output=True, timeout=60,
                       env=full_env)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


class ExitStatusTest(unittest.TestCase):
    missing = os.path.join(tempfile.gettempdir(), "zolvane-js-no-such-dir", "missing.js")

    # (what, args, status, stdout (exact, or None), stderr pattern (re.search, or None))
    CASES = [
        ("normal end", ["-e", "print('a', 1, null); dump('x'); dump('y', 'z')"], 0,
         "a 1 null\nxy", None),
        ("print with no arguments", ["-e", "print()"], 0, "\n", None),
        ("quit with a status stops everything", ["-e", "print(1); quit(7); print(2)",
                                                 "-e", "print(3)"], 7, "1\n", None),
        ("quit without a status", ["-e", "quit()", "-e", "print('no')"], 0, "", None),
        ("quit cannot be caught", ["-e", "try { quit(4) } catch (e) { print('caught') }"], 4, "",
         None),
        ("quit inside load", ["-e", "load('%s'); print('no')" % os.path.join(FIXTURES, "quits.js"),
                              "-e", "print('no')"], 6, "", None),
        ("uncaught Error: FILE:LINE: message, then the stack",
         [os.path.join(FIXTURES, "throws.js")], 3, "",
         r"^\S*throws\.js:2: Error: boom\n  thrower@\S*throws\.js:2:\d+\n  @\S*throws\.js:4:\d+\n$"),
        ("uncaught non-Error", ["-e", "throw 'str'"], 3, "", r"^-e:1: uncaught exception: str\n"),
        ("syntax error", ["-e", "var x = ;"], 3, "", r"^-e:1: SyntaxError: "),
        ("an error does not stop later options", ["-e", "throw 1", "-e", "print('next')"], 3,
         "next\n", None),
        ("a component failure is an exception with its name",
         ["-e", "Cc['@zolvane.org/zolvanetools;1'].createInstance(Ci.IZolvaneTools).decrypt('00')"],
         3, "", r"^-e:1: NS_ERROR_FAILURE: .*\(NS_ERROR_FAILURE\) \[IZolvaneTools\.decrypt\]"),
        ("an unreadable -f file", ["-f", missing, "-e", "print('still')"], 4, "still\n",
         r"^can't open \S*missing\.js: No such file or directory\n$"),
        ("an unreadable FILE", [missing], 4, "", r"^can't open \S*missing\.js: No such file"),
        ("the first failure's status: 4 then 3", ["-f", missing, "-e", "throw 1"], 4, "", None),
        ("the first failure's status: 3 then 4", ["-e", "throw 1", "-f", missing], 3, "", None),
        ("a later quit(0) keeps an exception's status", ["-e", "throw 1", "-e", "quit(0)"], 3, "",
         None),
        ("a later quit(0) keeps an unreadable file's status", ["-f", missing, "-e", "quit(0)"], 4,
         "", None),
        ("a later quit(N) keeps the first failure's", ["-e", "throw 1", "-e", "quit(9)"], 3, "",
         None),
        ("quit(127) is the most", ["-e", "quit(127)"], 127, "", None),
        ("quit above 127 is an error", ["-e", "quit(256)", "-e", "print('next')"], 3, "next\n",
         r"^-e:1: Error: quit exit code should be in range 0-127\n"),
        ("quit below 0 is an error", ["-e", "quit(-1)"], 3, "", r"range 0-127"),
        ("a million small objects fit the engine's heap",
         ["-e", "var a = []; for (let i = 0; i < 1e6; i++) a.push({i}); print(a.length)"], 0,
         "1000000\n", None),
        ("--max-heap bounds it", ["--max-heap", "16M", "-e",
                                  "var a = []; for (let i = 0; i < 1e6; i++) a.push({i})"], 3, "",
         r"out of memory"),
        ("a chain of 100,000 .then", ["-e", "let p = Promise.resolve(0);"
                                            "for (let i = 0; i < 1e5; i++) p = p.then(v => v + 1);"
                                            "p.then(print)"], 0, "100000\n", None),
        ("--max-heap takes K, M and G", ["--max-heap=4G", "-e", "print(1)"], 0, "1\n", None),
        ("--max-heap of nothing", ["--max-heap", "0"], 2, "", r"--max-heap 0: not a size"),
        ("--max-heap over the engine's most", ["--max-heap", "5G"], 2, "",
         r"--max-heap 5G: not a size"),
        ("--max-heap of a word", ["--max-heap", "12X"], 2, "", r"not a size"),
        ("--max-heap without a size", ["--max-heap"], 2, "", r"--max-heap needs a SIZE"),
        ("an unknown option", ["-x"], 2, "", r"unknown option -x\nusage: zolvane-js"),
        ("-f without a file", ["-f"], 2, "", r"-f needs a FILE"),
        ("-e without code", ["-e"], 2, "", r"-e needs CODE"),
        ("--component without a path", ["--component"], 2, "", r"--component needs a PATH"),
        ("a component library that does not exist",
         ["--component", "/nonexistent/libNone.so", "-e", "print(1)"], 5, "",
         r"cannot load the component /nonexistent/libNone\.so: NS_ERROR_FILE_NOT_FOUND "
         r"\(0x80520012\): no such file"),
    ]

    def test_cases(self):
        for what, args, status, stdout, stderr in self.CASES:
            with self.subTest(what):
                got_status, got_out, got_err = run(args)
                self.assertEqual(got_status, status, got_err)
                if stdout is not None:
                    self.assertEqual(got_out, stdout)
                if stderr is not None:
                    self.assertRegex(got_err, stderr)

    def test_component_without_the_class(self):
        status, _, err = run(["--component", ARGS.no_component_lib, "-e", "print(1)"])
        self.assertEqual(status, 5, err)
        self.assertIn("cannot create @zolvane.org/zolvanetools;1: NS_ERROR_FACTORY_NOT_REGISTERED", err)

    def test_unhandled_rejections_are_each_reported_in_order(self):
        # A hundred thousand left rejected, as many handled after their rejection: the
        # tracking costs the same per promise however many there are.
        script = ("var kept = [];"
                  "for (let i = 0; i < 1e5; i++) kept.push(Promise.reject(-i));"
                  "for (let i = 0; i < 1e5; i++) Promise.reject(i);"
                  "for (const p of kept) p.catch(() => {});")
        status, out, err = run(["-e", script, "-e", "print('after')"])
        self.assertEqual((status, out), (3, "after\n"))
        lines = err.splitlines()
        self.assertEqual(len(lines), 100000)
        self.assertEqual(lines[0], "uncaught exception: 0")
        self.assertEqual(lines[-1], "uncaught exception: 99999")

    def test_help_into_a_full_device_fails(self):
        with open("/dev/full", "wb") as full:
            p = subprocess.run([ARGS.shell, "--help"], stdout=full, stderr=subprocess.PIPE,
                               timeout=60)
        self.assertEqual(p.returncode, 3)
        self.assertIn(b"zolvane-js: cannot write to standard output: No space left on device",
                      p.stderr)

    def test_help_lists_the_statuses(self):
        status, out, _ = run(["--help"])
        self.assertEqual(status, 0)
        for line in ["0  normal end", "1  the JavaScript engine could not start", "2  usage error",
                     "3  an uncaught exception", "4  a script file that cannot be read",
                     "5  the component could not be loaded or created", "--max-heap SIZE"]:
            self.assertIn(line, out)


class WideCharacterTest(unittest.TestCase):
    """A text argument's characters above U+00FF: their low bytes with a warning once per method
    and argument, or a TypeError under --strict-bytes; -U changes only the shell's own texts."""

    TOOLS = "const t = Cc['@zolvane.org/zolvanetools;1'].createInstance(Ci.IZolvaneTools);"
    ENDING = "passed as its low byte, as the host's bridge does"

    def warnings(self, err):
        return [line for line in err.splitlines() if line.endswith(self.ENDING)]

    def test_one_warning_per_method_and_argument(self):
        script = self.TOOLS + (
            "print(t.fingerprint('\\u2603') === t.fingerprint('\\x03'));"
            "t.fingerprint('a\\u0100'); t.fingerprint('\\u2603');"
            "t.setKey('k\\u263a'); t.encrypt('x'); t.decrypt(t.encrypt('\\u0161'));"
            "t.decrypt('\\u0130\\u0130'.repeat(8));")
        status, out, err = run(["-e", script])
        self.assertEqual((status, out), (0, "true\n"), err)
        warnings = self.warnings(err)
        self.assertEqual(len(warnings), 4, err)
        for method, argument in [("fingerprint", "aText"), ("setKey", "aKey"),
                                 ("encrypt", "aText"), ("decrypt", "aHex")]:
            with self.subTest(method):
                named = [w for w in warnings if "IZolvaneTools.%s: argument 1 (%s)" % (method, argument) in w]
                self.assertEqual(len(named), 1, err)
        # The first character met is the one shown.
        self.assertIn("U+2603 at index 0", warnings[0])
        self.assertEqual(err, "\n".join(warnings) + "\n")

    def test_strict_bytes_refuses_without_a_warning(self):
        status, _, err = run(["--strict-bytes", "-e", self.TOOLS + "t.fingerprint('\\u2603')"])
        self.assertEqual(status, 3, err)
        self.assertRegex(err, r"TypeError: IZolvaneTools\.fingerprint: argument 1 \(aText\): "
                              r"the character U\+2603 at index 0 is not a byte")
        self.assertEqual(self.warnings(err), [])

    def test_utf8_sources_give_wide_characters_bytes_sources_do_not(self):
        # The same source bytes: under -U the literal is U+2603 (passed as 0x03, with the
        # warning), by default the three bytes E2 98 83.
        script = (self.TOOLS + "print(t.fingerprint('\u2603') === t.fingerprint('\\x03'))").encode()
        for args, same, warned in [([], "false", 0), (["-U"], "true", 1),
                                   (["-U", "--strict-bytes"], None, 0)]:
            with self.subTest(args):
                status, out, err = run(args + ["-"], stdin=script)
                self.assertEqual(len(self.warnings(err)), warned, err)
                if same is None:
                    self.assertEqual(status, 3, err)
                    self.assertIn("TypeError", err)
                else:
                    self.assertEqual((status, out), (0, same + "\n"), err)

    def test_help_names_strict_bytes(self):
        status, out, _ = run(["--help"])
        self.assertEqual(status, 0)
        self.assertRegex(out, r"\n  --strict-bytes +\S")
        self.assertIn("--strict-bytes", out.splitlines()[0])


class ScriptInputTest(unittest.TestCase):
    def test_interpreter_line_and_arguments(self):
        status, out, err = run([os.path.join(FIXTURES, "shebang.js"), "a b", "-e", "c"])
        self.assertEqual((status, out), (0, "3 a b,-e,c\n"), err)

    def test_options_run_in_order_then_the_file(self):
        status, out, err = run(["-e", "print(1)", "-f", os.path.join(FIXTURES, "lib.js"),
                                "-e", "print(loaded(2))", "-", "x"], stdin=b"print(arguments[0])\n")
        self.assertEqual((status, out), (0, "1\nloaded 2\nx\n"), err)

    def test_standard_input_without_options(self):
        status, out, err = run([], stdin=b"#!interpreter line\nprint('from stdin');\n")
        self.assertEqual((status, out), (0, "from stdin\n"), err)

    def test_standard_input_after_dash_i(self):
        status, out, err = run(["-e", "var x = 5", "-i"], stdin=b"print(x * 2)\n")
        self.assertEqual((status, out), (0, "10\n"), err)

    def test_load_and_its_failure(self):
        script = ("load(arguments[0]); print(loaded(1));"
                  "try { load(arguments[1]) } catch (e) { print(e.message) }")
        status, out, err = run(["-e", script, "-", os.path.join(FIXTURES, "lib.js"),
                                "/nonexistent/x.js"], stdin=b"")
        # arguments exist for -e too: they are the shell's, set before anything runs.
        self.assertEqual(status, 0, err)
        self.assertEqual(out, "loaded 1\ncannot open file '/nonexistent/x.js' for reading: "
                              "No such file or directory\n")

    def test_environment(self):
        status, out, err = run(["-e", "print(environment.ZOLVANE_JS_PROBE)"],
                               env={"ZOLVANE_JS_PROBE": "probe value"})
        self.assertEqual((status, out), (0, "probe value\n"), err)


class InteractiveTest(unittest.TestCase):
    def test_prompt_units_results_and_sticky_status(self):
        shell = Terminal(ARGS.shell)
        # (line typed, prompts seen once it is handled): the second line opens a unit that
        # the third completes, so it brings no new prompt.
        session = [(b"1 + 1", 2), (b"var o = {", 2), (b"  a: 40 };", 3), (b"o.a + 2", 4),
                   (b"throw new Error('in repl')", 5), (b"print('goes on')", 6),
                   (b"Promise.resolve(3).then(v => print('job', v)), undefined", 7), (b"undefined", 8)]
        shell.read_until(lambda: shell.output.count(b"js> ") >= 1)
        for line, prompts in session:
            shell.type_in(line + b"\n")
            shell.read_until(lambda: shell.output.count(b"js> ") >= prompts)
        shell.type_in(b"\x04")  # end of input
        status = shell.finish()
        text = shell.output.decode("utf-8", "replace").replace("\r\n", "\n")
        self.assertEqual(text.count("js> "), 8, text)
        # The entry's job ran before the next prompt.
        self.assertRegex(text, r"\njob 3\n(\r?\n)?js> ")
        self.assertRegex(text, r"\n2\n")
        self.assertRegex(text, r"\n42\n")
        self.assertIn("typein:5: Error: in repl", text)
        self.assertIn("goes on\n", text)
        self.assertNotIn("\nundefined\n", text.split("goes on", 1)[1])
        self.assertEqual(status, 3)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--shell", required=True)
    ap.add_argument("--no-component-lib", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
