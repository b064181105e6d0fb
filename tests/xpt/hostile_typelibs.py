#!/usr/bin/env python3
"""Writes small, valid-looking typelibs on which a reader that repeats work per use would
take time and memory far out of proportion to the file:

  one-name-methods      one interface whose methods all name one long pool string
  one-name-entries      unresolved directory entries all naming one long pool string
  shared-descriptor     many entries all pointing at one descriptor of many methods
  parent-chain          a chain of interfaces, each the parent of the next
  problem-descriptor    one descriptor whose every flag is one a 1.9 host does not know, in
                        as many params as a method may have, every name 256 bytes of 0x01:
                        a problem per param, each naming the interface and the method
  chain-methods         a chain of interfaces, each with 27 methods, every name 256 bytes
                        of 0x01: a dump that is hundreds of times the file

At scale 1 the files have the sizes the audits used (288, 424, 144, 560, 298 and 565 KB);
counts and string lengths both scale (but for the 256-byte names), so a file's size is
proportional to the scale.

Run: python3 tests/xpt/hostile_typelibs.py OUTDIR [--scale S] [--suffix TEXT]
Writes OUTDIR/<shape><suffix>.xpt for each shape.
"""

import argparse
import os
import struct

MAGIC = b"XPCOM\nTypeLib\r\n\x1a"
SUPPORTS_IID = bytes.fromhex("0000000000000000c000000000000046")
METHOD_NOTHING = 0x06  # a result of type unsigned long: the nsresult


def iid(n):
    """A distinct IID per entry, above nsISupports' so the directory stays sorted."""
    return struct.pack(">IHH", 0x10000000 + n, 0x2222, 0x3333) + bytes.fromhex("4444555555555555")


class Pool:
    def __init__(self):
        self.data = bytearray()

    def add(self, raw):
        """Appends raw bytes; returns their 1-based pool offset."""
        offset = len(self.data) + 1
        self.data += raw
        return offset

    def string(self, text):
        return self.add(text + b"\0")


def method(name_offset):
    # flags 0, the name, no args, the result: 8 bytes.
    return bytes([0]) + struct.pack(">I", name_offset) + bytes([0, 0x00, METHOD_NOTHING])


def method_with(flags, name_offset, params):
    """params: (flags, type byte) each, then the nsresult."""
    return (bytes([flags]) + struct.pack(">I", name_offset) + bytes([len(params)]) +
            b"".join(bytes(p) for p in params) + bytes([0x00, METHOD_NOTHING]))


def descriptor(parent, methods, flags=0x80):
    return (struct.pack(">HH", parent, len(methods)) + b"".join(methods) +
            struct.pack(">H", 0) + bytes([flags]))


def typelib(entries, pool):
    """entries: (iid, name offset, descriptor offset) each; pool: a Pool."""
    directory = 33  # after the 32-byte header and one annotation byte
    pool_at = directory + 28 * len(entries)
    out = bytearray(MAGIC + bytes([1, 2]))
    out += struct.pack(">HIII", len(entries), pool_at + len(pool.data), directory + 1, pool_at)
    out.append(0x80)
    for entry_iid, name, desc in entries:
        out += entry_iid + struct.pack(">III", name, 0, desc)
    return bytes(out + pool.data)


def one_name_methods(scale):
    pool = Pool()
    supports = pool.string(b"nsISupports")
    name = pool.string(b"IFoo")
    long_name = pool.string(b"m" * int(160000 * scale))
    desc = pool.add(descriptor(1, [method(long_name)] * int(16000 * scale)))
    return typelib([(SUPPORTS_IID, supports, 0), (iid(1), name, desc)], pool)


def one_name_entries(scale):
    pool = Pool()
    long_name = pool.string(b"I" * int(200000 * scale))
    return typelib([(iid(n), long_name, 0) for n in range(int(8000 * scale))], pool)


def shared_descriptor(scale):
    pool = Pool()
    supports = pool.string(b"nsISupports")
    name = pool.string(b"I")
    desc = pool.add(descriptor(1, [method(name)] * int(4000 * scale)))
    entries = [(SUPPORTS_IID, supports, 0)]
    entries += [(iid(n), name, desc) for n in range(1, int(4000 * scale))]
    return typelib(entries, pool)


def parent_chain(scale):
    pool = Pool()
    supports = pool.string(b"nsISupports")
    name = pool.string(b"I")
    entries = [(SUPPORTS_IID, supports, 0)]
    for n in range(1, int(16000 * scale)):
        # Entry n + 1 (1-based) has entry n as its parent.
        entries.append((iid(n), name, pool.add(descriptor(n, []))))
    return typelib(entries, pool)


def problem_descriptor(scale):
    pool = Pool()
    supports = pool.string(b"nsISupports")
    name = pool.string(b"\x01" * 256)
    # Param flags 0x83, method flags 0x07, interface flags 0x83: bits 1.9 does not know.
    one = method_with(0x07, name, [(0x83, 0x02)] * 255)
    desc = pool.add(descriptor(1, [one] * int(575 * scale), flags=0x83))
    return typelib([(SUPPORTS_IID, supports, 0), (iid(1), name, desc)], pool)


def chain_methods(scale):
    pool = Pool()
    supports = pool.string(b"nsISupports")
    name = pool.string(b"\x01" * 256)
    entries = [(SUPPORTS_IID, supports, 0)]
    for n in range(1, int(2250 * scale)):
        entries.append((iid(n), name, pool.add(descriptor(n, [method(name)] * 27))))
    return typelib(entries, pool)


SHAPES = {
    "one-name-methods": one_name_methods,
    "one-name-entries": one_name_entries,
    "shared-descriptor": shared_descriptor,
    "parent-chain": parent_chain,
    "problem-descriptor": problem_descriptor,
    "chain-methods": chain_methods,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--suffix", default="")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for shape, make in SHAPES.items():
        with open(os.path.join(args.outdir, shape + args.suffix + ".xpt"), "wb") as f:
            f.write(make(args.scale))


if __name__ == "__main__":
    main()
