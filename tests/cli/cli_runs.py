"""What the tests of the zolvane program share: the program and build settings the build
passes in the environment (ZOLVANE, ZOLVANE_SALT, ZOLVANE_MASK, ZOLVANE_SANITIZED), its exit
statuses, runs of it (plain and under an address-space limit), the fingerprint oracle
(hashlib), and the runner of a test file's groups."""
import hashlib
import os
import resource
import subprocess
import sys
import unittest

ZOLVANE = os.environ.get("ZOLVANE", "")
SALT = os.environ.get("ZOLVANE_SALT", "").encode()
MASK = int(os.environ.get("ZOLVANE_MASK", "0"), 0)
SANITIZED = bool(os.environ.get("ZOLVANE_SANITIZED"))

# Exit statuses the program promises.
ALL_DONE, SOME_FAILED, USAGE, NO_COMPONENT = 0, 1, 2, 3


def run(*args, stdin=b"", program=None, **kw):
    """Runs zolvane (or PROGRAM); returns (status, stdout bytes, stderr text)."""
    p = subprocess.run([program or ZOLVANE, *args], input=stdin, capture_output=True,
                       timeout=120, **kw)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def ok(test, *args, stdin=b""):
    """Runs zolvane, expects exit status 0 and a quiet stderr; returns stdout lines."""
    status, out, err = run(*args, stdin=stdin)
    test.assertEqual((status, err), (ALL_DONE, ""), f"zolvane {args}")
    return out.split(b"\n")[:-1]


def fingerprint(text: bytes) -> bytes:
    digest = hashlib.sha1(hashlib.md5(SALT + text).digest()).digest()
    return bytes(b ^ MASK for b in digest).hex().encode()


# Limits set on the child: the address space, so that memory or a thread's stack runs out
# where the test chooses. One malloc arena, so that a thread's own arena reserve does not
# move that place.
LIMITED_ENV = dict(os.environ, MALLOC_ARENA_MAX="1")
MiB = 1 << 20


def peak_address_space(*args, lines):
    """The address space zolvane ARGS has used once it has answered LINES (all its threads
    started by then), in bytes."""
    p = subprocess.Popen([ZOLVANE, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         env=LIMITED_ENV)
    p.stdin.write(lines)
    p.stdin.flush()
    for _ in range(lines.count(b"\n")):
        p.stdout.readline()
    with open(f"/proc/{p.pid}/status") as f:
        peak = [int(line.split()[1]) for line in f if line.startswith("VmPeak:")][0] * 1024
    p.stdin.close()
    p.stdout.close()
    p.wait()
    return peak


def run_limited(args, address_space, stdin):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        # A thread's stack is as large as this (glibc), whatever the caller's setting.
        hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
        resource.setrlimit(resource.RLIMIT_STACK, (8 * MiB, hard))
    p = subprocess.run([ZOLVANE, *args], input=stdin, capture_output=True, timeout=300,
                       env=LIMITED_ENV, preexec_fn=limit)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def run_groups(module):
    """Runs the groups (TestCase classes) of MODULE named on the command line, and exits."""
    if not ZOLVANE or len(sys.argv) < 2:
        sys.exit(module.__doc__)
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromName(name, module)
                               for name in sys.argv[1:])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
