#!/usr/bin/env python3
"""The install, as a host author meets it: install the build into a temporary prefix, move
the tree (it must be relocatable), build a small host project against it with
find_package and with pkg-config, run both and the installed zolvane, and check their
fingerprints against hashlib. Then check the installed binaries' RUNPATHs and the libraries
the loader resolves for them (ldd), that no installed file names the build or source tree.
(The Debian packages: tests/package/.)

Environment: ZOLVANE_BUILD_DIR, ZOLVANE_SOURCE_DIR, ZOLVANE_CMAKE,
ZOLVANE_SALT, ZOLVANE_MASK; for a build of another architecture than the machine's,
ZOLVANE_TOOLCHAIN_FILE (the host project is configured with it), ZOLVANE_CXX_FLAGS (the
pkg-config host is compiled with them) and PKG_CONFIG_LIBDIR (where that architecture's .pc files are).
"""
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("ZOLVANE_BUILD_DIR", "")
SOURCE = os.environ.get("ZOLVANE_SOURCE_DIR", "")
CMAKE = os.environ.get("ZOLVANE_CMAKE", "cmake")
SALT = os.environ.get("ZOLVANE_SALT", "").encode()
MASK = int(os.environ.get("ZOLVANE_MASK", "0"), 0)
TOOLCHAIN = os.environ.get("ZOLVANE_TOOLCHAIN_FILE", "")
CXX_FLAGS = os.environ.get("ZOLVANE_CXX_FLAGS", "").split()
# Set when the build writes man pages (help2man found, a program that runs here).
MAN_PAGES = os.environ.get("ZOLVANE_MAN_PAGES") == "1"
HOST_PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "install-host")

LAYOUT = [
    "bin/zolvane",
    "bin/zolvane-xpt",
    "lib/zolvane/libxpcom.so",
    "lib/zolvane/components/libZolvaneTools.so",
    "lib/zolvane/components/IZolvaneTools.xpt",
    "include/zolvane/IZolvaneTools.h",
    "include/zolvane/ZolvaneHostRuntime.h",
    "include/zolvane/nsISupports.h",
    "include/zolvane/nsXPCOMStrings.h",
    "share/zolvane/idl/IZolvaneTools.idl",
    "lib/cmake/ZolvaneTools/ZolvaneToolsConfig.cmake",
    "lib/cmake/ZolvaneTools/ZolvaneToolsConfigVersion.cmake",
    "share/pkgconfig/zolvanetools.pc",
]


def fingerprint(text: bytes) -> bytes:
    digest = hashlib.sha1(hashlib.md5(SALT + text).digest()).digest()
    return bytes(b ^ MASK for b in digest).hex().encode()


def check(*args, **kw):
    p = subprocess.run(args, capture_output=True, timeout=600, **kw)
    if p.returncode != 0:
        raise AssertionError(f"{args} exited {p.returncode}:\n{p.stdout.decode()}\n{p.stderr.decode()}")
    return p.stdout


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def help_entries(text):
    """The entries of a --help text, as (names, help): each line indented by two spaces names
    an option, a positional, a command or a status, and the lines indented deeper that follow
    continue its help."""
    entries = []
    for line in text.splitlines():
        deeper = re.match(r"^ {4,}(\S.*)$", line)
        entry = re.match(r"^  (\S(?:.*?\S)??)(?: {2,}(\S.*))?$", line)
        if deeper and entries:
            entries[-1][1].append(deeper.group(1))
        elif entry:
            entries.append((entry.group(1), [entry.group(2)] if entry.group(2) else []))
    return [(names.split(" Excludes:")[0], " ".join(help)) for names, help in entries]


def flat(text):
    return " ".join(text.split())


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zolvane-install-")
        installed = os.path.join(cls.work, "installed")
        check(CMAKE, "--install", BUILD, "--prefix", installed)
        # Moved after installing: nothing may depend on where it was put.
        cls.prefix = os.path.join(cls.work, "moved", "prefix")
        shutil.move(installed, cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_layout(self):
        found = files_under(self.prefix)
        for path in LAYOUT:
            self.assertIn(path, found)
        self.assertNotIn("include/zolvane/ZolvaneHostTesting.h", found, "test hooks are not for hosts")

    def test_installed_zolvane_finds_its_component(self):
        out = check(os.path.join(self.prefix, "bin", "zolvane"), "fingerprint", "hello", "", cwd="/")
        self.assertEqual(out, fingerprint(b"hello") + b"\n" + fingerprint(b"") + b"\n")

    def host_project(self):
        """The host project built against the installed package, once; its build folder."""
        build = os.path.join(self.work, "host-build")
        if not os.path.isdir(build):
            toolchain = [f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}"] if TOOLCHAIN else []
            check(CMAKE, "-S", HOST_PROJECT, "-B", build, "-G", "Ninja",
                  f"-DCMAKE_PREFIX_PATH={self.prefix}", *toolchain)
            check(CMAKE, "--build", build)
        return build

    def test_host_project_with_find_package(self):
        build = self.host_project()
        out = check(os.path.join(build, "installed-host"), "hello", "caf\u00e9")
        self.assertEqual(out, fingerprint(b"hello") + b"\n" + fingerprint("caf\u00e9".encode()) + b"\n")

    def test_host_program_with_pkg_config(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "share", "pkgconfig"))
        flags = check("pkg-config", "--cflags", "--libs", "zolvanetools", env=env).decode().split()
        component = check("pkg-config", "--variable=component", "zolvanetools", env=env).decode().strip()
        self.assertTrue(os.path.isfile(component), component)
        program = os.path.join(self.work, "pc-host")
        check("c++", *CXX_FLAGS, "-std=c++17", os.path.join(HOST_PROJECT, "Host.cpp"),
              f'-DCOMPONENT="{component}"', "-o", program, *flags)
        self.assertEqual(check(program, "hello"), fingerprint(b"hello") + b"\n")

    def installed_help(self, program, *args):
        return check(os.path.join(self.prefix, "bin", program), *args, "--help").decode()

    def manual(self, program):
        """The installed page of PROGRAM as man shows it: plain text, one paragraph a line."""
        page = os.path.join(self.prefix, "share", "man", "man1", program + ".1.gz")
        self.assertTrue(os.path.isfile(page), page)
        env = dict(os.environ, LC_ALL="C", MANWIDTH="100")
        env.pop("MAN_KEEP_FORMATTING", None)
        return check("man", "-l", page, env=env).decode()

    def assert_entries_in(self, entries, text, where):
        for names, help_text in entries:
            for name in re.findall(r"-[\w-]+|[A-Za-z]\w*", names):
                self.assertIn(name, text, f"{where}: {names}")
            self.assertIn(flat(help_text), flat(text), f"{where}: {names}")

    @unittest.skipUnless(MAN_PAGES, "this build writes no man pages")
    def test_each_manual_names_every_option_of_its_help(self):
        self.assertTrue(shutil.which("man"), "man (Debian: man-db) reads the pages")
        # zolvane: the program's options, then each command in a section of its own holding
        # that command's options, each with its help text; the statuses and examples.
        page = self.manual("zolvane")
        self.assert_entries_in(help_entries(self.installed_help("zolvane")), page, "zolvane")
        commands = [names for names, _ in help_entries(self.installed_help("zolvane"))
                    if not names.startswith("-")]
        self.assertEqual(commands, ["fingerprint", "encrypt", "decrypt", "rekey", "keygen", "stamp"])
        lines = page.splitlines()
        for command in commands:
            start = lines.index("   " + command)
            end = next(i for i in range(start + 1, len(lines)) if re.match(r"^ {0,3}\S", lines[i]))
            self.assert_entries_in(help_entries(self.installed_help("zolvane", command)),
                                   "\n".join(lines[start:end]), command)
        for section in ("EXIT STATUS", "KEYS", "THE COMPONENT", "FILES", "ENVIRONMENT", "EXAMPLES"):
            self.assertIn("\n" + section + "\n", page)
        self.assertEqual(len(re.findall(r"(?m)^       zolvane ", page.split("\nEXAMPLES\n")[1])), 6)
        # The other programs' pages come from their help through help2man.
        for program, commands in (("zolvane-js", []), ("zolvane-xpt", ["dump", "check"])):
            if not os.path.exists(os.path.join(self.prefix, "bin", program)):
                continue
            page = self.manual(program)
            self.assert_entries_in(help_entries(self.installed_help(program)), page, program)
            for command in commands:
                self.assertIn(f"{program} {command}", page)
            self.assertRegex(page, r"(?i)exit status")
            self.assertIn("\nEXAMPLES\n", page)

    def test_host_packages_carry_nspr_as_headers_only(self):
        # NSPR's headers come in with the platform headers; its libraries are the host
        # library's own, so a host names none of them.
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "share", "pkgconfig"))
        libs = check("pkg-config", "--libs", "zolvanetools", env=env).decode().split()
        self.assertEqual([flag for flag in libs if flag.startswith("-l")], ["-lxpcom"])
        cflags = check("pkg-config", "--cflags", "zolvanetools", env=env).decode()
        self.assertIn(check("pkg-config", "--cflags", "nspr").decode().split()[0], cflags)
        # The CMake package: a host built against it links no NSPR library of its own (its
        # link line, as the linker may drop unused libraries from what the program needs).
        build = self.host_project()
        link = check("ninja", "-C", build, "-t", "commands", "installed-host").decode()
        link = link.strip().splitlines()[-1]
        self.assertIn("libxpcom.so", link)
        self.assertNotRegex(link, r"nspr4|plc4|plds4")

    def test_installed_header_states_both_failures_of_decrypt(self):
        with open(os.path.join(self.prefix, "include", "zolvane", "IZolvaneTools.h")) as f:
            header = f.read()
        decrypt = header[header.index("// Slot 6."):header.index("NS_IMETHOD Decrypt")]
        for words in ("NS_ERROR_FAILURE, aResult untouched", '"00"', "NS_OK, aResult empty",
                      '"zz"'):
            self.assertIn(words, decrypt)

    def test_runpaths_are_origin_relative(self):
        for path in sorted(files_under(self.prefix)):
            full = os.path.join(self.prefix, path)
            if not is_elf(full):
                continue
            dynamic = check("readelf", "-d", full).decode()
            self.assertNotIn("(RPATH)", dynamic, path)
            for line in dynamic.splitlines():
                if "(RUNPATH)" in line:
                    entries = line.split("[", 1)[1].rstrip("]").split(":")
                    for entry in entries:
                        self.assertTrue(entry.startswith("$ORIGIN"), f"{path}: {entry}")

    def test_installed_binaries_resolve_their_libraries_inside_the_prefix(self):
        # A RUNPATH can be $ORIGIN-relative and still point at the wrong folder: what the
        # loader finds is the check. The host library must be the installed one.
        env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        prefix = os.path.realpath(self.prefix)
        for path in ("bin/zolvane", "lib/zolvane/components/libZolvaneTools.so"):
            full = os.path.join(self.prefix, path)
            resolved = {}
            for line in check("ldd", full, env=env).decode().splitlines():
                if "=>" in line:
                    name, target = (part.strip() for part in line.split("=>", 1))
                    resolved[name] = target.split(" (")[0]
            self.assertNotIn("not found", resolved.values(), f"{path}: {resolved}")
            self.assertIn("libxpcom.so", resolved, path)
            self.assertEqual(os.path.realpath(resolved["libxpcom.so"]),
                             os.path.join(prefix, "lib", "zolvane", "libxpcom.so"), path)

    def test_no_installed_file_names_the_build_or_source_tree(self):
        # A tree's path where it starts a path: a checkout at /src must not be found in the
        # relative "xpcom/src/..." that debug information keeps.
        trees = [os.path.realpath(BUILD).encode(), os.path.realpath(SOURCE).encode()]
        for path in sorted(files_under(self.prefix)):
            with open(os.path.join(self.prefix, path), "rb") as f:
                data = f.read()
            for tree in trees:
                found = re.search(rb"(?<![\w.~-])" + re.escape(tree) + rb"(?![\w.~-])", data)
                self.assertIsNone(found, f"{path} names {tree.decode()}")


if __name__ == "__main__":
    if not BUILD or not SOURCE:
        raise SystemExit(__doc__)
    unittest.main(verbosity=2)
