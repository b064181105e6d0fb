#!/usr/bin/env python3
"""Writes the script of cases the Windows test host runs against ZolvaneTools.dll, with the
values each call must give, computed here on the build machine and never by the component:
fingerprints by hashlib (MD5, SHA-1), sealed texts by OpenSSL's Blowfish (through the
cryptography package) over the format written out again here. The host only compares.

    oracle.py SALT MASK SUFFIX_FILE OUT

One case a line, fields separated by one blank, byte strings as lowercase hex ("-" for the
empty string):
    F text fingerprint     Fingerprint(text) gives fingerprint (40 hex digits, as text)
    K key loaded           SetKey(key) gives loaded (0 or 1)
    E text sealed          Encrypt(text) under the loaded key gives sealed (hex, as text)
    D input text           Decrypt(input) under the loaded key gives text
The file holds only derived values; the suffix itself is never written.
"""
import hashlib
import os
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore")  # Blowfish is marked as a legacy cipher
    try:
        from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
    from cryptography.hazmat.primitives.ciphers import Cipher, modes


def read_suffix(path):
    with open(path, "rb") as f:
        data = f.read(64)
    if data.endswith(b"\n"):
        data = data[:-1]
    if len(data) != 45 or any(b < 0x20 or b > 0x7E for b in data):
        sys.exit(f"oracle.py: {path} is not a key suffix file of 45 printable characters")
    return data


def fingerprint(salt, mask, text):
    digest = hashlib.sha1(hashlib.md5(salt + text).digest()).digest()
    return bytes(b ^ mask for b in digest).hex()


def cipher_key(key, suffix):
    # The key joined with the suffix, up to the first NUL, at most 56 bytes.
    return (key + suffix).split(b"\0", 1)[0][:56]


def frame(text):
    framed = b"blowfish[" + text + b"]blowfish"
    return framed + b" " * ((8 - len(framed) % 8) % 8)


def swap_halves(data):
    # The library reads each 32-bit half of a block least significant byte first, OpenSSL
    # most significant first.
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def seal(key, text):
    # The package takes 4 to 56 key bytes. Blowfish cycles the key over its 72 bytes of
    # subkeys, so a shorter key is the same key as itself repeated to 4 bytes or more.
    if len(key) < 4:
        key = key * -(-4 // len(key))
    encryptor = Cipher(Blowfish(key), modes.ECB()).encryptor()
    return swap_halves(encryptor.update(swap_halves(frame(text))) + encryptor.finalize()).hex()


def field(data):
    return data.hex() if data else "-"


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: oracle.py SALT MASK SUFFIX_FILE OUT")
    salt = sys.argv[1].encode()
    mask = int(sys.argv[2], 0) & 0xFF
    suffix = read_suffix(sys.argv[3])
    out = sys.argv[4]

    every_byte = bytes(range(256))
    # Around MD5's padding boundaries once the 6-letter salt is in front (55/56, 64).
    texts = [b"", b"hello", b"The quick brown fox jumps over t", b"a\0b", every_byte,
             b"x" * 49, b"x" * 50, b"x" * 58, b"z" * 1000]
    # Empty (the suffix alone), short, around the 56-byte key limit, a NUL inside, high bytes.
    keys = [b"", b"k", b"elevenbytes", b"twelve bytes", b"K" * 30, b"L" * 56, b"M" * 60,
            b"ab\0cd", b"\xff\x80 high"]
    plain = [b"", b"abc", b"a\0b\xff", every_byte, b"y" * 3000]

    lines = [f"F {field(t)} {fingerprint(salt, mask, t)}" for t in texts]
    for key in keys:
        lines.append(f"K {field(key)} {1 if key else 0}")
        for text in plain:
            sealed = seal(cipher_key(key, suffix), text)
            lines.append(f"E {field(text)} {sealed}")
            lines.append(f"D {field(sealed.encode())} {field(text)}")
    # Texts that do not open under the loaded key ("k"): not hex, odd length, a frame sealed
    # under another key, nothing at all.
    lines.append("K 6b 1")
    for bad in [b"zz", b"abc", seal(cipher_key(b"other", suffix), b"abc").encode(), b""]:
        lines.append(f"D {field(bad)} -")
    # A sealed key: "inner key" sealed under the suffix alone (the empty key loaded), opened by
    # SetKey, and then what the object seals under it.
    lines.append("K - 0")
    lines.append(f"K {field(b'crypt:' + seal(cipher_key(b'', suffix), b'inner key').encode())} 1")
    lines.append(f"E 78 {seal(cipher_key(b'inner key', suffix), b'x')}")

    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
