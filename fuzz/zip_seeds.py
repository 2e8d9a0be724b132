#!/usr/bin/env python3
"""Writes a seed corpus for zip_fuzz: archives made here with python3's zipfile (stored, deflated
and bzip2 entries, folders, names that would leave the destination, a link and a comment): zip_seeds.py <directory>."""

import io
import os
import sys
import zipfile


def archive(entries, comment=b""):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.comment = comment
        for name, data, method, mode in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            if mode is not None:
                info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} <directory>", file=sys.stderr)
        return 2
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    stored, deflated, bzip2 = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2
    seeds = {
        "plain": archive([("a.txt", b"first", stored, None), ("dir/", b"", stored, 0o40755),
                          ("dir/b.txt", b"payload " * 40, deflated, None)]),
        "methods": archive([("bz.bin", bytes(range(256)) * 8, bzip2, None),
                            ("empty.txt", b"", deflated, None)], comment=b"zv archive"),
        "escapes": archive([("../up.txt", b"bad", stored, None), ("/abs.txt", b"bad", stored, None),
                            ("c:/drive.txt", b"bad", stored, None), ("ok/..hidden", b"good", stored, None),
                            ("back\\..\\slash.txt", b"bad", stored, None)]),
        "link": archive([("link", b"/etc/passwd", stored, 0o120777), ("after.txt", b"x", stored, None)]),
        "duplicates": archive([("Same.txt", b"one", stored, None), ("SAME.txt", b"two", deflated, None),
                               ("same.txt/inner", b"three", stored, None)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
