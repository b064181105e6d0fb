#!/usr/bin/env python3
"""The three-platform bundle and the same texts on every target.

    bundle_test.py WORK_DIR OUT_DIR

Makes one key suffix file for the run (random, mode 0600, in WORK_DIR), builds the bundle
with scripts/xpi.sh --out OUT_DIR from it (and a salt and mask of its own, which must reach all
three builds), then:
  bundle        the bundle's files and manifest; each library's format (ELF64 x86-64,
                ELF32 i386, PE32 i386 DLL), stripped; the two Linux libraries loaded
                through the host runtime (each build's zolvane program) and the Windows one
                under Wine (the Windows test host's whole behaviour run), all against
                values computed here by hashlib and OpenSSL
  cross-target  every target seals the same texts under the same keys; every other target
                opens them, and the fingerprints and sealed texts agree
  xpi.sh        what the script refuses before it builds anything (a missing suffix file, a
                FIFO, a bundle in OUT_DIR of another key suffix id), and a second run with
                another suffix file given by a relative path and --replace: it takes the path
                from the folder it is run in, and nothing of the first run's salt and mask
                stays in its builds
  stamped       the unstamped bundle (scripts/xpi.sh --unstamped, same salt and mask) built
                twice, from two copies of the source in two folders, is the same bytes, and
                stamped (zolvane stamp) from the run's suffix file it is the bundle built from
                that file, byte for byte; the two tests above then run on the stamped bundle's
                libraries
Wine runs in a prefix of its own in WORK_DIR, whose server is stopped at the end.
"""
import importlib.util
import os
import secrets
import shutil
import string
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SALT = "bundle"
MASK = 0x33
PLATFORMS = ["Linux_x86_64-gcc3", "Linux_x86-gcc3", "WINNT_x86-msvc"]

spec = importlib.util.spec_from_file_location("oracle", os.path.join(ROOT, "tests/windows/oracle.py"))
oracle = importlib.util.module_from_spec(spec)
spec.loader.exec_module(oracle)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what}")


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


# ---- the targets, each called through its own host ----

class LinuxTarget:
    def __init__(self, name, zolvane, library, work):
        self.name, self.zolvane, self.library, self.work = name, zolvane, library, work

    def apply(self, op, key, inputs):
        command = [self.zolvane, op, "--component", self.library, "-j", "1"]
        if op != "fingerprint" and key:
            key_file = os.path.join(self.work, "key")
            with open(key_file, "wb") as f:
                f.write(key)
            command += ["--key-file", key_file]
        # Plain texts as hex both ways; sealed texts are hex anyway.
        command.append("--hex-text")
        lines = [i.hex() if op != "decrypt" else i for i in inputs]
        result = subprocess.run(command, input="".join(l + "\n" for l in lines), text=True,
                                capture_output=True)
        if result.returncode != 0:
            raise RuntimeError(f"{self.name}: zolvane {op} exited {result.returncode}: "
                               f"{result.stderr.strip()}")
        out = result.stdout.split("\n")[:-1]
        return [bytes.fromhex(o) for o in out] if op == "decrypt" else out


class WindowsTarget:
    def __init__(self, winhost, library, prefix):
        self.name, self.winhost, self.library, self.prefix = "windows-x86", winhost, library, prefix

    def command(self, *args):
        return [os.path.join(ROOT, "tests/windows/wine-run.sh"), self.prefix, self.winhost, *args]

    def apply(self, op, key, inputs):
        lines = [(i.hex() or "-") if op != "decrypt" else i for i in inputs]
        result = subprocess.run(self.command("apply", self.library, key.hex() or "-", op),
                                input="".join(l + "\n" for l in lines), text=True,
                                capture_output=True)
        if result.returncode != 0:
            raise RuntimeError(f"windows: winhost apply {op} exited {result.returncode}: "
                               f"{result.stdout.strip()} {result.stderr.strip()}")
        out = [l.rstrip("\r") for l in result.stdout.split("\n")[:-1]]
        if op == "decrypt":
            return [b"" if o == "-" else bytes.fromhex(o) for o in out]
        return out


# ---- the library files ----

def elf_facts(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        return None
    bits = {1: 32, 2: 64}[data[4]]
    e_type, e_machine = struct.unpack_from("<HH", data, 16)
    if bits == 64:
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    else:
        shoff, = struct.unpack_from("<I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    sections = []
    for i in range(shnum):
        base = shoff + i * shentsize
        sh_type, = struct.unpack_from("<I", data, base + 4)
        sections.append(sh_type)
    # SHT_SYMTAB = 2: the full symbol table strip removes (the dynamic one stays).
    return {"bits": bits, "type": e_type, "machine": e_machine, "symtab": 2 in sections}


def elf_runpath(path):
    """The library's DT_RUNPATH (or DT_RPATH), as readelf shows it; None without one."""
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                             check=True).stdout
    for line in dynamic.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            return line.split("[", 1)[1].rsplit("]", 1)[0]
    return None


def pe_facts(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        return None
    pe, = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    machine, _, _, _, symbols, _, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    magic, = struct.unpack_from("<H", data, pe + 24)
    # The checksum: 16-bit words summed with end-around carry, its own field as zero, plus the
    # file's length (what zolvane stamp must write again after changing the slot).
    field = pe + 24 + 64
    stored, = struct.unpack_from("<I", data, field)
    words = data[:field] + b"\0\0\0\0" + data[field + 4:] + b"\0" * (len(data) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", words):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return {"machine": machine, "dll": bool(characteristics & 0x2000), "pe32": magic == 0x10B,
            "symbols": symbols != 0, "checksum": stored == total + len(data)}


def bundle_test(work, xpi, unpacked, targets, wine_run):
    with zipfile.ZipFile(xpi) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        z.extractall(unpacked)
    libraries = ["platform/Linux_x86_64-gcc3/components/libZolvaneTools.so",
                 "platform/Linux_x86-gcc3/components/libZolvaneTools.so",
                 "platform/WINNT_x86-msvc/components/ZolvaneTools.dll"]
    expected = sorted(["install.rdf", "components/IZolvaneTools.xpt", *libraries])
    check(files == expected, f"the bundle holds {files}, expected {expected}")

    em = "{http://www.mozilla.org/2004/em-rdf#}"
    manifest = ET.parse(os.path.join(unpacked, "install.rdf")).getroot()
    platforms = [p.text for p in manifest.iter(em + "targetPlatform")]
    check(platforms == PLATFORMS, f"install.rdf names the platforms {platforms}")

    lib64, lib32 = (elf_facts(os.path.join(unpacked, l)) for l in libraries[:2])
    dll = pe_facts(os.path.join(unpacked, libraries[2]))
    # ET_DYN 3; EM_X86_64 62, EM_386 3; IMAGE_FILE_MACHINE_I386 0x14c.
    check(lib64 == {"bits": 64, "type": 3, "machine": 62, "symtab": False},
          f"Linux_x86_64-gcc3: a stripped ELF64 x86-64 shared object, found {lib64}")
    check(lib32 == {"bits": 32, "type": 3, "machine": 3, "symtab": False},
          f"Linux_x86-gcc3: a stripped ELF32 i386 shared object, found {lib32}")
    check(dll == {"machine": 0x14C, "dll": True, "pe32": True, "symbols": False, "checksum": True},
          f"WINNT_x86-msvc: a stripped PE32 i386 DLL with its checksum, found {dll}")
    # The installed form: found beside the host's libraries one folder up, as installed, and
    # no path of the build tree that made it.
    for library in libraries[:2]:
        runpath = elf_runpath(os.path.join(unpacked, library))
        check(runpath == "$ORIGIN/..", f"{library}: RUNPATH {runpath!r}, expected '$ORIGIN/..'")

    # Each library through its host, against the oracle of this run's salt, mask and suffix.
    suffix = oracle.read_suffix(os.path.join(work, "key-suffix"))
    texts = [b"", b"hello", bytes(range(256))]
    key = b"bundle key"
    for target in targets[:2]:
        try:
            got = target.apply("fingerprint", b"", texts)
            check(got == [oracle.fingerprint(SALT.encode(), MASK, t) for t in texts],
                  f"{target.name}: the bundled library's fingerprints")
            got = target.apply("encrypt", key, texts)
            check(got == [oracle.seal(oracle.cipher_key(key, suffix), t) for t in texts],
                  f"{target.name}: the bundled library's sealed texts")
        except RuntimeError as e:
            check(False, str(e))
    cases = os.path.join(work, "oracle.txt")
    run([sys.executable, os.path.join(ROOT, "tests/windows/oracle.py"), SALT, hex(MASK),
         os.path.join(work, "key-suffix"), cases])
    result = subprocess.run(wine_run("run", targets[2].library, cases), capture_output=True, text=True)
    print(result.stdout.strip())
    check(result.returncode == 0, f"windows: the behaviour run of the bundled DLL exited {result.returncode}")


def cross_target_test(targets):
    texts = [b"", b"hello", b"a\0b\xff\n\r", bytes(range(256)), b"x" * 1000]
    for key in [b"", b"cross-target key", b"k"]:
        sealed, prints = {}, {}
        for target in targets:
            try:
                sealed[target.name] = target.apply("encrypt", key, texts)
                prints[target.name] = target.apply("fingerprint", b"", texts)
            except RuntimeError as e:
                check(False, str(e))
        names = list(sealed)
        for name in names[1:]:
            check(sealed[name] == sealed[names[0]], f"{name} seals as {names[0]} does (key {key!r})")
            check(prints[name] == prints[names[0]], f"{name} fingerprints as {names[0]} does")
        for sealer in targets:
            for opener in targets:
                if sealer is opener or sealer.name not in sealed:
                    continue
                try:
                    opened = opener.apply("decrypt", key, sealed[sealer.name])
                except RuntimeError as e:
                    check(False, str(e))
                    continue
                check(opened == texts, f"{opener.name} opens what {sealer.name} sealed (key {key!r})")


def write_suffix_file(path):
    alphabet = string.ascii_letters + string.digits + string.punctuation + " "
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("".join(secrets.choice(alphabet) for _ in range(45)) + "\n")


def suffix_id(path):
    """The key suffix id of a suffix file: the first block of the seal of the empty text under
    the empty key."""
    return oracle.seal(oracle.cipher_key(b"", oracle.read_suffix(path)), b"")[:16]


def xpi_runs_test(work, out, xpi, zolvane, first_suffix):
    xpi_sh = os.path.join(ROOT, "scripts/xpi.sh")
    with open(xpi, "rb") as f:
        first_bundle = f.read()
    cache = os.path.join(out, "linux-x86_64/CMakeCache.txt")
    with open(cache, "rb") as f:
        first_cache = f.read()
    other = os.path.join(work, "other-key-suffix")
    write_suffix_file(other)
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)

    # Refused at once, with status 2, before anything is configured or built.
    for what, args, words in [
            ("a missing suffix file", [f"-DZOLVANE_KEY_SUFFIX_FILE={work}/absent"], ["absent"]),
            ("a FIFO", [f"-DZOLVANE_KEY_SUFFIX_FILE={fifo}"], ["not a file"]),
            ("a bundle of another key suffix id",
             [f"-DZOLVANE_KEY_SUFFIX_FILE={other}", "--out", out],
             [suffix_id(first_suffix), suffix_id(other), "--replace", "--out DIR"])]:
        result = subprocess.run([xpi_sh, *args], capture_output=True, text=True, timeout=120,
                                stdin=subprocess.DEVNULL)
        said = " ".join((result.stdout + result.stderr).split())
        check(result.returncode == 2, f"xpi.sh refuses {what} with status 2 (got {result.returncode}: {said})")
        for w in words:
            check(w in said, f"xpi.sh's refusal of {what} says {w!r}: {said}")
    with open(xpi, "rb") as f:
        check(f.read() == first_bundle, "a refused run leaves the bundle as it was")
    with open(cache, "rb") as f:
        check(f.read() == first_cache, "a refused run leaves the bundle's builds unconfigured")

    # Run from another folder, with a relative path to the other suffix file and no salt or
    # mask: the bundle it replaces carries the other id, and the first run's 0x33 is gone.
    result = subprocess.run([xpi_sh, "-DZOLVANE_KEY_SUFFIX_FILE=other-key-suffix", "--replace",
                             "--out", os.path.relpath(out, work)], cwd=work, capture_output=True,
                            text=True)
    check(result.returncode == 0, f"xpi.sh --replace exited {result.returncode}: {result.stderr[-2000:]}")
    check(f"key suffix id: {suffix_id(other)}" in result.stdout,
          f"xpi.sh prints the new bundle's id {suffix_id(other)}: {result.stdout[-500:]}")
    unpacked = os.path.join(work, "unpacked-again")
    with zipfile.ZipFile(xpi) as z:
        z.extractall(unpacked)
    library = os.path.join(unpacked, "platform/Linux_x86_64-gcc3/components/libZolvaneTools.so")
    target = LinuxTarget("linux-x86_64", zolvane, library, work)
    texts = [b"", b"hello"]
    try:
        check(target.apply("fingerprint", b"", texts) ==
              [oracle.fingerprint(b"qerlux", 0x5A, t) for t in texts],
              "a run without -D of salt and mask builds with the defaults, not the last run's")
        check(target.apply("encrypt", b"k", texts) ==
              [oracle.seal(oracle.cipher_key(b"k", oracle.read_suffix(other)), t) for t in texts],
              "the relative suffix path is the caller's: the new bundle seals under that file")
    except RuntimeError as e:
        check(False, str(e))


def unstamped_bundle(work, name, defines):
    """scripts/xpi.sh --unstamped run in a copy of the source of its own, under WORK/name."""
    source = os.path.join(work, name)

    def left_out(folder, names):
        return [n for n in names if (folder == ROOT and n in (".git", "build", ".zolvane"))
                or n.startswith("corpus-")]
    shutil.copytree(ROOT, source, symlinks=True, ignore=left_out)
    run([os.path.join(source, "scripts/xpi.sh"), "--unstamped", *defines], cwd=source,
        stdout=subprocess.DEVNULL)
    bundles = [f for f in os.listdir(os.path.join(source, "build/xpi")) if f.endswith(".xpi")]
    return os.path.join(source, "build/xpi", bundles[0])


def stamped_test(work, built, zolvane, suffix_file, defines):
    """The bundle the targets are tested with: the unstamped one, stamped."""
    first = unstamped_bundle(work, "source-a", defines)
    second = unstamped_bundle(work, "source-b", defines)
    with open(first, "rb") as a, open(second, "rb") as b:
        check(a.read() == b.read(), "the unstamped bundle built in two folders differs")
    shown = subprocess.run([zolvane, "stamp", "--show", first], capture_output=True, text=True)
    check(shown.returncode == 0 and shown.stdout.count(": unstamped\n") == 3,
          f"zolvane stamp --show of the unstamped bundle: {shown.stdout} {shown.stderr}")
    stamped = os.path.join(work, "stamped.xpi")
    result = subprocess.run([zolvane, "stamp", "--key-suffix-file", suffix_file, first, stamped],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"zolvane stamp of the bundle: {result.stderr}")
    ids = {line.rsplit(" ", 1)[-1] for line in result.stdout.splitlines()}
    check(len(result.stdout.splitlines()) == 3 and len(ids) == 1,
          f"zolvane stamp names each library with one id: {result.stdout}")
    with open(stamped, "rb") as a, open(built, "rb") as b:
        check(a.read() == b.read(), "the stamped bundle differs from the bundle built from the file")
    return stamped


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bundle_test.py WORK_DIR OUT_DIR")
    work = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The run's one pinned suffix: every target is built from this file.
    suffix_file = os.path.join(work, "key-suffix")
    write_suffix_file(suffix_file)
    defines = [f"-DZOLVANE_KEY_SUFFIX_FILE={suffix_file}", f"-DZOLVANE_FINGERPRINT_SALT={SALT}",
               f"-DZOLVANE_FINGERPRINT_MASK={hex(MASK)}"]
    # A bundle of another run's suffix may be there: this run's suffix is new each time.
    run([os.path.join(ROOT, "scripts/xpi.sh"), *defines, "--out", out, "--replace"], cwd=ROOT)
    version = open(os.path.join(out, "linux-x86_64/CMakeCache.txt")).read()
    version = version.split("CMAKE_PROJECT_VERSION:STATIC=", 1)[1].split("\n", 1)[0]
    xpi = os.path.join(out, f"zolvane-{version}.xpi")

    # The Windows test host (with its stand-ins of the host's DLLs), built for this run.
    host_build = os.path.join(work, "windows-host")
    run(["cmake", "--preset", "windows-x86", "-B", host_build, *defines], cwd=ROOT,
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", host_build, "-j", "4", "--target", "winhost"], cwd=ROOT,
        stdout=subprocess.DEVNULL)
    winhost = os.path.join(host_build, "tests/windows/host/winhost.exe")
    prefix = os.path.join(work, "wine-prefix")
    prefix_tool = os.path.join(ROOT, "tests/windows/wine-prefix.sh")

    # The rest runs on the unstamped bundle stamped from the same file.
    built = xpi
    xpi = stamped_test(work, built, os.path.join(out, "linux-x86_64/host/cli/zolvane"),
                       suffix_file, defines[1:])
    print("stamped: " + ("ok" if not failures else f"{len(failures)} failures"))

    unpacked = os.path.join(work, "unpacked")
    platform = os.path.join(unpacked, "platform")
    targets = [
        LinuxTarget("linux-x86_64", os.path.join(out, "linux-x86_64/host/cli/zolvane"),
                    os.path.join(platform, "Linux_x86_64-gcc3/components/libZolvaneTools.so"), work),
        LinuxTarget("linux-x86", os.path.join(out, "linux-x86/host/cli/zolvane"),
                    os.path.join(platform, "Linux_x86-gcc3/components/libZolvaneTools.so"), work),
        WindowsTarget(winhost, os.path.join(platform, "WINNT_x86-msvc/components/ZolvaneTools.dll"),
                      prefix),
    ]
    run([prefix_tool, "create", prefix])
    try:
        bundle_test(work, xpi, unpacked, targets, targets[2].command)
        print("bundle: " + ("ok" if not failures else f"{len(failures)} failures"))
        before = len(failures)
        cross_target_test(targets)
        print("cross-target: " + ("ok" if len(failures) == before else
                                  f"{len(failures) - before} failures"))
    finally:
        run([prefix_tool, "end", prefix])
    before = len(failures)
    xpi_runs_test(work, out, built, targets[0].zolvane, suffix_file)
    print("xpi.sh: " + ("ok" if len(failures) == before else f"{len(failures) - before} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
