"""Event pictures (cg/ev/, 1024 x 768), built from the backgrounds and the
characters drawn closer, plus their gallery thumbnails:

  ev01   栞 by the library window, the first bookmark in her hand
  ev02   栞 under the lighthouse at the evening calm, the old letter
  ev03   夏帆 on the station platform under the fireworks
  ev04a  the new bookmark on the lighthouse book (ending of 栞's route)
  ev04b  the bookmark held up against the autumn sea (ending of 夏帆's route)
"""
import re

from . import backgrounds, characters, svg
from .svg import glow, lin, rad, rng

W, H = 1024, 768
THUMB = (160, 120)


def split(doc):
    """(defs, body) of an SVG document written by svg.doc()."""
    m = re.search(r"<defs>(.*?)</defs>(.*)</svg>", doc, re.S)
    return m.group(1), m.group(2)


def bookmark(x, y, angle, length=360, width=70, scale=1.0):
    """The woven bookmark: indigo and white threads in a wave pattern, with
    a tassel. Drawn around its top centre at (x, y)."""
    out = []
    cid = "bm_%d_%d" % (x, y)
    out.append('<g transform="translate(%g %g) rotate(%g) scale(%g)">' % (x, y, angle, scale))
    out.append('<clipPath id="%s"><rect x="%g" y="0" width="%g" height="%g" rx="8"/></clipPath>'
               % (cid, -width / 2, width, length))
    out.append('<rect x="%g" y="0" width="%g" height="%g" rx="8" fill="#2c3e7e"/>' % (-width / 2, width, length))
    out.append('<g clip-path="url(#%s)">' % cid)
    for k in range(0, length + 40, 26):
        d = "M%g %g " % (-width / 2 - 4, k)
        for i in range(9):
            xx = -width / 2 + i * width / 8
            d += "L%g %g " % (xx, k + (8 if i % 2 else -2))
        out.append('<path d="%s" stroke="#f2f0e6" stroke-width="6" fill="none" stroke-linejoin="round"/>' % d)
        out.append('<path d="%s" stroke="#6a80c4" stroke-width="2" fill="none" transform="translate(0 9)"/>' % d)
    # the weave's fine grain
    for i in range(1, 12):
        xx = -width / 2 + i * width / 12
        out.append('<line x1="%g" y1="0" x2="%g" y2="%g" stroke="#1a2450" stroke-width="1" opacity="0.35"/>' % (xx, xx, length))
    out.append('</g>')
    out.append('<rect x="%g" y="0" width="%g" height="%g" rx="8" fill="none" stroke="#1a2040" stroke-width="3"/>'
               % (-width / 2, width, length))
    # cord and tassel
    out.append('<path d="M0 %g Q-10 %g 4 %g" stroke="#e8e2d0" stroke-width="4" fill="none"/>' % (length, length + 30, length + 56))
    out.append('<circle cx="4" cy="%g" r="8" fill="#2c3e7e" stroke="#1a2040" stroke-width="2"/>' % (length + 60))
    for i in range(-4, 5):
        out.append('<path d="M4 %g q%g 30 %g 64" stroke="#3c52a0" stroke-width="3" fill="none"/>'
                   % (length + 66, i * 2, i * 5))
    out.append('</g>')
    return "".join(out)


def note(x, y, angle, w=170, h=120, lines=4, seed=1):
    """A small folded letter with pen strokes (no readable text)."""
    r = rng(seed)
    out = ['<g transform="translate(%g %g) rotate(%g)">' % (x, y, angle)]
    out.append('<rect x="0" y="0" width="%g" height="%g" fill="#fbf6e8" stroke="#b8a888" stroke-width="2"/>' % (w, h))
    out.append('<line x1="0" y1="%g" x2="%g" y2="%g" stroke="#e0d4b8" stroke-width="2"/>' % (h / 2, w, h / 2))
    for i in range(lines):
        yy = 22 + i * (h - 30) / max(1, lines)
        xx = 14
        d = "M%g %g" % (xx, yy)
        while xx < w - 24:
            step = 6 + r.random() * 8
            xx += step
            d += " q%g %g %g %g" % (step / 2, -4 - r.random() * 4, step, 0)
        out.append('<path d="%s" stroke="#3a3a5a" stroke-width="1.6" fill="none" opacity="0.8"/>' % d)
    out.append('</g>')
    return "".join(out)


def hand(x, y, skin, scale=1.0, angle=0):
    """A hand seen from the back, fingers up, holding something in front."""
    return ('<g transform="translate(%g %g) rotate(%g) scale(%g)">'
            '<path d="M-26 40 Q-30 0 -22 -22 Q-18 -32 -12 -24 L-10 -6 L-8 -34 Q-4 -44 2 -34 L2 -8 L6 -36 Q10 -46 16 -36 '
            'L14 -6 L20 -26 Q26 -32 28 -22 Q26 4 20 40 Z" fill="%s" stroke="%s" stroke-width="2.2" stroke-linejoin="round"/>'
            '</g>' % (x, y, angle, scale, skin, characters.OUTLINE))


def place(fig, defs, x, y, s):
    return '<g transform="translate(%g %g) scale(%g)">%s</g>' % (x, y, s, fig)


def ev01():
    bd, bb = split(backgrounds.library(backgrounds.LIB_DAY, 3))
    p = characters.SHIORI
    fig, fd = characters.figure(p, "smile")
    body = ['<g transform="translate(-700 -420) scale(2.2)">%s</g>' % bb]
    d = [bd, fd]
    g, c = glow(620, 260, 520, "#fffbe8", 0.7)
    d.append(g)
    body.append(c)
    body.append(place(fig, fd, 140, 90, 1.55))
    # her hands raise the bookmark into the light
    body.append(bookmark(610, 520, -12, 300, 58))
    body.append(hand(600, 640, p["skin"], 1.6, -10))
    body.append(note(700, 600, 8, 150, 96, 3, 5))
    d.append(lin("beams", 0, 0, 1, 1, [(0, "#ffffff", 0.45), (0.6, "#fff6d8", 0.08), (1, "#fff6d8", 0)]))
    body.append('<path d="M520 0 L1024 0 L1024 300 L300 768 L120 768 Z" fill="url(#beams)"/>')
    r = rng(101)
    for _ in range(60):
        body.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#fffbe0" opacity="%.2f"/>'
                    % (r.random() * W, r.random() * H, 1 + r.random() * 2.5, 0.2 + r.random() * 0.5))
    return svg.doc(W, H, "".join(body), "".join(d))


def ev02():
    bd, bb = split(backgrounds.lighthouse())
    p = characters.SHIORI
    fig, fd = characters.figure(p, "sad")
    body = ['<g transform="translate(-420 -260) scale(1.45)">%s</g>' % bb]
    d = [bd, fd]
    body.append(place(fig, fd, 90, 60, 1.6))
    body.append(note(380, 500, -6, 230, 170, 6, 9))
    # both hands hold the letter by its lower corners
    body.append(hand(402, 672, p["skin"], 1.35, 40))
    body.append(hand(602, 650, p["skin"], 1.35, -40))
    # warm rim light from the sunset on the left, the cool evening on the right
    d.append(lin("rim", 0, 0, 1, 0, [(0, "#ffb060", 0.35), (0.5, "#ffb060", 0.0), (1, "#5a4a9a", 0.25)]))
    body.append('<rect width="%d" height="%d" fill="url(#rim)"/>' % (W, H))
    return svg.doc(W, H, "".join(body), "".join(d))


def firework(cx, cy, radius, color, seed, rays=28):
    r = rng(seed)
    out = []
    g, c = glow(cx, cy, radius * 1.3, color, 0.35)
    out.append(c)
    for i in range(rays):
        a = i * 6.2832 / rays + r.random() * 0.1
        import math
        for k in range(1, 7):
            rr = radius * k / 6
            x, y = cx + math.cos(a) * rr, cy + math.sin(a) * rr + k * k * 0.8
            out.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" opacity="%.2f"/>'
                       % (x, y, 1.5 + k * 0.55, color if k > 2 else "#fffbe8", 0.35 + k * 0.1))
    return g, "".join(out)


def ev03():
    bd, bb = split(backgrounds.station_night())
    p = characters.KAHO
    defs = [bd]
    body = [bb]
    for (cx, cy, rr, col, seed) in ((300, 170, 150, "#ff6a5a", 1), (640, 120, 110, "#ffd860", 2),
                                    (820, 240, 90, "#7ad0ff", 3), (470, 290, 70, "#ff9ae0", 4)):
        g, c = firework(cx, cy, rr, col, seed)
        defs.append(g)
        body.append(c)
    # their light on the sea
    for x, col in ((300, "#ff6a5a"), (640, "#ffd860"), (820, "#7ad0ff")):
        body.append('<rect x="%d" y="392" width="60" height="140" fill="%s" opacity="0.12"/>' % (x - 30, col))
    fig, fd = characters.figure(p, ("wide", "up", "grin_small", ("blush",)))
    defs.append(fd)
    body.append(place(fig, fd, 520, 120, 1.5))
    defs.append(lin("fwlight", 0, 0, 1, 0, [(0, "#ff9a6a", 0.22), (1, "#7ad0ff", 0.1)]))
    body.append('<rect width="%d" height="%d" fill="url(#fwlight)"/>' % (W, H))
    return svg.doc(W, H, "".join(body), "".join(defs))


def _table(top, bottom):
    d = lin("tbl", 0, 0, 0, 1, [(0, top), (1, bottom)])
    b = ['<rect width="%d" height="%d" fill="url(#tbl)"/>' % (W, H)]
    r = rng(77)
    for i in range(16):
        y = i * 50 + r.random() * 20
        b.append('<path d="M0 %g Q300 %g 600 %g T1024 %g" stroke="#000000" stroke-width="2" opacity="0.08" fill="none"/>'
                 % (y, y + 10, y - 6, y + 4))
    return d, "".join(b)


def ev04a():
    d, b = _table("#b07c4e", "#6e4a2c")
    defs = [d]
    body = [b]
    # the open book
    body.append('<path d="M140 250 Q330 210 512 260 L512 700 Q330 650 140 690 Z" fill="#f6eedb" stroke="#8a7050" stroke-width="3"/>')
    body.append('<path d="M884 250 Q694 210 512 260 L512 700 Q694 650 884 690 Z" fill="#f2e8d2" stroke="#8a7050" stroke-width="3"/>')
    r = rng(5)
    for side in (-1, 1):
        for i in range(14):
            y = 300 + i * 26
            x0 = 512 + side * 40
            x1 = 512 + side * (300 + r.random() * 30)
            body.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#7a6a5a" stroke-width="3" opacity="0.35"/>'
                        % (x0, y + (0 if side > 0 else 2), x1, y))
    body.append('<rect x="500" y="240" width="24" height="470" fill="#000" opacity="0.08"/>')
    body.append(bookmark(560, 150, 12, 420, 70))
    body.append(note(120, 560, -12, 200, 130, 4, 12))
    g, c = glow(820, 120, 520, "#fff2c8", 0.55)
    defs.append(g)
    body.append(c)
    return svg.doc(W, H, "".join(body), "".join(defs))


def ev04b():
    bd, bb = split(backgrounds.seaside())
    defs = [bd]
    body = ['<g transform="translate(-200 -250) scale(1.5)">%s</g>' % bb]
    # autumn: cooler light
    body.append('<rect width="%d" height="%d" fill="#f0b070" opacity="0.18"/>' % (W, H))
    skin = characters.KAHO["skin"]
    # her arm from the lower edge, the bookmark held up against the sky
    body.append('<path d="M470 768 Q500 700 530 650 L610 660 Q600 710 620 768 Z" fill="%s" stroke="%s" stroke-width="3"/>'
                % (skin, characters.OUTLINE))
    body.append('<path d="M496 712 L606 722 L604 748 L488 738 Z" fill="#e2574a" stroke="%s" stroke-width="2.5"/>' % characters.OUTLINE)
    body.append(bookmark(566, 200, 4, 420, 78))
    body.append(hand(568, 640, skin, 2.3, 2))
    return svg.doc(W, H, "".join(body), "".join(defs))


EVENTS = {
    "ev01": ev01,
    "ev02": ev02,
    "ev03": ev03,
    "ev04a": ev04a,
    "ev04b": ev04b,
}


def rooftop_scene():
    """The rooftop with 夏帆 (the replay gallery's picture of that scene)."""
    bd, bb = split(backgrounds.rooftop())
    fig, fd = characters.figure(characters.KAHO, "smile")
    return svg.doc(W, H, bb + place(fig, fd, 292, 48, 1.0), bd + fd)


def pictures():
    out = {}
    docs = {name: make() for name, make in EVENTS.items()}
    for name, doc in docs.items():
        out["cg/ev/%s.png" % name] = (doc, W, H)
    # gallery thumbnails: one per gallery entry (the first picture of it),
    # one per replay scene; packed into th_cgmode.gis and th_rpmode.gis
    tw, th = THUMB
    for entry, name in (("th_ev01", "ev01"), ("th_ev02", "ev02"), ("th_ev03", "ev03"), ("th_ev04", "ev04a")):
        out["parts/th_cgmode/%s.png" % entry] = (docs[name], tw, th)
    out["parts/th_rpmode/th_rp_okujou.png"] = (rooftop_scene(), tw, th)
    out["parts/th_rpmode/th_rp_toudai.png"] = (docs["ev02"], tw, th)
    out["parts/th_rpmode/th_rp_hanabi.png"] = (docs["ev03"], tw, th)
    return out
