#!/usr/bin/env python3
"""Makes the portable download for Windows, run by the zelvo-windows-package
target (make windows-package):

    windows_zip.py STAGE ZIP

The zip holds one folder, named as STAGE, with every file that
windows_stage.cmake laid out there, in the order of their names, each with
its time in the stage and nothing else of the build machine's (no owner, no
access or change time), so that the same stage gives the same zip.
"""

import os
import sys
import time
import zipfile


def main():
    stage, out = sys.argv[1:]
    parent = os.path.dirname(os.path.abspath(stage))
    names = []
    for folder, _, files in os.walk(stage):
        names += [os.path.relpath(os.path.join(folder, f), parent) for f in files]
    new = out + ".new"
    with zipfile.ZipFile(new, "w") as archive:
        for name in sorted(names):
            path = os.path.join(parent, name)
            info = zipfile.ZipInfo(name.replace(os.sep, "/"),
                                   date_time=time.gmtime(os.stat(path).st_mtime)[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as data:
                archive.writestr(info, data.read(), compresslevel=9)
    os.replace(new, out)
    print(f"Windows package: {out}")


if __name__ == "__main__":
    main()
