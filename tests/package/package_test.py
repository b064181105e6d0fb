#!/usr/bin/env python3
"""The Debian packages as a deployment builds them: configure a build of its own with an
explicitly named key suffix file (made here), build the programs, run cpack -G DEB, and check
the split (runtime and -dev, nothing else), that the packages hold exactly what the install
holds, Depends from dpkg-shlibdeps with versions, stripped binaries, man pages, copyright and
changelog, that lintian finds no error and no warning beyond the ones the README lists, and
that the programs run from the packages unpacked with dpkg-deb -x into a throw-away folder.

Environment: ZOLVANE_SOURCE_DIR, ZOLVANE_CMAKE, ZOLVANE_CPACK, ZOLVANE_SALT, ZOLVANE_MASK,
ZOLVANE_VERSION, ZOLVANE_SCRIPT_HOST (ON or OFF: whether to build zolvane-js).
"""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("ZOLVANE_SOURCE_DIR", "")
CMAKE = os.environ.get("ZOLVANE_CMAKE", "cmake")
CPACK = os.environ.get("ZOLVANE_CPACK", "cpack")
SALT = os.environ.get("ZOLVANE_SALT", "").encode()
MASK = int(os.environ.get("ZOLVANE_MASK", "0"), 0)
VERSION = os.environ.get("ZOLVANE_VERSION", "")
SCRIPT_HOST = os.environ.get("ZOLVANE_SCRIPT_HOST", "OFF") == "ON"

RUNTIME, DEV = "zolvanetools", "zolvanetools-dev"
PROGRAMS = ["zolvane", "zolvane-xpt"] + (["zolvane-js"] if SCRIPT_HOST else [])
# The lintian warnings the README lists (cpack adds ldconfig calls for any library under
# /usr/lib, though ours lie in a private folder ldconfig does not read).
KNOWN_WARNINGS = {"maintscript-calls-ldconfig"}


def fingerprint(text: bytes) -> bytes:
    digest = hashlib.sha1(hashlib.md5(SALT + text).digest()).digest()
    return bytes(b ^ MASK for b in digest).hex().encode()


def run(*args, ok=True, **kw):
    p = subprocess.run(args, capture_output=True, timeout=900, **kw)
    if ok and p.returncode != 0:
        raise AssertionError(f"{args} exited {p.returncode}:\n{p.stdout.decode()}\n{p.stderr.decode()}")
    return p


def files_under(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def field(deb, name):
    return run("dpkg-deb", "--field", deb, name).stdout.decode().strip()


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [t for t in ("lintian", "dpkg-deb", "dpkg-shlibdeps", "help2man", "readelf")
                   if not shutil.which(t)]
        if missing:
            raise RuntimeError(f"missing {' '.join(missing)} ({os.environ.get('ZOLVANE_DEPS_HINT', '')})")
        cls.work = tempfile.mkdtemp(prefix="zolvane-package-")
        suffix = os.path.join(cls.work, "key-suffix")
        fd = os.open(suffix, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, b"package test suffix, 45 characters long: ok!!\n")
        os.close(fd)
        build = os.path.join(cls.work, "build")
        # Release with debug info, so that stripping has something to take away.
        run(CMAKE, "-S", SOURCE, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DZOLVANE_BUILD_TESTS=OFF", "-DZOLVANE_BUILD_BENCH=OFF", "-DZOLVANE_BUILD_FUZZ=OFF",
            f"-DZOLVANE_BUILD_SCRIPT_HOST={'ON' if SCRIPT_HOST else 'OFF'}",
            f"-DZOLVANE_KEY_SUFFIX_FILE={suffix}")
        run(CMAKE, "--build", build, "--target", "zolvane-programs", "--parallel", "2")
        run(CPACK, "-G", "DEB", cwd=build)
        packages = os.path.join(build, "packages")
        cls.files = sorted(n for n in os.listdir(packages) if n.endswith((".deb", ".ddeb")))
        cls.deb = {RUNTIME: os.path.join(packages, f"{RUNTIME}_{VERSION}_{cls.arch()}.deb"),
                   DEV: os.path.join(packages, f"{DEV}_{VERSION}_{cls.arch()}.deb")}
        cls.unpacked = os.path.join(cls.work, "unpacked")
        cls.contents = {}
        for name, deb in cls.deb.items():
            into = os.path.join(cls.work, "one", name)
            os.makedirs(into)
            run("dpkg-deb", "-x", deb, into)
            cls.contents[name] = files_under(into)
            run("dpkg-deb", "-x", deb, cls.unpacked)
        cls.installed = os.path.join(cls.work, "installed")
        run(CMAKE, "--install", build, "--prefix", cls.installed)

    @classmethod
    def arch(cls):
        return run("dpkg", "--print-architecture").stdout.decode().strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_two_packages_split_runtime_and_development(self):
        self.assertEqual(self.files, sorted(os.path.basename(d) for d in self.deb.values()))
        runtime, dev = self.contents[RUNTIME], self.contents[DEV]
        for program in PROGRAMS:
            self.assertIn(f"usr/bin/{program}", runtime)
            self.assertIn(f"usr/share/man/man1/{program}.1.gz", runtime)
        for path in ["usr/lib/zolvane/libxpcom.so", "usr/lib/zolvane/components/libZolvaneTools.so",
                     "usr/lib/zolvane/components/IZolvaneTools.xpt"]:
            self.assertIn(path, runtime)
        for path in ["usr/include/zolvane/IZolvaneTools.h", "usr/include/zolvane/ZolvaneHostRuntime.h",
                     "usr/share/zolvane/idl/IZolvaneTools.idl",
                     "usr/lib/cmake/ZolvaneTools/ZolvaneToolsConfig.cmake",
                     "usr/share/pkgconfig/zolvanetools.pc"]:
            self.assertIn(path, dev)
        for name, files in self.contents.items():
            self.assertIn(f"usr/share/doc/{name}/copyright", files)
            self.assertIn(f"usr/share/doc/{name}/changelog.gz", files)
        self.assertFalse(runtime & dev, "a file in both packages")
        self.assertFalse([p for p in dev if p.startswith(("usr/bin/", "usr/lib/zolvane/"))])
        self.assertFalse([p for p in runtime if p.startswith(("usr/include/", "usr/lib/cmake/"))])

    def test_packages_hold_what_the_install_holds(self):
        packed = {p.removeprefix("usr/") for p in self.contents[RUNTIME] | self.contents[DEV]}
        self.assertEqual(packed, files_under(self.installed))
        # The install after a build of the programs alone (the user preset's) runs.
        out = run(os.path.join(self.installed, "bin", "zolvane"), "fingerprint", "hello", cwd="/").stdout
        self.assertEqual(out, fingerprint(b"hello") + b"\n")

    def test_depends_are_computed_with_versions(self):
        depends = {}
        for entry in field(self.deb[RUNTIME], "Depends").split(","):
            m = re.fullmatch(r"\s*([a-z0-9.+-]+)\s*(?:\((>=|=) ([^)]+)\))?\s*", entry)
            self.assertIsNotNone(m, entry)
            depends[m.group(1)] = m.group(3)
        wanted = ["libc6", "libstdc++6", "libnspr4"] + (["libmozjs-102-0", "libedit2"] if SCRIPT_HOST else [])
        for package in wanted:
            self.assertIn(package, depends)
            self.assertTrue(depends[package], f"{package} has no version")
        self.assertEqual(field(self.deb[DEV], "Depends").split(",")[0].strip(),
                         f"{RUNTIME} (= {VERSION})")

    def test_descriptions_say_per_deployment_and_secret(self):
        for deb in self.deb.values():
            description = field(deb, "Description")
            self.assertIn("per deployment", description)
            self.assertIn("secret", description)

    def test_binaries_are_stripped(self):
        elves = [p for p in self.contents[RUNTIME] if is_elf(os.path.join(self.unpacked, p))]
        self.assertEqual(len(elves), len(PROGRAMS) + 2, elves)
        for path in elves:
            sections = run("readelf", "-S", "-W", os.path.join(self.unpacked, path)).stdout.decode()
            self.assertNotIn(".symtab", sections, path)
            self.assertNotIn(".debug_", sections, path)

    def test_man_pages_and_changelog_are_gzip_of_the_right_thing(self):
        for program in PROGRAMS:
            with gzip.open(os.path.join(self.unpacked, f"usr/share/man/man1/{program}.1.gz")) as f:
                page = f.read().decode()
            self.assertRegex(page, rf'(?m)^\.TH "?{program.upper()}"? "?1"?')
        with gzip.open(os.path.join(self.unpacked, f"usr/share/doc/{RUNTIME}/changelog.gz")) as f:
            self.assertTrue(f.readline().decode().startswith(f"{RUNTIME} ({VERSION})"))

    def test_lintian_finds_no_error_and_only_the_listed_warnings(self):
        p = run("lintian", "--tag-display-limit", "0", *self.deb.values(), ok=False)
        lines = p.stdout.decode().splitlines()
        self.assertEqual([l for l in lines if l.startswith("E:")], [], p.stdout.decode())
        warnings = {l.split()[2] for l in lines if l.startswith("W:")}
        self.assertLessEqual(warnings, KNOWN_WARNINGS, p.stdout.decode())
        self.assertIn(p.returncode, (0, 1), p.stderr.decode())  # 1: tags of warning level

    def test_unpacked_programs_run(self):
        bin_dir = os.path.join(self.unpacked, "usr", "bin")
        out = run(os.path.join(bin_dir, "zolvane"), "fingerprint", "hello", cwd="/").stdout
        self.assertEqual(out, fingerprint(b"hello") + b"\n")
        sealed = run(os.path.join(bin_dir, "zolvane"), "encrypt", "--key", "k", "hello", cwd="/").stdout
        opened = run(os.path.join(bin_dir, "zolvane"), "decrypt", "--key", "k", *sealed.split(), cwd="/")
        self.assertEqual(opened.stdout, b"hello\n")
        typelib = os.path.join(self.unpacked, "usr/lib/zolvane/components/IZolvaneTools.xpt")
        run(os.path.join(bin_dir, "zolvane-xpt"), "check", typelib)
        if SCRIPT_HOST:
            script = ('const t = Cc["@zolvane.org/zolvanetools;1"].createInstance(Ci.IZolvaneTools);'
                      'print(t.fingerprint("hello")); print(t.setKey("k"), t.decrypt(t.encrypt("x")));')
            out = run(os.path.join(bin_dir, "zolvane-js"), "-e", script, cwd="/").stdout
            self.assertEqual(out, fingerprint(b"hello") + b"\ntrue x\n")


if __name__ == "__main__":
    if not SOURCE or not VERSION:
        raise SystemExit(__doc__)
    unittest.main(verbosity=2)
