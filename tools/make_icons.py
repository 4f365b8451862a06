#!/usr/bin/env python3
"""Draws the ZIRU logo once, large, and writes every icon file of the bundle from it.

Run by hand when the logo changes; the results are committed under icons/. Needs ImageMagick's
`convert`. ImageMagick 6 has no ICNS writer, so the .icns container is written here: it is a
list of (type, PNG bytes) records, which current macOS releases read for every size.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

ICONS = pathlib.Path(__file__).resolve().parent.parent / "icons"
MASTER = 1024

# A rounded indigo tile with a white "Z" and an amber dot: legible down to 16 x 16.
DRAWING = [
    "-fill", "#3346c8", "-draw", "roundrectangle 48,48 975,975 220,220",
    "-fill", "#ffffff", "-draw", "polygon 296,250 728,250 728,384 468,640 728,640 728,774 "
                                 "296,774 296,640 556,384 296,384",
    "-fill", "#ffb020", "-draw", "circle 792,232 792,300",
]


def convert(*args):
    subprocess.run(["convert", *map(str, args)], check=True)


def png(master, size, out):
    # PNG32: always 8-bit RGBA, so the 32 x 32 pixels decode the same way everywhere.
    convert(master, "-filter", "Lanczos", "-resize", f"{size}x{size}", "-strip", f"PNG32:{out}")


def icns(sources, out):
    records = b""
    for kind, path in sources:
        data = path.read_bytes()
        records += kind + struct.pack(">I", 8 + len(data)) + data
    out.write_bytes(b"icns" + struct.pack(">I", 8 + len(records)) + records)


def main():
    ICONS.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        master = tmp / "master.png"
        convert("-size", f"{MASTER}x{MASTER}", "xc:none", *DRAWING, f"PNG32:{master}")
        png(master, 32, ICONS / "32x32.png")
        png(master, 128, ICONS / "128x128.png")
        png(master, 256, ICONS / "128x128@2x.png")
        sizes = {}
        for size in (16, 32, 48, 64, 256, 512):
            sizes[size] = tmp / f"{size}.png"
            png(master, size, sizes[size])
        convert(*(sizes[s] for s in (16, 32, 48, 256)), ICONS / "icon.ico")
        icns([(b"icp4", sizes[16]), (b"icp5", sizes[32]), (b"ic11", sizes[32]),
              (b"icp6", sizes[64]), (b"ic12", sizes[64]), (b"ic07", ICONS / "128x128.png"),
              (b"ic08", sizes[256]), (b"ic13", sizes[256]), (b"ic09", sizes[512]),
              (b"ic14", sizes[512]), (b"ic10", master)], ICONS / "icon.icns")
    return 0


if __name__ == "__main__":
    sys.exit(main())
