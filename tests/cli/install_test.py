#!/usr/bin/env python3
"""The install, as a host author meets it: install the build into a temporary prefix, move
the tree (it must be relocatable), build a small host project against it with
find_package and with pkg-config, run both and the installed zolvane, and check their
fingerprints against hashlib. Then check the installed binaries' RUNPATHs and the libraries
the loader resolves for them (ldd), that no installed file names the build or source tree,
and that cpack -G DEB packs the same files.

Environment: ZOLVANE_BUILD_DIR, ZOLVANE_SOURCE_DIR, ZOLVANE_CMAKE, ZOLVANE_CPACK,
ZOLVANE_SALT, ZOLVANE_MASK; for a build of another architecture than the machine's,
ZOLVANE_TOOLCHAIN_FILE (the host project is configured with it), ZOLVANE_CXX_FLAGS (the
pkg-config host is compiled with them), ZOLVANE_DEBIAN_ARCHITECTURE (the package's) and
PKG_CONFIG_LIBDIR (where that architecture's .pc files are).
"""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("ZOLVANE_BUILD_DIR", "")
SOURCE = os.environ.get("ZOLVANE_SOURCE_DIR", "")
CMAKE = os.environ.get("ZOLVANE_CMAKE", "cmake")
CPACK = os.environ.get("ZOLVANE_CPACK", "cpack")
SALT = os.environ.get("ZOLVANE_SALT", "").encode()
MASK = int(os.environ.get("ZOLVANE_MASK", "0"), 0)
TOOLCHAIN = os.environ.get("ZOLVANE_TOOLCHAIN_FILE", "")
CXX_FLAGS = os.environ.get("ZOLVANE_CXX_FLAGS", "").split()
DEBIAN_ARCHITECTURE = os.environ.get("ZOLVANE_DEBIAN_ARCHITECTURE", "")
HOST_PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "install-host")

LAYOUT = [
    "bin/zolvane",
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
    "lib/pkgconfig/zolvanetools.pc",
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

    def test_host_project_with_find_package(self):
        build = os.path.join(self.work, "host-build")
        toolchain = [f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}"] if TOOLCHAIN else []
        check(CMAKE, "-S", HOST_PROJECT, "-B", build, "-G", "Ninja",
              f"-DCMAKE_PREFIX_PATH={self.prefix}", *toolchain)
        check(CMAKE, "--build", build)
        out = check(os.path.join(build, "installed-host"), "hello", "caf\u00e9")
        self.assertEqual(out, fingerprint(b"hello") + b"\n" + fingerprint("caf\u00e9".encode()) + b"\n")

    def test_host_program_with_pkg_config(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib", "pkgconfig"))
        flags = check("pkg-config", "--cflags", "--libs", "zolvanetools", env=env).decode().split()
        component = check("pkg-config", "--variable=component", "zolvanetools", env=env).decode().strip()
        self.assertTrue(os.path.isfile(component), component)
        program = os.path.join(self.work, "pc-host")
        check("c++", *CXX_FLAGS, "-std=c++17", os.path.join(HOST_PROJECT, "Host.cpp"),
              f'-DCOMPONENT="{component}"', "-o", program, *flags)
        self.assertEqual(check(program, "hello"), fingerprint(b"hello") + b"\n")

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
        trees = [os.path.realpath(BUILD).encode(), os.path.realpath(SOURCE).encode()]
        for path in sorted(files_under(self.prefix)):
            with open(os.path.join(self.prefix, path), "rb") as f:
                data = f.read()
            for tree in trees:
                self.assertNotIn(tree, data, f"{path} names {tree.decode()}")

    def test_debian_package_has_the_same_layout(self):
        out = os.path.join(self.work, "deb")
        check(CPACK, "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake"))
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        listing = check("dpkg-deb", "--contents", os.path.join(out, debs[0])).decode()
        packed = {line.split()[-1].removeprefix("./usr/") for line in listing.splitlines()
                  if not line.startswith("d")}
        self.assertEqual(packed, files_under(self.prefix))
        fields = check("dpkg-deb", "--field", os.path.join(out, debs[0]), "Package", "Depends").decode()
        self.assertIn("zolvanetools", fields)
        self.assertIn("libnspr4", fields)
        architecture = DEBIAN_ARCHITECTURE or check("dpkg", "--print-architecture").decode().strip()
        packed_for = check("dpkg-deb", "--field", os.path.join(out, debs[0]), "Architecture")
        self.assertEqual(packed_for.decode().strip(), architecture)


if __name__ == "__main__":
    if not BUILD or not SOURCE:
        raise SystemExit(__doc__)
    unittest.main(verbosity=2)
