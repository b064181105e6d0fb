#!/usr/bin/env python3
"""Zips an extension bundle the same way every time.

    zip_bundle.py OUTPUT FOLDER

Writes the zip archive OUTPUT of everything under FOLDER: entries in sorted order (folders
first within their parent, as the paths sort), every entry dated SOURCE_DATE_EPOCH (UTC) when it
is set, else 1980-01-01 00:00:00, the zip format's first day; folders 0755, component libraries
(*.so, *.dll) 0755 and stored as they are, every other file 0644 and deflated. Nothing of the
machine, the user, the umask or the clock gets in, so one commit gives one archive, and
`zolvane stamp` can write a suffix into the stored libraries by changing their bytes and CRCs
alone.
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: zip_bundle.py OUTPUT FOLDER")
    output, folder = sys.argv[1], sys.argv[2]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    when = time.gmtime(max(epoch, 315532800))[:6]
    entries = []
    for parent, folders, files in os.walk(folder):
        relative = os.path.relpath(parent, folder)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        entries += [(prefix + f + "/", None) for f in folders]
        entries += [(prefix + f, os.path.join(parent, f)) for f in files]
    with zipfile.ZipFile(output, "w") as archive:
        for name, path in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=when)
            info.create_system = 3
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
                continue
            library = name.lower().endswith((".so", ".dll"))
            info.external_attr = (0o100755 if library else 0o100644) << 16
            info.compress_type = zipfile.ZIP_STORED if library else zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=None if library else 9)


if __name__ == "__main__":
    main()
