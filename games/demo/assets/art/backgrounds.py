"""Backgrounds (cg/bg/, 1024 x 768): the old library by day and at dusk, the
school rooftop at dusk, the seaside road, the station platform at night, the
lighthouse on the cape and the narrator's room at night. Flat shapes with
gradients and soft light; each is a function returning an SVG document."""
from . import svg
from .svg import glow, lin, mix, poly, rad, rng

W, H = 1024, 768


# -- the old library ----------------------------------------------------------

LIB_DAY = {
    "wall": "#c9a57a", "wall_dark": "#8c6a48", "ceiling": "#a98660", "floor": "#9a6a40",
    "floor_far": "#c89a66", "wood": "#6e4a2c", "wood_light": "#8f643c", "window": "#f4fbff",
    "window_edge": "#d8ecf7", "sky_top": "#bfe3f7", "sky_bottom": "#f7fbff", "beam": "#fff6dc",
    "beam_op": 0.28, "shade": "#3a2412", "books": ["#7d2f2a", "#2f4a6b", "#3f5f3a", "#8a6a2a", "#5b3a5e",
                                                    "#a44d2e", "#c9b48a", "#2b3b3f", "#6d7f8f"],
    "dust": "#fff8e0", "tint": None,
}

LIB_DUSK = dict(LIB_DAY, **{
    "wall": "#c58a5c", "wall_dark": "#7a4a34", "ceiling": "#8c5e44", "floor": "#7c4a30",
    "floor_far": "#d08a58", "window": "#ffd79a", "window_edge": "#f0a86a", "sky_top": "#f08a5a",
    "sky_bottom": "#ffe2a0", "beam": "#ffc070", "beam_op": 0.32, "dust": "#ffd9a0",
    "tint": ("#ff9a50", 0.12),
})


def _shelf_wall(side, p, seed, emptied=0.08):
    """Bookshelves along one side wall, drawn in one-point perspective
    towards the back wall."""
    r = rng(seed)
    out = []
    # near edge x0 (screen edge) to far edge x1 (back wall corner)
    if side < 0:
        x0, x1 = -20, 300
    else:
        x0, x1 = 1044, 724
    top0, bot0 = -40, 820      # wall extent at the near edge
    top1, bot1 = 150, 540      # at the back wall

    def y_at(x, frac):
        t = (x - x0) / (x1 - x0)
        top = top0 + (top1 - top0) * t
        bot = bot0 + (bot1 - bot0) * t
        return top + (bot - top) * frac

    shelf_fracs = [0.02, 0.19, 0.36, 0.53, 0.70, 0.87, 0.98]
    # the case behind the books
    out.append(poly([(x0, y_at(x0, 0)), (x1, y_at(x1, 0)), (x1, y_at(x1, 1)), (x0, y_at(x0, 1))], p["wood"]))
    # books: columns along the wall, narrowing with depth
    x = x0
    while (x1 - x) * -side > 0:
        t = (x - x0) / (x1 - x0)
        step = 26 - 20 * t
        nx = x + step * -side
        if (side < 0 and nx > x1) or (side > 0 and nx < x1):
            break
        for k in range(len(shelf_fracs) - 1):
            fa, fb = shelf_fracs[k] + 0.015, shelf_fracs[k + 1] - 0.005
            if r.random() < emptied:
                continue
            col = r.choice(p["books"])
            hfrac = 0.7 + 0.3 * r.random()
            fa2 = fb - (fb - fa) * hfrac
            pts = [(x, y_at(x, fa2)), (nx, y_at(nx, fa2)), (nx, y_at(nx, fb)), (x, y_at(x, fb))]
            out.append(poly(pts, col))
            # the spine's lit edge
            out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#ffffff" stroke-opacity="0.12" stroke-width="%g"/>'
                       % (x, y_at(x, fa2), x, y_at(x, fb), max(1, step * 0.2)))
        x = nx
    # shelf boards and the upright at the near edge
    for f in shelf_fracs:
        out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g"/>'
                   % (x0, y_at(x0, f), x1, y_at(x1, f), p["wood_light"], 9))
    out.append(poly([(x1, y_at(x1, 0)), (x1 + 10 * (-side), y_at(x1, 0)), (x1 + 10 * (-side), y_at(x1, 1)),
                     (x1, y_at(x1, 1))], p["wood_light"]))
    return "".join(out)


def library(p, seed):
    d, b = [], []
    d.append(lin("wall", 0, 0, 0, 1, [(0, p["wall_dark"]), (0.5, p["wall"]), (1, p["wall"])]))
    d.append(lin("floor", 0, 1, 0, 0, [(0, p["floor"]), (1, p["floor_far"])]))
    d.append(lin("sky", 0, 0, 0, 1, [(0, p["sky_top"]), (1, p["sky_bottom"])]))
    d.append(lin("beam", 0, 0, 0, 1, [(0, p["beam"], p["beam_op"]), (1, p["beam"], 0)]))
    d.append(lin("vign", 0, 0, 1, 0, [(0, p["shade"], 0.45), (0.25, p["shade"], 0), (0.75, p["shade"], 0),
                                      (1, p["shade"], 0.45)]))
    # back wall, ceiling, floor
    b.append('<rect width="%d" height="%d" fill="url(#wall)"/>' % (W, H))
    b.append(poly([(0, 0), (W, 0), (724, 150), (300, 150)], p["ceiling"]))
    for i in range(7):  # ceiling beams
        y = 150 * (i / 6) ** 1.6
        b.append('<line x1="0" y1="%g" x2="%d" y2="%g" stroke="%s" stroke-width="%g" opacity="0.6"/>'
                 % (y, W, y, p["wood"], 6 - i * 0.7))
    b.append(poly([(300, 540), (724, 540), (W, H), (0, H)], "url(#floor)"))
    for i in range(-9, 10):  # floor boards converging on the back wall
        b.append('<line x1="%g" y1="540" x2="%g" y2="768" stroke="%s" stroke-width="1.5" opacity="0.35"/>'
                 % (512 + i * 23, 512 + i * 120, p["wood"]))
    # the tall window on the back wall, in three arched panes
    for i, wx in enumerate((360, 466, 572)):
        ww = 92
        b.append('<path d="M%g 520 L%g 250 Q%g 190 %g 250 L%g 520 Z" fill="url(#sky)" stroke="%s" stroke-width="8"/>'
                 % (wx, wx, wx + ww / 2, wx + ww, wx + ww, p["wood_light"]))
        b.append('<line x1="%g" y1="230" x2="%g" y2="520" stroke="%s" stroke-width="4"/>'
                 % (wx + ww / 2, wx + ww / 2, p["wood_light"]))
        for yy in (330, 420):
            b.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="4"/>'
                     % (wx, yy, wx + ww, yy, p["wood_light"]))
        g, c = glow(wx + ww / 2, 380, 170, p["window"], 0.55)
        d.append(g)
        b.append(c)
    # a reading table under the window
    b.append(poly([(380, 500), (644, 500), (700, 560), (324, 560)], p["wood_light"]))
    b.append(poly([(324, 560), (700, 560), (700, 572), (324, 572)], p["wood"]))
    for x in (340, 684):
        b.append('<rect x="%g" y="572" width="12" height="60" fill="%s"/>' % (x - 6, p["wood"]))
    b.append('<rect x="430" y="486" width="60" height="16" fill="%s"/><rect x="540" y="480" width="36" height="22" fill="%s"/>'
             % (p["books"][1], p["books"][0]))
    # shelves on both side walls
    b.append(_shelf_wall(-1, p, seed))
    # the right-hand shelves are half packed away already
    b.append(_shelf_wall(1, p, seed + 1, 0.6))
    # moving boxes on the floor
    for bx, by, bw, bh in ((760, 600, 120, 80), (800, 540, 96, 64), (880, 640, 150, 110)):
        b.append(poly([(bx, by), (bx + bw, by), (bx + bw, by + bh), (bx, by + bh)], "#b8895a"))
        b.append(poly([(bx, by), (bx + bw, by), (bx + bw * 0.92, by - bh * 0.22), (bx + bw * 0.08, by - bh * 0.22)], "#d4a774"))
        b.append('<rect x="%g" y="%g" width="%g" height="%g" fill="#e8d8b0" opacity="0.8"/>' % (bx + bw * 0.45, by - bh * 0.22, bw * 0.1, bh * 1.22))
    # shafts of light from the window onto the floor
    b.append(poly([(370, 260), (470, 250), (640, 768), (300, 768)], "url(#beam)"))
    b.append(poly([(560, 250), (660, 260), (860, 768), (590, 768)], "url(#beam)"))
    # dust in the light
    r = rng(seed + 7)
    for _ in range(70):
        x, y = 330 + r.random() * 420, 250 + r.random() * 450
        b.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" opacity="%.2f"/>'
                 % (x, y, 0.8 + r.random() * 1.8, p["dust"], 0.25 + r.random() * 0.5))
    b.append('<rect width="%d" height="%d" fill="url(#vign)"/>' % (W, H))
    if p["tint"]:
        b.append('<rect width="%d" height="%d" fill="%s" opacity="%g"/>' % (W, H, p["tint"][0], p["tint"][1]))
    return svg.doc(W, H, "".join(b), "".join(d))


# -- sky, sea and land helpers ------------------------------------------------

def _clouds(r, n, ymin, ymax, color, shade, opacity=1.0, scale=1.0):
    out = []
    for _ in range(n):
        cx, cy = r.random() * W, ymin + r.random() * (ymax - ymin)
        s = (0.6 + r.random() * 0.8) * scale
        parts = []
        for k in range(6):
            dx = (k - 2.5) * 34 * s
            rr = (34 + r.random() * 26) * s * (1.25 if 1 <= k <= 3 else 0.85)
            dy = -rr * 0.35 if 1 <= k <= 3 else 0
            parts.append('<circle cx="%.1f" cy="%.1f" r="%.1f"/>' % (cx + dx, cy + dy, rr))
        out.append('<g fill="%s" opacity="%g">%s</g>' % (shade, opacity, "".join(parts)))
        out.append('<g fill="%s" opacity="%g" transform="translate(0,-6)">%s</g>' % (color, opacity, "".join(parts)))
        out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s" opacity="%g"/>'
                   % (cx - 110 * s, cy, 220 * s, 30 * s, "none", 0))
    return "".join(out)


def _sea(y0, top, bottom, glint, r, n=160, xmin=0, xmax=W):
    d = lin("sea", 0, 0, 0, 1, [(0, top), (1, bottom)])
    b = ['<rect x="0" y="%g" width="%d" height="%g" fill="url(#sea)"/>' % (y0, W, H - y0)]
    for _ in range(n):
        y = y0 + 4 + (r.random() ** 1.7) * (H - y0)
        ln = 8 + (y - y0) * 0.25 * r.random()
        x = xmin + r.random() * (xmax - xmin)
        b.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="%s" stroke-width="%.1f" opacity="%.2f" stroke-linecap="round"/>'
                 % (x, y, x + ln, y, glint, 1 + (y - y0) / 160, 0.25 + 0.4 * r.random()))
    return d, "".join(b)


def _sun_path(cx, y0, color, width=60, n=26, r=None):
    """The sun's reflection: a column of short bright strokes on the water."""
    out = []
    for i in range(n):
        y = y0 + 6 + i * i * 0.55
        w = width * (0.4 + 0.6 * (i / n)) * (0.6 + 0.8 * r.random())
        x = cx - w / 2 + (r.random() - 0.5) * 14
        out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" rx="2" fill="%s" opacity="%.2f"/>'
                   % (x, y, w, 2 + i * 0.12, color, 0.85 - i * 0.025))
    return "".join(out)


# -- the school rooftop at dusk ----------------------------------------------

def rooftop():
    r = rng(11)
    d, b = [], []
    d.append(lin("sky", 0, 0, 0, 1, [(0, "#2c3e7a"), (0.45, "#a86a8a"), (0.75, "#f49a5c"), (1, "#ffd58a")]))
    b.append('<rect width="%d" height="430" fill="url(#sky)"/>' % W)
    g, c = glow(640, 400, 260, "#fff0b0", 0.9)
    d.append(g)
    b.append(c)
    b.append('<circle cx="640" cy="404" r="34" fill="#fff4cc"/>')
    b.append(_clouds(r, 5, 90, 260, "#f6a07a", "#b86a7a", 0.75, 0.9))
    sd, sb = _sea(420, "#e8905a", "#5a4a7a", "#ffd9a0", r, 120)
    d.append(sd)
    b.append(sb)
    b.append(_sun_path(640, 420, "#ffe6a8", 70, 24, r))
    # the town and hills between the school and the sea
    b.append('<path d="M0 470 Q120 440 240 460 T520 455 T800 462 T1024 450 L1024 540 L0 540 Z" fill="#4a3a5e"/>')
    for i in range(40):
        x = i * 27 + r.random() * 10
        h = 14 + r.random() * 26
        b.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#3a2e4e"/>' % (x, 500 - h, 18 + r.random() * 10, h + 40))
        if r.random() < 0.5:
            b.append('<rect x="%.1f" y="%.1f" width="3" height="3" fill="#ffd27a" opacity="0.9"/>' % (x + 6, 506 - h))
    # the rooftop floor
    d.append(lin("floor", 0, 0, 0, 1, [(0, "#8a7a82"), (1, "#5a4c56")]))
    b.append('<rect x="0" y="560" width="%d" height="208" fill="url(#floor)"/>' % W)
    for i in range(-6, 7):
        b.append('<line x1="%g" y1="560" x2="%g" y2="768" stroke="#4a3e48" stroke-width="2" opacity="0.5"/>'
                 % (512 + i * 90, 512 + i * 260))
    for y in (600, 650, 715):
        b.append('<line x1="0" y1="%d" x2="%d" y2="%d" stroke="#4a3e48" stroke-width="2" opacity="0.4"/>' % (y, W, y))
    # the parapet and the fence in front of the view
    b.append('<rect x="0" y="536" width="%d" height="30" fill="#9c8c90"/>' % W)
    b.append('<rect x="0" y="562" width="%d" height="6" fill="#5e4e58"/>' % W)
    d.append('<pattern id="mesh" width="22" height="22" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">'
             '<rect width="22" height="22" fill="none" stroke="#3c3444" stroke-width="1.6"/></pattern>')
    b.append('<rect x="0" y="250" width="%d" height="288" fill="url(#mesh)" opacity="0.55"/>' % W)
    b.append('<rect x="0" y="246" width="%d" height="8" fill="#3c3444"/>' % W)
    for x in range(40, W, 190):
        b.append('<rect x="%d" y="246" width="10" height="300" fill="#3c3444"/>' % x)
    # the stairwell housing on the left, lit by the low sun
    b.append(poly([(0, 120), (210, 150), (210, 600), (0, 620)], "#b58a7c"))
    b.append(poly([(210, 150), (250, 170), (250, 592), (210, 600)], "#6e4e5a"))
    b.append(poly([(0, 100), (225, 135), (260, 160), (0, 126)], "#5e4450"))
    b.append('<rect x="60" y="330" width="100" height="260" fill="#6e5560" stroke="#4a3a44" stroke-width="4"/>')
    b.append('<circle cx="146" cy="470" r="6" fill="#d8b070"/>')
    b.append('<rect x="70" y="350" width="80" height="70" fill="#e8c8a0" opacity="0.5"/>')
    d.append(lin("light", 0, 0, 1, 0, [(0, "#ffb070", 0.0), (1, "#ffb070", 0.22)]))
    b.append('<rect width="%d" height="%d" fill="url(#light)"/>' % (W, H))
    return svg.doc(W, H, "".join(b), "".join(d))


# -- the seaside road by day -------------------------------------------------

def seaside():
    r = rng(21)
    d, b = [], []
    d.append(lin("sky", 0, 0, 0, 1, [(0, "#3f8fd8"), (0.7, "#9fd2f2"), (1, "#e2f4fb")]))
    b.append('<rect width="%d" height="360" fill="url(#sky)"/>' % W)
    b.append(_clouds(r, 6, 120, 300, "#ffffff", "#c6dcef", 0.95, 1.1))
    # the cape with the lighthouse far away on the left
    b.append('<path d="M0 352 Q60 320 130 322 Q190 326 240 352 Z" fill="#6f9a7a"/>')
    b.append('<rect x="92" y="282" width="9" height="42" fill="#f4f4f0"/><rect x="90" y="276" width="13" height="8" fill="#c44a3a"/>')
    sd, sb = _sea(352, "#3a86c0", "#2a5f94", "#e8f6ff", r, 200)
    d.append(sd)
    b.append(sb)
    # the sea wall, the road and the grassy bank
    b.append(poly([(0, 560), (1024, 470), (1024, 520), (0, 620)], "#c8c2b4"))
    b.append(poly([(0, 620), (1024, 520), (1024, 768), (0, 768)], "#7a7a80"))
    d.append(lin("road", 0, 0, 0, 1, [(0, "#8e8e94"), (1, "#5c5c64")]))
    b.append(poly([(0, 622), (1024, 522), (1024, 768), (0, 768)], "url(#road)"))
    for i in range(7):
        x = i * 170 - 40
        y = 700 - x * 0.098
        b.append(poly([(x, y), (x + 90, y - 9), (x + 90, y - 3), (x, y + 6)], "#efefe6"))
    # guardrail
    for i in range(22):
        x = i * 50
        y = 560 - x * 0.088
        b.append('<rect x="%g" y="%g" width="6" height="44" fill="#d8d8d0"/>' % (x, y - 40))
    b.append('<path d="M0 528 L1024 438" stroke="#f2f2ea" stroke-width="9"/><path d="M0 540 L1024 450" stroke="#b0b0a8" stroke-width="3"/>')
    # the bank and summer grass on the right
    b.append('<path d="M560 768 Q700 560 1024 470 L1024 768 Z" fill="#5f8a4a"/>')
    for _ in range(160):
        x = 600 + r.random() * 430
        ytop = 768 - (x - 560) / 464 * 298
        y = ytop + r.random() * (768 - ytop)
        h = 14 + r.random() * 26
        b.append('<path d="M%.1f %.1f q%.1f %.1f %.1f %.1f" stroke="%s" stroke-width="2.2" fill="none"/>'
                 % (x, y, 3 - r.random() * 6, -h * 0.6, 6 - r.random() * 12, -h, r.choice(["#4a7a3a", "#7aa85a", "#3e6a32"])))
    # telephone poles along the road
    for x, top, h in ((330, 250, 420), (720, 330, 300)):
        b.append('<rect x="%d" y="%d" width="12" height="%d" fill="#6a5a4a"/>' % (x, top, h))
        b.append('<rect x="%d" y="%d" width="60" height="6" fill="#6a5a4a"/>' % (x - 24, top + 20))
    b.append('<path d="M0 300 Q180 330 336 272 Q540 330 726 352 Q880 380 1024 360" stroke="#3a3a40" stroke-width="1.5" fill="none"/>')
    return svg.doc(W, H, "".join(b), "".join(d))


# -- the station platform at night -------------------------------------------

def station_night():
    r = rng(31)
    d, b = [], []
    d.append(lin("sky", 0, 0, 0, 1, [(0, "#070b22"), (0.6, "#1a2350"), (1, "#2e3a6a")]))
    b.append('<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H))
    for _ in range(120):
        b.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#ffffff" opacity="%.2f"/>'
                 % (r.random() * W, r.random() * 330, 0.5 + r.random() * 1.2, 0.3 + r.random() * 0.7))
    g, c = glow(820, 120, 90, "#fff6d8", 0.5)
    d.append(g)
    b.append(c)
    b.append('<circle cx="820" cy="120" r="26" fill="#fff8e4"/>')
    sd, sb = _sea(380, "#1a2a58", "#0a1232", "#8aa0d8", r, 90)
    d.append(sd)
    b.append(sb)
    b.append(_sun_path(820, 380, "#fff2c8", 30, 14, r))
    # the far shore with the town's lights
    b.append('<path d="M0 386 Q200 372 420 382 T1024 378 L1024 396 L0 396 Z" fill="#0c1430"/>')
    for _ in range(60):
        b.append('<circle cx="%.1f" cy="%.1f" r="1.3" fill="%s"/>'
                 % (r.random() * W, 382 + r.random() * 10, r.choice(["#ffd27a", "#ffe9b0", "#9ad0ff"])))
    # the platform
    d.append(lin("plat", 0, 0, 0, 1, [(0, "#5c5a66"), (1, "#2e2c36")]))
    b.append(poly([(0, 560), (1024, 560), (1024, 768), (0, 768)], "url(#plat)"))
    b.append(poly([(0, 548), (1024, 548), (1024, 562), (0, 562)], "#d8d4c8"))
    b.append(poly([(0, 590), (1024, 590), (1024, 604), (0, 604)], "#d8b640"))
    for x in range(0, W, 16):
        b.append('<rect x="%d" y="592" width="10" height="10" fill="#b8962c"/>' % x)
    # the roof, its pillars and lamps
    b.append(poly([(0, 0), (1024, 0), (1024, 70), (0, 110)], "#22222c"))
    b.append(poly([(0, 110), (1024, 70), (1024, 84), (0, 124)], "#3a3a48"))
    for x, ytop in ((150, 118), (520, 98), (890, 80)):
        b.append('<rect x="%d" y="%d" width="22" height="%d" fill="#2c2c38"/>' % (x, ytop, 590 - ytop))
        b.append('<rect x="%d" y="%d" width="6" height="%d" fill="#4a4a5a"/>' % (x + 3, ytop, 590 - ytop))
    for x, y in ((330, 108), (700, 90)):
        g, c = glow(x, y + 30, 210, "#fff0c0", 0.55)
        d.append(g)
        b.append(c)
        b.append('<rect x="%d" y="%d" width="90" height="10" rx="4" fill="#fffbe8"/>' % (x - 45, y))
        g, c = glow(x, 640, 260, "#ffe8b0", 0.18)
        d.append(g)
        b.append(c)
    # the station name board
    b.append('<rect x="560" y="300" width="240" height="92" rx="6" fill="#f4f4ee" stroke="#2c2c38" stroke-width="6"/>')
    b.append('<rect x="566" y="368" width="228" height="18" fill="#2f7a5a"/>')
    b.append('<text x="680" y="352" text-anchor="middle" font-family="IPAGothic" font-size="40" fill="#202028">しおみ</text>')
    b.append('<text x="680" y="382" text-anchor="middle" font-family="IPAGothic" font-size="13" fill="#ffffff">SHIOMI</text>')
    b.append('<rect x="600" y="392" width="8" height="160" fill="#2c2c38"/><rect x="752" y="392" width="8" height="160" fill="#2c2c38"/>')
    # a bench
    b.append('<rect x="230" y="500" width="240" height="14" rx="4" fill="#5a7ab0"/>')
    b.append('<rect x="230" y="470" width="240" height="22" rx="4" fill="#6a8ac0"/>')
    for x in (250, 440):
        b.append('<rect x="%d" y="514" width="10" height="46" fill="#2c2c38"/>' % x)
    return svg.doc(W, H, "".join(b), "".join(d))


# -- the lighthouse on the cape at dusk --------------------------------------

def lighthouse():
    r = rng(41)
    d, b = [], []
    d.append(lin("sky", 0, 0, 0, 1, [(0, "#3a3a7a"), (0.35, "#9a5f8e"), (0.7, "#f08e62"), (1, "#ffcf8a")]))
    b.append('<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H))
    g, c = glow(300, 430, 300, "#ffe6a0", 0.8)
    d.append(g)
    b.append(c)
    b.append('<circle cx="300" cy="440" r="40" fill="#fff0c0"/>')
    b.append(_clouds(r, 4, 120, 280, "#f3a282", "#a8607e", 0.7, 1.2))
    # a calm sea: few, long glints (the evening calm)
    sd, sb = _sea(460, "#f0a070", "#6a4a7e", "#ffe0b0", r, 40)
    d.append(sd)
    b.append(sb)
    b.append(_sun_path(300, 460, "#ffecb8", 90, 26, r))
    # the cape: rock and grass
    b.append('<path d="M520 768 L540 560 Q600 470 720 450 Q860 440 1024 420 L1024 768 Z" fill="#4a3a48"/>')
    b.append('<path d="M560 560 Q620 480 730 462 Q860 452 1024 432 L1024 520 Q860 520 760 540 Q640 560 560 600 Z" fill="#5e7a50"/>')
    for _ in range(90):
        x = 580 + r.random() * 440
        y = 470 + r.random() * 80
        if y < 560 - (x - 560) * 0.2:
            b.append('<path d="M%.1f %.1f l%.1f %.1f" stroke="#7e9a5e" stroke-width="2"/>'
                     % (x, y, 2 - r.random() * 4, -8 - r.random() * 8))
    # the lighthouse: a white tapering tower lit from the left
    d.append(lin("tower", 0, 0, 1, 0, [(0, "#fff4e4"), (0.55, "#f0d6c4"), (1, "#a88aa0")]))
    b.append(poly([(790, 150), (870, 150), (890, 470), (770, 470)], "url(#tower)"))
    for y in (250, 350):
        b.append(poly([(790 - (y - 150) * 0.0625, y), (870 + (y - 150) * 0.0625, y),
                       (870 + (y + 24 - 150) * 0.0625, y + 24), (790 - (y + 24 - 150) * 0.0625, y + 24)], "#c85a4a", 'opacity="0.85"'))
    b.append('<rect x="780" y="130" width="100" height="22" fill="#3c3440"/>')
    b.append('<rect x="796" y="88" width="68" height="44" fill="#f6e6a0" stroke="#3c3440" stroke-width="5"/>')
    b.append('<path d="M788 90 Q830 50 872 90 Z" fill="#c85a4a"/>')
    b.append('<rect x="826" y="40" width="8" height="20" fill="#3c3440"/>')
    b.append('<rect x="816" y="420" width="28" height="50" rx="3" fill="#5a4a52"/>')
    g, c = glow(830, 110, 80, "#fff6c0", 0.6)
    d.append(g)
    b.append(c)
    # the stone wall at its foot
    b.append('<path d="M730 470 L940 470 L950 500 L720 500 Z" fill="#8a7a80"/>')
    for x in range(730, 940, 26):
        b.append('<line x1="%d" y1="472" x2="%d" y2="498" stroke="#5e5058" stroke-width="2"/>' % (x, x - 2))
    d.append(lin("warm", 0, 0, 1, 0, [(0, "#ffb060", 0.2), (1, "#ffb060", 0)]))
    b.append('<rect width="%d" height="%d" fill="url(#warm)"/>' % (W, H))
    return svg.doc(W, H, "".join(b), "".join(d))


# -- the narrator's room at night --------------------------------------------

def room_night():
    r = rng(51)
    d, b = [], []
    d.append(lin("wall", 0, 0, 0, 1, [(0, "#2a3050"), (1, "#3c4468")]))
    b.append('<rect width="%d" height="%d" fill="url(#wall)"/>' % (W, H))
    # the window with the night sky and the moon
    d.append(lin("night", 0, 0, 0, 1, [(0, "#0c1434"), (1, "#2a3c74")]))
    b.append('<rect x="420" y="110" width="380" height="300" fill="url(#night)"/>')
    for _ in range(40):
        b.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#fff" opacity="%.2f"/>'
                 % (425 + r.random() * 370, 115 + r.random() * 200, 0.5 + r.random(), 0.4 + r.random() * 0.6))
    g, c = glow(700, 190, 80, "#fff6d8", 0.6)
    d.append(g)
    b.append(c)
    b.append('<circle cx="700" cy="190" r="24" fill="#fffbe8"/>')
    b.append('<path d="M420 360 Q520 340 620 352 T800 346 L800 410 L420 410 Z" fill="#0a1028"/>')
    b.append('<rect x="412" y="102" width="396" height="316" fill="none" stroke="#5a6088" stroke-width="14"/>')
    b.append('<line x1="610" y1="110" x2="610" y2="410" stroke="#5a6088" stroke-width="8"/>')
    # curtains
    b.append('<path d="M380 80 Q400 250 372 440 L432 440 Q440 250 440 80 Z" fill="#4a6aa0"/>')
    b.append('<path d="M840 80 Q820 250 848 440 L788 440 Q780 250 780 80 Z" fill="#4a6aa0"/>')
    b.append('<rect x="360" y="70" width="500" height="14" rx="6" fill="#6a6a88"/>')
    # moonlight on the floor
    b.append(poly([(420, 410), (800, 410), (980, 768), (300, 768)], "#9ab0ff", 'opacity="0.10"'))
    # the floor
    b.append('<rect x="0" y="560" width="%d" height="208" fill="#2a2438"/>' % W)
    for i in range(9):
        b.append('<line x1="0" y1="%d" x2="%d" y2="%d" stroke="#1e1a2a" stroke-width="2"/>' % (570 + i * i * 3, W, 570 + i * i * 3))
    # the bed in the front left
    b.append(poly([(0, 520), (360, 520), (420, 700), (0, 700)], "#c8d0f0"))
    b.append(poly([(0, 700), (420, 700), (420, 740), (0, 740)], "#5a5a80"))
    b.append('<path d="M0 540 Q120 500 300 530 L340 640 Q180 620 0 660 Z" fill="#8a9ad8"/>')
    b.append('<rect x="30" y="470" width="160" height="60" rx="24" fill="#e8ecff"/>')
    # the desk with its lamp on the right
    b.append('<rect x="820" y="470" width="204" height="18" fill="#6a5060"/>')
    b.append('<rect x="840" y="488" width="14" height="120" fill="#4a3848"/>')
    b.append('<path d="M930 470 L950 400 L990 392" stroke="#30303a" stroke-width="6" fill="none"/>')
    b.append('<path d="M970 380 L1010 372 L1016 410 L960 418 Z" fill="#30303a"/>')
    g, c = glow(985, 430, 150, "#ffd890", 0.55)
    d.append(g)
    b.append(c)
    b.append('<rect x="870" y="452" width="70" height="18" fill="#7a3a3a"/><rect x="876" y="438" width="56" height="14" fill="#3a5a7a"/>')
    # a bookshelf by the wall on the left
    b.append('<rect x="170" y="160" width="170" height="300" fill="#3a3048"/>')
    rr = rng(52)
    for row in range(4):
        x = 178
        while x < 330:
            w = 8 + rr.random() * 10
            h = 50 + rr.random() * 15
            b.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>'
                     % (x, 168 + row * 72 + (66 - h), w, h, rr.choice(["#6a4a6a", "#4a5a8a", "#7a6a4a", "#5a7a6a", "#8a5a5a"])))
            x += w + 1
        b.append('<rect x="170" y="%d" width="170" height="6" fill="#4e4260"/>' % (234 + row * 72))
    return svg.doc(W, H, "".join(b), "".join(d))


def solid(color):
    return svg.doc(W, H, '<rect width="%d" height="%d" fill="%s"/>' % (W, H, color))


def error_picture():
    """Stands in for a picture that cannot be loaded: loud on purpose."""
    cells = []
    for y in range(0, 256, 32):
        for x in range(0, 256, 32):
            if (x + y) // 32 % 2 == 0:
                cells.append('<rect x="%d" y="%d" width="32" height="32" fill="#ff00c8"/>' % (x, y))
    body = ('<rect width="256" height="256" fill="#202020"/>%s'
            '<rect x="28" y="100" width="200" height="56" fill="#000000" opacity="0.8"/>'
            '<text x="128" y="138" text-anchor="middle" font-family="IPAGothic" font-size="24" fill="#ffffff">NO IMAGE</text>'
            % "".join(cells))
    return svg.doc(256, 256, body)


def pictures():
    out = {
        "cg/bg/library.png": (library(LIB_DAY, 3), W, H),
        "cg/bg/library_dusk.png": (library(LIB_DUSK, 3), W, H),
        "cg/bg/rooftop.png": (rooftop(), W, H),
        "cg/bg/seaside.png": (seaside(), W, H),
        "cg/bg/station_night.png": (station_night(), W, H),
        "cg/bg/lighthouse.png": (lighthouse(), W, H),
        "cg/bg/room_night.png": (room_night(), W, H),
        "cg/bg/黒.png": (solid("#000000"), W, H),
        "cg/bg/白.png": (solid("#ffffff"), W, H),
        "cg/error.png": (error_picture(), 256, 256),
    }
    return out
