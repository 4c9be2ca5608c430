"""Helpers for writing the demo's SVG pictures: documents, gradients and a
seeded random source (every picture is the same from run to run)."""
import random


def doc(w, h, body, defs="", view=None):
    vb = view or "0 0 %d %d" % (w, h)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%s">'
            '<defs>%s</defs>%s</svg>\n' % (w, h, vb, defs, body))


def stops(pairs):
    out = []
    for p in pairs:
        off, col = p[0], p[1]
        op = p[2] if len(p) > 2 else 1
        out.append('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (off, col, op))
    return "".join(out)


def lin(gid, x1, y1, x2, y2, pairs, units="objectBoundingBox", extra=""):
    return ('<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g" gradientUnits="%s" %s>%s</linearGradient>'
            % (gid, x1, y1, x2, y2, units, extra, stops(pairs)))


def rad(gid, cx, cy, r, pairs, units="objectBoundingBox", fx=None, fy=None):
    f = ""
    if fx is not None:
        f = ' fx="%g" fy="%g"' % (fx, fy)
    return ('<radialGradient id="%s" cx="%g" cy="%g" r="%g"%s gradientUnits="%s">%s</radialGradient>'
            % (gid, cx, cy, r, f, units, stops(pairs)))


def glow(cx, cy, r, color, opacity=1.0):
    """A soft round light: a circle filled with a radial fade (no blur filter,
    so it costs nothing to rasterise)."""
    gid = "glow_%d_%d_%d" % (cx, cy, r)
    g = rad(gid, 0.5, 0.5, 0.5, [(0, color, opacity), (0.4, color, opacity * 0.45), (1, color, 0)])
    return g, '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)"/>' % (cx, cy, r, gid)


def poly(points, fill, extra=""):
    pts = " ".join("%g,%g" % p for p in points)
    return '<polygon points="%s" fill="%s" %s/>' % (pts, fill, extra)


def rng(seed):
    return random.Random(seed)


def mix(c1, c2, t):
    """Colour between two #rrggbb colours."""
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#%02x%02x%02x" % tuple(round(x + (y - x) * t) for x, y in zip(a, b))
