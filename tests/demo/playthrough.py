#!/usr/bin/env python3
"""Checks the screenshots of a play-through of the demo against what each
one must show, region by region.

  playthrough.py [--route R] check SHOT_DIR   exit 1 when a region is wrong
  playthrough.py [--route R] update SHOT_DIR  write the goldens from these shots
  playthrough.py [--route R] input FILE [SHOT_DIR]
                                              write the scripted input of the route
  playthrough.py [--route R] frames           how many frames the route runs
  playthrough.py [--route R] records          what the permanent data must
                                              record after it, one per line
  playthrough.py [--route R] setting          the game's setting.ini for it

R is "shiori" (the default), "kaho" or "debug" (the debug screen starting
a label of 夏帆's route).

Every shot has regions of two kinds:

  content  something is drawn there: the luminance varies (standard
           deviation above a floor) — message text, a name plate, a
           character in front of a plain background
  golden   the region looks like the golden picture: the screenshots are
           reduced to 128 x 96 (each cell the mean of 8 x 8 pixels) and the
           region's cells may differ from the golden's by a mean of at most
           GOLDEN_TOLERANCE per channel (small enough to catch a missing
           character or background, large enough for a letter more or less
           of text still appearing)

The goldens are those reduced pictures, in tests/demo/golden/ (栞's route
as shot_FRAME.png, 夏帆's as kaho_FRAME.png, the debug screen's as
debug_FRAME.png)."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "golden")
CELL = 8
GOLDEN_TOLERANCE = 12.0
CONTENT_FLOOR = 12.0

# The routes: from the boot screen (a click skips the opening movie), the
# title's start button, then the common part and one heroine's route. In
# the game the clicks go to an empty place of the scene, which moves the
# story on but leaves a choice waiting; each choice then gets its own click
# on a plate at a fixed frame, which also gives the later frames a fixed
# start. The clicks pause while the ending card is up (it stays until a
# click), then dismiss it; the scenario returns to the title by itself.
SKIP_OPENING = (512, 243)
TITLE_START = (176, 453)
SCENE = (512, 470)
FIRST_PLATE = (512, 243)
SECOND_PLATE = (512, 307)
CLICK_EVERY = 3
FIRST_CHOICE = 1500
# (first frame, end frame, every, x, y)
START = [(40, 100, 20) + SKIP_OPENING, (160, 230, 20) + TITLE_START,
         (240, FIRST_CHOICE, CLICK_EVERY) + SCENE]

MESSAGE = (60, 588, 900, 80)
NAME_PLATE = (30, 516, 220, 44)
QUICK_MENU = (112, 726, 876, 28)
CHOICE = (202, 216, 620, 54)
TWO_PLATES = (202, 216, 620, 118)
TITLE_SHOT = {
    "title": (0, 0, 1024, 768, "golden"),
    "start button": (56, 430, 240, 46, "content"),
}


def route(choices, end_pause, end_clicks, shots, records, golden_prefix):
    """A route: at each (frame, plate) of choices a click on that plate;
    clicks on the scene in between and up to end_pause; end_clicks (first,
    end) on the scene dismiss the ending card; shots is frame -> (name,
    {region: (x, y, w, h, kind)}); records the names the permanent data
    must hold afterwards."""
    clicks = list(START)
    for frame, plate in choices:
        clicks.append((frame, frame + 1, 1) + plate)
        following = [f for f, _ in choices if f > frame]
        clicks.append((frame + 10, following[0] if following else end_pause, CLICK_EVERY) + SCENE)
    clicks.append((end_clicks[0], end_clicks[1], 10) + SCENE)
    return {"clicks": clicks, "shots": shots, "last_frame": max(shots) + 20, "records": records,
            "golden_prefix": golden_prefix}


SHIORI_SECOND_CHOICE = 2450
KAHO_CHOICE = 1850
ROUTES = {
    # 栞's route: the first plate at both choices
    "shiori": route(
        [(FIRST_CHOICE, FIRST_PLATE), (SHIORI_SECOND_CHOICE, FIRST_PLATE)],
        SHIORI_SECOND_CHOICE + 840, (SHIORI_SECOND_CHOICE + 1030, SHIORI_SECOND_CHOICE + 1070), {
            600: ("event picture", {
                "picture": (0, 0, 1024, 500, "golden"),
                "message": MESSAGE + ("content",),
            }),
            700: ("library", {
                "background": (300, 0, 424, 180, "golden"),
                "shiori": (60, 90, 320, 420, "golden"),
                "makabe": (640, 90, 320, 440, "golden"),
                "name plate": NAME_PLATE + ("content",),
                "message": MESSAGE + ("content",),
                "quick menu": QUICK_MENU + ("golden",),
            }),
            1100: ("rooftop", {
                "background": (0, 0, 300, 500, "golden"),
                "kaho": (352, 80, 320, 420, "golden"),
                "name plate": NAME_PLATE + ("content",),
            }),
            FIRST_CHOICE - 20: ("choice", {
                "background": (0, 0, 1024, 200, "golden"),
                "choice": CHOICE + ("content",),
            }),
            FIRST_CHOICE + 390: ("seaside", {
                "background": (0, 0, 300, 500, "golden"),
                "shiori": (352, 80, 320, 420, "golden"),
                "name plate": NAME_PLATE + ("content",),
            }),
            SHIORI_SECOND_CHOICE + 1000: ("ending card", {
                "card text": MESSAGE + ("content",),
                "dark scene": (0, 0, 1024, 500, "golden"),
            }),
            SHIORI_SECOND_CHOICE + 1350: ("back at the title", TITLE_SHOT),
        },
        ['"RP_OKUJOU"', '"RP_TOUDAI"', '"ev02"', '"ev04a"'], "shot_"),
    # 夏帆's route: the second plate at the first choice and at hers
    "kaho": route(
        [(FIRST_CHOICE, SECOND_PLATE), (KAHO_CHOICE, SECOND_PLATE)], 3040, (3230, 3270), {
            KAHO_CHOICE - 50: ("her choice on the seaside road", {
                "background": (0, 0, 300, 500, "golden"),
                "kaho": (352, 340, 320, 200, "golden"),
                "both plates": TWO_PLATES + ("content",),
                "name plate": NAME_PLATE + ("content",),
            }),
            2100: ("station platform", {
                "shiori": (100, 40, 240, 470, "golden"),
                "kaho": (400, 90, 260, 420, "golden"),
                "night sky": (700, 0, 324, 540, "golden"),
                "name plate": NAME_PLATE + ("content",),
            }),
            2350: ("fireworks", {
                "picture": (0, 0, 1024, 560, "golden"),
            }),
            2800: ("the bookmark", {
                "picture": (0, 0, 1024, 560, "golden"),
            }),
            3200: ("ending card", {
                "card text": MESSAGE + ("content",),
                "dark scene": (0, 0, 1024, 500, "golden"),
            }),
            3500: ("back at the title", TITLE_SHOT),
        },
        ['"RP_OKUJOU"', '"RP_HANABI"', '"ev03"', '"ev04b"'], "kaho_"),
}
# The debug screen, as a writer uses it: with DebugModeFlag = 1 in
# setting.ini, Shift held while はじめから is clicked opens it; a click on
# kaho in the script list, one on its first label (ROUTE_KAHO), then
# ここから始める starts the game there.
DEBUG_ROW = 17  # the list rows: the small font's 15 pixels and 2 between
ROUTES["debug"] = {
    "clicks": [START[0], (210, 211, 1) + TITLE_START, (330, 331, 1, 120, 130 + 3 * DEBUG_ROW + DEBUG_ROW // 2),
               (380, 381, 1, 700, 130 + DEBUG_ROW // 2), (430, 431, 1, 604, 590)],
    "keys": [(200, "keydown LSHIFT"), (230, "keyup LSHIFT")],
    "setting": "DebugModeFlag = 1",
    "shots": {
        420: ("debug screen, kaho's labels", {
            "head": (0, 24, 1024, 64, "golden"),
            "scripts": (46, 130, 420, 110, "content"),
            "labels": (538, 130, 420, 40, "content"),
            "lists": (0, 96, 1024, 460, "golden"),
            "buttons": (520, 560, 360, 110, "golden"),
        }),
        620: ("the game from ROUTE_KAHO", {
            "seaside": (0, 0, 1024, 500, "golden"),
            "message": MESSAGE + ("content",),
        }),
    },
    "last_frame": 640, "records": [], "golden_prefix": "debug_",
}


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB(A) pictures without interlacing")
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if bpp == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
        prev = line
    return w, h, rows


def write_png(path, w, h, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def reduce(w, h, rows):
    """The picture as (w / CELL) x (h / CELL) cells, each the mean colour."""
    cw, ch = w // CELL, h // CELL
    out = []
    for cy in range(ch):
        sums = [0] * (cw * 3)
        for y in range(cy * CELL, cy * CELL + CELL):
            r = rows[y]
            for cx in range(cw):
                base = cx * CELL * 3
                for k in range(3):
                    sums[cx * 3 + k] += sum(r[base + k:base + CELL * 3:3])
        out.append(bytes(s // (CELL * CELL) for s in sums))
    return cw, ch, out


def region_cells(region, rows):
    x, y, w, h = region[:4]
    vals = []
    for cy in range(y // CELL, (y + h) // CELL):
        r = rows[cy]
        vals.append(r[(x // CELL) * 3:((x + w) // CELL) * 3])
    return vals


def luminance_spread(rows, region):
    x, y, w, h = region[:4]
    lum = []
    for yy in range(y, y + h, 2):
        r = rows[yy]
        for xx in range(x, x + w, 2):
            i = xx * 3
            lum.append(0.299 * r[i] + 0.587 * r[i + 1] + 0.114 * r[i + 2])
    mean = sum(lum) / len(lum)
    return (sum((v - mean) ** 2 for v in lum) / len(lum)) ** 0.5


def shot_path(shot_dir, frame):
    return os.path.join(shot_dir, "shot_%05d.png" % frame)


def golden_path(r, frame):
    return os.path.join(GOLDEN, "%s%05d.png" % (r["golden_prefix"], frame))


def check(r, shot_dir):
    failures = 0
    for frame, (name, regions) in sorted(r["shots"].items()):
        w, h, rows = read_png(shot_path(shot_dir, frame))
        _, _, small = reduce(w, h, rows)
        gw, gh, golden = read_png(golden_path(r, frame))
        for region_name, region in regions.items():
            kind = region[4]
            if kind == "content":
                spread = luminance_spread(rows, region)
                ok = spread > CONTENT_FLOOR
                detail = "luminance spread %.1f (must be above %.1f)" % (spread, CONTENT_FLOOR)
            else:
                a, b = region_cells(region, small), region_cells(region, golden)
                total = sum(abs(p - q) for ra, rb in zip(a, b) for p, q in zip(ra, rb))
                count = sum(len(r) for r in a)
                diff = total / count
                ok = diff <= GOLDEN_TOLERANCE
                detail = "mean difference from the golden %.1f (at most %.1f)" % (diff, GOLDEN_TOLERANCE)
            print("%s frame %d (%s), %s: %s" % ("ok  " if ok else "FAIL", frame, name, region_name, detail))
            failures += 0 if ok else 1
    if failures:
        print("%d regions wrong; the shots are in %s" % (failures, shot_dir))
    return 1 if failures else 0


def update(r, shot_dir):
    os.makedirs(GOLDEN, exist_ok=True)
    for frame in sorted(r["shots"]):
        w, h, rows = read_png(shot_path(shot_dir, frame))
        cw, ch, small = reduce(w, h, rows)
        write_png(golden_path(r, frame), cw, ch, small)
    return 0


def write_input(name, path, shot_dir=None):
    """The route's input: the clicks, and a screenshot at each chosen frame
    (into shot_dir, or the current folder)."""
    r = ROUTES[name]
    what = {"shiori": "栞's route to its ending", "kaho": "夏帆's route to its ending",
            "debug": "the debug screen starting a label"}[name]
    option = "" if name == "shiori" else " --route " + name
    lines = ["# the demo, %s: tests/demo/playthrough.py%s input writes this file" % (what, option),
             "# (./scripts/play --headless --frames %d --fixed-step --input %s)" % (r["last_frame"],
                                                                                   os.path.basename(path))]
    for first, last, every, x, y in r["clicks"]:
        for f in range(first, last, every):
            lines.append("%d click %d %d" % (f, x, y))
    for frame, event in r.get("keys", []):
        lines.append("%d %s" % (frame, event))
    for frame in sorted(r["shots"]):
        lines.append("%d screenshot %s" % (frame, shot_path(shot_dir, frame) if shot_dir else "shot_%05d.png" % frame))
    lines.sort(key=lambda s: (0, 0) if s.startswith("#") else (1, int(s.split()[0])))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


def main():
    args = sys.argv[1:]
    name = "shiori"
    if len(args) >= 2 and args[0] == "--route":
        name = args[1]
        args = args[2:]
    if name not in ROUTES or not args or args[0] not in ("check", "update", "input", "frames", "records",
                                                         "setting") or \
            (args[0] in ("check", "update", "input") and len(args) < 2):
        print(__doc__)
        return 2
    r = ROUTES[name]
    if args[0] == "frames":
        print(r["last_frame"])
        return 0
    if args[0] == "records":
        print("\n".join(r["records"]))
        return 0
    if args[0] == "setting":
        print(r.get("setting", ""))
        return 0
    if args[0] == "input":
        return write_input(name, args[1], args[2] if len(args) > 2 else None)
    return check(r, args[1]) if args[0] == "check" else update(r, args[1])


if __name__ == "__main__":
    sys.exit(main())
