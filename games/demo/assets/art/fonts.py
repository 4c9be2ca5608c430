"""The three bitmap fonts the engine loads from fonts/ at start-up, as
regular grids of white glyphs on transparent cells (drawn with IPAGothic):

  FONT16SYS.png  characters 32-126, cells 8 x 16, 16 per row (system text)
  FONT8NUM.png   characters 32-57,  cells 8 x 16, 7 per row (small digits)
  FONT22NUM.png  characters 48-57,  cells 22 x 32, 5 per row (gallery %)
"""
from . import svg

FONTS = {
    "FONT16SYS": (32, 126, 8, 16, 16, 14),
    "FONT8NUM": (32, 57, 8, 16, 7, 14),
    "FONT22NUM": (48, 57, 22, 32, 5, 30),
}


def esc(c):
    return {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}.get(c, c)


def font_sheet(first, last, cw, ch, per_row, size):
    n = last - first + 1
    rows = (n + per_row - 1) // per_row
    w, h = cw * per_row, ch * rows
    out = []
    for i in range(n):
        c = chr(first + i)
        if c == " ":
            continue
        x = (i % per_row) * cw + cw / 2
        y = (i // per_row) * ch + ch * 0.5 + size * 0.36
        out.append('<text x="%g" y="%g" text-anchor="middle" font-family="IPAGothic" font-size="%g" fill="#ffffff">%s</text>'
                   % (x, y, size, esc(c)))
    return svg.doc(w, h, "".join(out)), w, h


def pictures():
    out = {}
    for name, grid in FONTS.items():
        doc, w, h = font_sheet(*grid)
        out["fonts/%s.png" % name] = (doc, w, h)
    return out
