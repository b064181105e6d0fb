#!/usr/bin/env python3
"""Write the host's type library (.xpt) for the interfaces of an IDL file.

    python3 tools/gen_typelib.py component/IZolvaneTools.idl build/.../IZolvaneTools.xpt

The IDL is read by idl_reader.py (beside this file); anything it or this writer does not
support stops with "<file>:<line>: unsupported <construct>: <detail>" and status 1, and
leaves no output file behind, so a build never goes on with a stale or partial typelib.

Format (all of it from typelib-facts, sections 2 to 4): version 1.2, every integer
big-endian, no alignment. The file is laid out as the 1.9-era compiler lays it out, so that
its bytes are identical to that compiler's output for the same IDL:

    header (32 bytes) | one annotation byte 0x80 (last, empty)
    | interface directory, 28 bytes an entry, sorted by IID
    | data pool: the entries' names in directory order, then for each described interface
      in directory order its descriptor followed by its method names in declaration order

nsISupports is always the first directory entry (its IID is the lowest): unresolved, with
its real IID, as the compiler records it from the #include of nsISupports.idl.

The writer's API, for tests: build_typelib(idl_file) -> bytes.
"""

from __future__ import annotations

import os
import struct
import sys
import tempfile
from typing import Dict, List, Optional, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idl_reader import IdlError, IdlFile, Interface, Method, parse_file  # noqa: E402

MAGIC = b"XPCOM\nTypeLib\r\n\x1a"
MAJOR_VERSION = 1
MINOR_VERSION = 2
HEADER_SIZE = 32
ANNOTATION_LAST_EMPTY = 0x80
DIRECTORY_ENTRY_SIZE = 28

ROOT_NAME = "nsISupports"
ROOT_IID = "00000000-0000-0000-c000-000000000046"

INTERFACE_SCRIPTABLE = 0x80

# (param flags, type descriptor byte) per IDL type, from the compiler's mapping table
# (typelib-facts section 3). Flags: in 0x80, out 0x40, retval 0x20, dipper 0x08. Type
# byte: pointer 0x80, reference 0x20, then the tag: bool 10, char* 16, CString 24.
IN_PARAM: Dict[str, Tuple[int, int]] = {
    "ACString": (0x80, 0xB8),
    "string": (0x80, 0x90),
    "boolean": (0x80, 0x0A),
}
# A retval is the last, counted parameter. ACString is a dipper type: the caller owns the
# string the callee fills, so the compiler clears "out" and sets in + dipper instead.
RETVAL_PARAM: Dict[str, Tuple[int, int]] = {
    "ACString": (0xA8, 0xB8),
    "string": (0x60, 0x90),
    "boolean": (0x60, 0x0A),
}
# Every method's result slot is the nsresult: no flags, uint32 (tag 6).
NSRESULT_RESULT = (0x00, 0x06)


def _iid_bytes(iid: str) -> bytes:
    """The 16 stored bytes: m0 u32, m1 u16, m2 u16 big-endian, then m3[8], i.e. the hex
    digits of the UUID text in order."""
    return bytes.fromhex(iid.replace("-", ""))


def _params(idl: IdlFile, method: Method) -> List[Tuple[int, int]]:
    out = []
    for p in method.params:
        if p.direction != "in" or p.type not in IN_PARAM:
            raise IdlError(idl.path, p.line, "parameter", f"{p.direction} {p.type} {p.name} "
                           f"in {method.name} (the typelib writer knows in {'|'.join(IN_PARAM)})")
        out.append(IN_PARAM[p.type])
    if method.result is not None:
        if method.result not in RETVAL_PARAM:
            raise IdlError(idl.path, method.line, "type",
                           f"{method.result} as the result of {method.name} in the typelib writer")
        out.append(RETVAL_PARAM[method.result])
    return out


def _method_size(nparams: int) -> int:
    # flags, name offset, num_args, the params, the result: 2 bytes each (flag + type).
    return 1 + 4 + 1 + 2 * nparams + 2


def _descriptor(idl: IdlFile, iface: Interface, parent_index: int,
                name_offsets: List[int]) -> bytes:
    out = bytearray(struct.pack(">HH", parent_index, len(iface.methods)))
    for method, name_offset in zip(iface.methods, name_offsets):
        params = _params(idl, method)
        out += struct.pack(">BIB", 0x00, name_offset, len(params))
        for flags, tag in params:
            out += bytes((flags, tag))
        out += bytes(NSRESULT_RESULT)
    out += struct.pack(">H", 0)  # no constants in the subset
    out.append(INTERFACE_SCRIPTABLE if iface.scriptable else 0x00)
    return bytes(out)


def build_typelib(idl: IdlFile) -> bytes:
    """The typelib bytes for every interface of idl, plus nsISupports as unresolved.

    Raises IdlError (naming the line) for an interface this writer cannot describe.
    """
    entries: List[Tuple[bytes, str, Optional[Interface]]] = [(_iid_bytes(ROOT_IID), ROOT_NAME, None)]
    for iface in idl.interfaces:
        if iface.parent != ROOT_NAME:
            raise IdlError(idl.path, iface.line, "parent interface",
                           f"{iface.name} : {iface.parent} (the typelib writer knows {ROOT_NAME})")
        for iid, name, _ in entries:
            if name == iface.name or iid == _iid_bytes(iface.iid):
                raise IdlError(idl.path, iface.line, "redefinition",
                               f"{iface.name} {{{iface.iid}}} repeats the name or IID of {name}")
        entries.append((_iid_bytes(iface.iid), iface.name, iface))
    # By IID, compared as the stored big-endian fields (= byte order), then by name; no
    # entry has a namespace.
    entries.sort(key=lambda e: (e[0], e[1]))
    index_of = {name: i + 1 for i, (_, name, _) in enumerate(entries)}  # 1-based

    pool = bytearray()

    def pool_offset() -> int:
        return len(pool) + 1  # pool offsets are 1-based

    entry_name_offsets = []
    for _, name, _ in entries:
        entry_name_offsets.append(pool_offset())
        pool += name.encode("ascii") + b"\0"
    descriptor_offsets: Dict[str, int] = {}
    for _, name, iface in entries:
        if iface is None:
            continue
        descriptor_offsets[name] = pool_offset()
        size = 2 + 2 + sum(_method_size(len(_params(idl, m))) for m in iface.methods) + 2 + 1
        names_at = pool_offset() + size
        method_name_offsets = []
        for m in iface.methods:
            method_name_offsets.append(names_at)
            names_at += len(m.name) + 1
        descriptor = _descriptor(idl, iface, index_of[iface.parent], method_name_offsets)
        assert len(descriptor) == size
        pool += descriptor
        for m in iface.methods:
            pool += m.name.encode("ascii") + b"\0"

    directory = bytearray()
    for (iid, name, iface), name_offset in zip(entries, entry_name_offsets):
        directory += iid + struct.pack(">III", name_offset, 0, descriptor_offsets.get(name, 0))

    directory_at = HEADER_SIZE + 1  # after the one annotation byte
    pool_at = directory_at + len(directory)
    file_length = pool_at + len(pool)
    header = MAGIC + struct.pack(">BBHIII", MAJOR_VERSION, MINOR_VERSION, len(entries),
                                 file_length, directory_at + 1,  # the directory offset is 1-based
                                 pool_at)                        # the pool's is 0-based
    out = header + bytes((ANNOTATION_LAST_EMPTY,)) + bytes(directory) + bytes(pool)
    assert len(out) == file_length
    return out


def _write_atomically(path: str, data: bytes) -> None:
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".typelib-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv: List[str]) -> int:
    if len(argv) != 3:
        print("usage: gen_typelib.py FILE.idl OUTPUT.xpt", file=sys.stderr)
        return 2
    try:
        data = build_typelib(parse_file(argv[1]))
    except IdlError as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print(f"{argv[1]}: {e.strerror}", file=sys.stderr)
        return 1
    except UnicodeEncodeError as e:
        print(f"{argv[1]}: a name is not ASCII: {e.object!r}", file=sys.stderr)
        return 1
    try:
        _write_atomically(argv[2], data)
    except OSError as e:
        print(f"{argv[2]}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
