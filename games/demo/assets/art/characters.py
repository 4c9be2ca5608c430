"""Standing characters (cg/stand/<name>/, 440 x 720, knee-up, transparent):
one body per character (hair, clothes, face without features) and one face
layer per expression (eyes, brows, mouth, cheeks), drawn on the same canvas
so that "body.png" + "face_smile.png" stack into the full picture. The
composites ("smile.png" ...) are what the scenario shows with SP.LCG; the
separate layers serve STAND blocks and, later, the motion tool (eyes and
mouths in their own files for blinking and talking).

The figure is drawn once in canvas coordinates with the head's centre line
at x = 220; the three characters differ in palette, hair, clothes and
glasses. `figure()` also returns the group for the event pictures."""
import re

from . import svg
from .svg import lin

W, H = 440, 720
CX = 220
OUTLINE = "#4a3234"
EYE_SCALE = 1.12
EYE_Y = 182
EYE_X = (185, 255)

SHIORI = {
    "name": "shiori", "skin": "#fbe6da", "skin_shadow": "#eec3b2", "hair": "#2c2a3e", "hair_dark": "#1b1a28",
    "hair_light": "#6a6a94", "iris_top": "#2a2450", "iris_bottom": "#7a6ac0", "hair_style": "long",
    "outfit": "sailor", "scarf": "#3c4f9a", "collar": "#26305a", "skirt": "#2a3258", "glasses": False,
    "lips": "#c0645c", "pose": "clasp",
}

KAHO = {
    "name": "kaho", "skin": "#f6d2b4", "skin_shadow": "#e2a98a", "hair": "#9a5a34", "hair_dark": "#6a3a20",
    "hair_light": "#d89a64", "iris_top": "#5a2e16", "iris_bottom": "#d48a3e", "hair_style": "pony",
    "outfit": "sailor_sport", "scarf": "#d8503e", "collar": "#26305a", "skirt": "#2a3258", "glasses": False,
    "lips": "#c45a4a",
}

MAKABE = {
    "name": "makabe", "skin": "#f8e0d0", "skin_shadow": "#e4b9a6", "hair": "#4e3a34", "hair_dark": "#33241f",
    "hair_light": "#8a6e62", "iris_top": "#3a2a22", "iris_bottom": "#8a6a4a", "hair_style": "braid",
    "outfit": "cardigan", "scarf": "#7a8aa0", "collar": "#ffffff", "skirt": "#4a5a6e", "glasses": True,
    "lips": "#b4605a", "pose": "clasp",
}

# expression -> (eyes, brows, mouth, extras)
EXPRESSIONS = {
    "shiori": {
        "normal": ("open", "normal", "soft", ()),
        "smile": ("half", "normal", "smile_soft", ("blush",)),
        "sad": ("sad", "sad", "sad", ()),
        "surprise": ("wide", "up", "o", ()),
    },
    "kaho": {
        "normal": ("open", "normal", "grin_small", ()),
        "smile": ("happy", "normal", "smile_open", ("blush",)),
        "pout": ("open", "angry", "pout", ("blush", "hatch")),
        "sad": ("sad", "sad", "sad", ("tear",)),
    },
    "makabe": {
        "normal": ("half", "normal", "soft", ()),
        "smile": ("happy", "normal", "smile_soft", ()),
        "sad": ("closed", "sad", "sad", ()),
    },
}

CHARACTERS = (SHIORI, KAHO, MAKABE)


def mirror_path(d):
    """Mirror an absolute path (M/L/Q/C with numbers only) about x = CX."""
    out = []
    toks = re.findall(r"[A-Za-z]|-?[0-9]*\.?[0-9]+", d)
    is_x = True
    for t in toks:
        if t.isalpha():
            out.append(t)
            is_x = True
            continue
        v = float(t)
        if is_x:
            v = 2 * CX - v
        out.append("%g" % v)
        is_x = not is_x
    return " ".join(out)


def path(d, fill, stroke=OUTLINE, width=2.2, extra=""):
    s = ' stroke="%s" stroke-width="%g" stroke-linejoin="round"' % (stroke, width) if stroke else ""
    return '<path d="%s" fill="%s"%s %s/>' % (d, fill, s, extra)


def both(d, fill, **kw):
    return path(d, fill, **kw) + path(mirror_path(d), fill, **kw)


# -- hair ---------------------------------------------------------------------

def _fringe(p, tips, notch_y, top_y=54):
    """The front hair: a cap over the skull whose lower edge is a row of
    pointed strands (tips: list of (x, y) of strand points, left to right)."""
    d = "M146 152 Q136 %g %g %g Q304 %g 294 152 " % (top_y + 14, CX, top_y, top_y + 14)
    pts = list(reversed(tips))
    prev_x = 294
    for (x, y) in pts:
        mid = (prev_x + x) / 2
        d += "Q%g %g %g %g " % (mid + 4, notch_y, x, y)
        prev_x = x
    d += "Q%g %g 146 152 Z" % ((prev_x + 146) / 2, notch_y)
    return d


def back_hair(p):
    s = p["hair_style"]
    hair, dark = p["hair"], p["hair_dark"]
    if s == "long":
        return (path("M148 120 Q140 60 220 46 Q300 60 292 120 Q306 210 314 310 Q324 430 318 540 "
                     "Q300 560 220 562 Q140 560 122 540 Q116 430 126 310 Q134 210 148 120 Z", dark) +
                "".join('<path d="M%d 300 Q%d 420 %d 540" stroke="%s" stroke-width="2" fill="none" opacity="0.6"/>'
                        % (x, x + (4 if x > 220 else -4), x + (2 if x > 220 else -2), p["hair_light"])
                        for x in (130, 140, 300, 310)))
    if s == "pony":
        return (path("M150 132 Q140 62 220 50 Q300 62 290 132 Q292 190 272 236 Q220 262 168 236 Q148 190 150 132 Z", dark) +
                path("M276 78 Q352 60 364 150 Q372 232 340 318 Q332 300 326 262 Q320 300 306 318 "
                     "Q318 250 314 190 Q310 126 280 104 Z", hair))
    # braid: shoulder-length hair gathered into a loose braid over one shoulder
    return path("M150 124 Q140 60 220 48 Q300 60 290 124 Q296 200 280 252 Q220 276 160 252 Q144 200 150 124 Z", dark)


def front_hair(p):
    s = p["hair_style"]
    hair, light = p["hair"], p["hair_light"]
    out = []
    if s == "long":
        tips = [(156, 156), (172, 150), (190, 146), (206, 152), (222, 144), (238, 150), (256, 146), (272, 152), (286, 158)]
        out.append(path(_fringe(p, tips, 112), hair))
        side = "M152 112 Q136 176 140 250 Q144 290 158 312 Q158 262 162 206 Q164 152 172 118 Z"
        out.append(both(side, hair))
    elif s == "pony":
        # side-swept bangs, parted on her right
        tips = [(154, 150), (168, 138), (186, 142), (204, 130), (226, 138), (252, 128), (270, 142), (288, 146)]
        out.append(path(_fringe(p, tips, 100), hair))
        side = "M150 118 Q140 170 146 226 Q152 250 160 258 Q160 214 164 174 Q166 140 172 120 Z"
        out.append(both(side, hair))
        out.append('<ellipse cx="282" cy="84" rx="12" ry="9" fill="#e2574a" stroke="%s" stroke-width="2"/>' % OUTLINE)
    else:
        # a long fringe swept to one side
        tips = [(160, 162), (176, 152), (194, 142), (214, 130), (236, 120), (258, 114), (278, 118), (290, 130)]
        out.append(path(_fringe(p, tips, 98), hair))
        side = "M150 118 Q140 174 146 236 Q150 262 158 272 Q158 220 162 180 Q164 146 170 124 Z"
        out.append(both(side, hair))
        # the loose braid over her left shoulder (the viewer's right)
        out.append(path("M276 200 Q300 240 300 290 L282 300 Q282 250 262 224 Z", hair))
        for i in range(7):
            y = 296 + i * 28
            x = 292 - i * 3
            out.append('<ellipse cx="%g" cy="%g" rx="%g" ry="18" fill="%s" stroke="%s" stroke-width="2"/>'
                       % (x, y, 17 - i * 0.9, hair if i % 2 else p["hair_dark"], OUTLINE))
        out.append('<path d="M274 478 L290 486 L274 494 Z M306 478 L290 486 L306 494 Z" fill="%s" stroke="%s" stroke-width="1.8"/>'
                   % (p["scarf"], OUTLINE))
        out.append('<path d="M284 490 Q282 508 276 516 M290 490 Q292 506 298 514" stroke="%s" stroke-width="2" fill="none"/>' % p["hair_dark"])
    # strands
    dark = p["hair_dark"]
    for d in ("M200 70 Q186 96 182 134", "M240 70 Q254 98 258 136", "M220 62 Q222 92 218 128",
              "M160 150 Q152 200 156 250", "M280 150 Q288 200 284 250"):
        out.append('<path d="%s" stroke="%s" stroke-width="2" fill="none" opacity="0.55" stroke-linecap="round"/>' % (d, dark))
    # the sheen across the crown
    out.append('<path d="M166 92 Q192 76 214 74" stroke="%s" stroke-width="6" stroke-linecap="round" fill="none" opacity="0.7"/>' % light)
    out.append('<path d="M232 74 Q256 78 272 90" stroke="%s" stroke-width="6" stroke-linecap="round" fill="none" opacity="0.7"/>' % light)
    return "".join(out)


# -- body -----------------------------------------------------------------------

def body(p):
    skin, sh = p["skin"], p["skin_shadow"]
    out = []
    uid = p["name"]
    outfit = p["outfit"]
    top = "#f7f7fb" if outfit != "cardigan" else "#e6d2b0"
    top_shade = "#c9cde0" if outfit != "cardigan" else "#b89c78"
    defs = [lin(uid + "_top", 0, 0, 1, 0, [(0, top), (0.65, top), (1, top_shade)]),
            lin(uid + "_skirt", 0, 0, 0, 1, [(0, p["skirt"]), (1, svg.mix(p["skirt"], "#000000", 0.25))])]
    # skirt
    if outfit == "cardigan":
        sk = "M150 490 L290 490 Q306 610 318 720 L122 720 Q134 610 150 490 Z"
    else:
        sk = "M148 500 L292 500 Q320 610 350 720 L90 720 Q120 610 148 500 Z"
    out.append(path(sk, "url(#%s_skirt)" % uid))
    if outfit != "cardigan":
        for i in range(1, 8):
            t = i / 8
            out.append('<path d="M%g 502 L%g 720" stroke="%s" stroke-width="2" opacity="0.55"/>'
                       % (148 + 144 * t, 90 + 260 * t, svg.mix(p["skirt"], "#000000", 0.45)))
    # arms over the skirt, under the sleeves
    arm = "M110 376 Q102 440 110 500 Q114 540 122 566 L146 562 Q140 530 137 496 Q133 440 134 388 Z"
    hand = "M121 558 Q114 584 130 592 Q148 594 150 574 L146 556 Z"
    if outfit == "cardigan":
        arm = "M112 330 Q100 420 108 500 Q112 540 120 566 L146 562 Q140 530 138 496 Q136 430 136 340 Z"
    clasp = p.get("pose") == "clasp"
    if not clasp:
        out.append(both(arm, skin))
        out.append(both(hand, skin))
    # neck
    out.append(path("M204 232 L203 294 Q220 302 237 294 L236 232 Z", skin))
    out.append(path("M204 246 Q220 268 236 246 L236 266 Q220 280 204 266 Z", sh, stroke=None))
    # torso with the short sleeves (or the cardigan's long ones)
    if outfit == "cardigan":
        torso = ("M206 286 Q170 290 140 300 Q112 312 108 344 L104 400 L140 404 L146 470 Q150 492 152 500 "
                 "L288 500 Q290 492 294 470 L300 404 L336 400 L332 344 Q328 312 300 300 Q270 290 234 286 Z")
    else:
        torso = ("M206 286 Q170 290 140 300 Q116 310 112 336 L106 382 L136 394 L142 470 Q146 496 150 510 "
                 "L290 510 Q294 496 298 470 L304 394 L334 382 L328 336 Q324 310 300 300 Q270 290 234 286 Z")
    out.append(path(torso, "url(#%s_top)" % uid))
    # folds
    out.append('<path d="M170 420 Q176 460 168 496" stroke="%s" stroke-width="2" fill="none" opacity="0.5"/>' % top_shade)
    out.append('<path d="M268 430 Q262 466 272 500" stroke="%s" stroke-width="2" fill="none" opacity="0.6"/>' % top_shade)
    if outfit in ("sailor", "sailor_sport"):
        # sleeve cuffs
        out.append(path("M106 372 L136 384 L136 396 L105 384 Z", p["collar"], width=1.6))
        out.append(path(mirror_path("M106 372 L136 384 L136 396 L105 384 Z"), p["collar"], width=1.6))
        # the sailor collar: flaps over both shoulders meeting in a V
        collar = "M186 284 Q150 290 128 312 Q150 338 180 340 L220 396 L220 364 L196 300 Z"
        out.append(both(collar, p["collar"]))
        stripe = "M182 298 Q156 304 142 316 Q158 330 180 332 L216 384"
        for sd in (stripe, mirror_path(stripe)):
            out.append('<path d="%s" stroke="#f4f4fa" stroke-width="3" fill="none"/>' % sd)
        # the scarf tied in a bow
        sc = p["scarf"]
        loop = "M220 372 Q198 352 186 366 Q192 388 220 378 Z"
        tail = "M214 380 Q204 406 198 428 L212 422 L220 384 Z"
        out.append(both(tail, sc, width=1.8))
        out.append(both(loop, sc, width=1.8))
        out.append('<rect x="211" y="366" width="18" height="16" rx="5" fill="%s" stroke="%s" stroke-width="1.8"/>'
                   % (svg.mix(sc, "#000000", 0.2), OUTLINE))
        if outfit == "sailor_sport":
            # a wristband on her right wrist
            out.append(path(mirror_path("M117 540 L143 536 L145 552 L120 556 Z"), "#e2574a", width=1.6))
    else:
        # blouse collar, cardigan fronts and the lanyard with her card
        out.append(path("M204 288 L220 326 L236 288 L256 300 L232 340 L220 330 L208 340 L184 300 Z", "#fbfbff", width=1.8))
        out.append(path("M150 300 Q176 296 200 298 L220 360 L206 500 L152 500 Z", "#d9c39e", width=2))
        out.append(path(mirror_path("M150 300 Q176 296 200 298 L220 360 L206 500 L152 500 Z"), "#d9c39e", width=2))
        for y in (380, 420, 460):
            out.append('<circle cx="212" cy="%d" r="3.5" fill="#8a6a4a"/>' % y)
        out.append('<path d="M196 300 Q200 380 212 420 M244 300 Q240 380 228 420" stroke="#4a6a9a" stroke-width="3" fill="none"/>')
        out.append('<rect x="200" y="418" width="40" height="52" rx="4" fill="#f4f4f0" stroke="%s" stroke-width="1.8"/>' % OUTLINE)
        out.append('<rect x="206" y="426" width="28" height="6" fill="#9ab0d0"/><rect x="206" y="438" width="20" height="3" fill="#b0b0b0"/>')
    if clasp:
        out.append(clasped_arms(p, uid))
    return "".join(out), "".join(defs)


def clasped_arms(p, uid):
    """Both arms bent, the hands folded in front of the skirt; the sleeves
    are drawn again over the arms' tops."""
    skin = p["skin"]
    out = []
    long_sleeves = p["outfit"] == "cardigan"
    arm = "M122 372 Q112 450 136 484 Q164 512 204 514"
    colour = "#d9c39e" if long_sleeves else skin
    for d in (arm, mirror_path(arm)):
        out.append('<path d="%s" stroke="%s" stroke-width="31" fill="none" stroke-linecap="round"/>' % (d, OUTLINE))
        out.append('<path d="%s" stroke="%s" stroke-width="26.6" fill="none" stroke-linecap="round"/>' % (d, colour))
    if long_sleeves:
        for x in (186, 254):
            out.append('<ellipse cx="%d" cy="512" rx="12" ry="15" fill="#cbb28a" stroke="%s" stroke-width="2"/>' % (x, OUTLINE))
    # the folded hands
    out.append(path("M192 502 Q210 492 232 500 Q246 510 240 526 Q224 540 204 532 Q188 520 192 502 Z", skin))
    out.append(path("M204 506 Q222 500 246 510 Q252 524 238 532 Q220 536 210 528 Q200 516 204 506 Z", skin))
    for k in range(3):
        out.append('<path d="M%d 512 q6 8 4 16" stroke="%s" stroke-width="1.4" fill="none" opacity="0.6"/>'
                   % (218 + k * 8, p["skin_shadow"]))
    if long_sleeves:
        sleeve = "M150 300 Q118 312 110 344 L106 398 L136 404 L140 340 Z"
    else:
        sleeve = "M140 300 Q116 310 112 336 L106 382 L136 394 L142 332 Z"
    for d in (sleeve, mirror_path(sleeve)):
        out.append(path(d, "url(#%s_top)" % uid))
    if not long_sleeves:
        cuff = "M106 372 L136 384 L136 396 L105 384 Z"
        out.append(path(cuff, p["collar"], width=1.6))
        out.append(path(mirror_path(cuff), p["collar"], width=1.6))
    return "".join(out)


def head(p):
    skin, sh = p["skin"], p["skin_shadow"]
    out = []
    out.append('<ellipse cx="157" cy="174" rx="9" ry="15" fill="%s" stroke="%s" stroke-width="2"/>' % (skin, OUTLINE))
    out.append('<ellipse cx="283" cy="174" rx="9" ry="15" fill="%s" stroke="%s" stroke-width="2"/>' % (skin, OUTLINE))
    face = ("M156 134 C156 190 170 222 193 243 C205 254 213 260 220 260 C227 260 235 254 247 243 "
            "C270 222 284 190 284 134 C284 88 256 58 220 58 C184 58 156 88 156 134 Z")
    out.append(path(face, skin))
    # the shadow the fringe casts on the forehead
    out.append('<path d="M158 150 Q220 172 282 150 L282 142 Q220 160 158 142 Z" fill="%s" opacity="0.35"/>' % sh)
    return "".join(out)


# -- face features --------------------------------------------------------------

def _eye(p, cx, cy, o, kind, uid):
    """One eye; o = -1 for the eye on the viewer's left, +1 on the right
    (x offsets below grow outwards)."""
    def P(d):
        # relative path with outward x and absolute y offsets
        toks = d.split()
        res = []
        i = 0
        while i < len(toks):
            t = toks[i]
            if t.isalpha():
                res.append(t)
                i += 1
                continue
            x, y = float(toks[i]) * EYE_SCALE, float(toks[i + 1]) * EYE_SCALE
            res.append("%g %g" % (cx + o * x, cy + y))
            i += 2
        return " ".join(res)

    lash = "#2a1c22"
    out = []
    if kind in ("happy", "closed"):
        if kind == "happy":
            d = P("M -20 4 Q 0 -14 22 2")
        else:
            d = P("M -20 -2 Q 0 10 22 -2")
        out.append('<path d="%s" stroke="%s" stroke-width="4.4" fill="none" stroke-linecap="round"/>' % (d, lash))
        out.append('<path d="%s" stroke="%s" stroke-width="3" fill="none" stroke-linecap="round"/>'
                   % (P("M 20 %d L 27 %d" % ((2, -2) if kind == "happy" else (-2, -6))), lash))
        return "".join(out)
    if kind == "sad":
        sclera = "M -20 4 Q -16 -8 0 -10 Q 16 -10 21 -2 Q 17 12 2 14 Q -14 14 -20 4 Z"
        lid = "M -18 2 Q -12 -10 2 -11 Q 17 -11 25 -1"
    elif kind == "half":
        sclera = "M -20 3 Q -14 -7 0 -8 Q 16 -7 21 0 Q 17 12 2 14 Q -14 14 -20 3 Z"
        lid = "M -18 1 Q -12 -9 2 -9 Q 17 -8 25 -2"
    elif kind == "wide":
        sclera = "M -20 2 Q -18 -18 0 -20 Q 18 -18 21 -4 Q 18 14 2 17 Q -15 16 -20 2 Z"
        lid = "M -18 -4 Q -14 -21 2 -22 Q 19 -21 25 -7"
    else:
        sclera = "M -20 2 Q -18 -15 0 -17 Q 17 -16 21 -4 Q 17 12 2 14 Q -14 14 -20 2 Z"
        lid = "M -18 -3 Q -13 -18 2 -19 Q 18 -18 25 -6"
    cid = "eye_%s_%d" % (uid, o + 1)
    gid = "iris_%s" % uid
    out.append('<clipPath id="%s"><path d="%s"/></clipPath>' % (cid, P(sclera)))
    out.append('<path d="%s" fill="#ffffff"/>' % P(sclera))
    small = kind == "wide"
    irx, iry = (10 * EYE_SCALE, 12.5 * EYE_SCALE) if small else (11.5 * EYE_SCALE, 14.5 * EYE_SCALE)
    ix, iy = cx + o * 1, cy + 1
    out.append('<g clip-path="url(#%s)">' % cid)
    out.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="url(#%s)" stroke="%s" stroke-width="1.5"/>'
               % (ix, iy, irx, iry, gid, p["iris_top"]))
    out.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s"/>'
               % (ix, iy + 1, 4 if small else 6.5, 6 if small else 9.5, svg.mix(p["iris_top"], "#000000", 0.5)))
    out.append('<path d="%s" fill="none" stroke="%s" stroke-width="5" opacity="0.25"/>' % (P(sclera), p["iris_top"]))
    out.append('</g>')
    out.append('<circle cx="%g" cy="%g" r="5" fill="#ffffff"/>' % (ix - 5, iy - 7))
    out.append('<circle cx="%g" cy="%g" r="2.4" fill="#ffffff" opacity="0.9"/>' % (ix + 5, iy + 8))
    out.append('<path d="%s" stroke="%s" stroke-width="4.4" fill="none" stroke-linecap="round"/>' % (P(lid), lash))
    out.append('<path d="%s" stroke="%s" stroke-width="3" fill="none" stroke-linecap="round"/>' % (P("M 22 -7 L 28 -10"), lash))
    out.append('<path d="%s" stroke="%s" stroke-width="1.6" fill="none" opacity="0.7" stroke-linecap="round"/>'
               % (P("M -6 15 Q 6 15 15 9"), lash))
    return "".join(out)


def _brow(p, cx, cy, o, kind):
    # inner end at -16, outer end at +20 (outward)
    y = cy - 36
    inner, outer, bend = {"normal": (1, 0, -5), "sad": (-6, 4, -3), "angry": (6, -4, -2), "up": (-6, -6, -6)}[kind]
    x1, x2 = cx - o * 16, cx + o * 20
    d = "M%g %g Q%g %g %g %g" % (x1, y + inner, (x1 + x2) / 2, y + min(inner, outer) + bend, x2, y + outer)
    return '<path d="%s" stroke="%s" stroke-width="3.2" fill="none" stroke-linecap="round"/>' % (d, p["hair_dark"])


def _mouth(p, kind):
    line = '<path d="%s" stroke="#8a3a36" stroke-width="2.4" fill="none" stroke-linecap="round"/>'
    if kind == "soft":
        return line % "M212 228 Q220 232 228 227"
    if kind == "smile_soft":
        return line % "M209 226 Q220 236 231 226"
    if kind == "grin_small":
        return ('<path d="M210 226 Q220 229 230 226 Q228 236 220 237 Q212 236 210 226 Z" fill="#a8463e" stroke="#8a3a36" stroke-width="1.6"/>'
                '<ellipse cx="220" cy="233.5" rx="5" ry="2.2" fill="#e8877c"/>')
    if kind == "smile_open":
        return ('<path d="M206 223 Q220 226 234 223 Q231 242 220 243 Q209 242 206 223 Z" fill="#a8463e" stroke="#8a3a36" stroke-width="1.8"/>'
                '<ellipse cx="220" cy="237.5" rx="7.5" ry="3.6" fill="#e8877c"/>'
                '<path d="M208 224 Q220 227 232 224 L231 228 Q220 230 209 228 Z" fill="#ffffff"/>')
    if kind == "sad":
        return line % "M212 231 Q220 225 228 231"
    if kind == "o":
        return '<ellipse cx="220" cy="232" rx="5.5" ry="7" fill="#a8463e" stroke="#8a3a36" stroke-width="1.6"/>'
    if kind == "pout":
        return line % "M211 231 Q215.5 226 220 230 Q224.5 226 229 231"
    raise KeyError(kind)


def features(p, uid, eyes=None, brows=None, mouth=None, extras=(), nose=True, glasses=True):
    """The face features that are given, as (svg body, defs); eyes, brows
    and mouth take the kinds of _eye, _brow and _mouth."""
    out = []
    defs = lin("iris_%s" % uid, 0, 0, 0, 1, [(0, p["iris_top"]), (0.55, svg.mix(p["iris_top"], p["iris_bottom"], 0.5)),
                                              (1, p["iris_bottom"])])
    if "blush" in extras:
        for x in (178, 262):
            out.append('<ellipse cx="%d" cy="214" rx="16" ry="7" fill="#ff7a7a" opacity="0.32"/>' % x)
    if "hatch" in extras:
        for x in (172, 252):
            for k in range(3):
                out.append('<path d="M%d 218 l5 -8" stroke="#e05a5a" stroke-width="1.6" opacity="0.6"/>' % (x + k * 7))
    for cx, o in ((EYE_X[0], -1), (EYE_X[1], 1)):
        if eyes:
            out.append(_eye(p, cx, EYE_Y, o, eyes, uid))
        if brows:
            out.append(_brow(p, cx, EYE_Y, o, brows))
    if nose:
        out.append('<path d="M222 204 Q225 209 221 211" stroke="%s" stroke-width="1.8" fill="none" stroke-linecap="round"/>'
                   % p["skin_shadow"])
    if mouth:
        out.append(_mouth(p, mouth))
    if "tear" in extras:
        out.append('<path d="M272 196 Q278 208 274 214 Q268 216 268 209 Q268 203 272 196 Z" fill="#bfe4ff" stroke="#7ab0d8" stroke-width="1.2"/>')
    if p["glasses"] and glasses:
        for cx in EYE_X:
            out.append('<rect x="%g" y="160" width="60" height="46" rx="16" fill="#ffffff" fill-opacity="0.08" '
                       'stroke="#6a4a3e" stroke-width="2.6"/>' % (cx - 30))
        out.append('<path d="M214 180 Q220 175 226 180" stroke="#6a4a3e" stroke-width="2.4" fill="none"/>')
        out.append('<path d="M160 176 L152 170 M280 176 L288 170" stroke="#6a4a3e" stroke-width="2.4"/>')
    return "".join(out), defs


def face(p, expr):
    if isinstance(expr, tuple):  # an expression made for one picture
        eyes, brows, mouth, extras = expr
        uid = "%s_%s_%s_%s" % (p["name"], eyes, brows, mouth)
    else:
        eyes, brows, mouth, extras = EXPRESSIONS[p["name"]][expr]
        uid = "%s_%s" % (p["name"], expr)
    return features(p, uid, eyes, brows, mouth, extras)


# the layers a motion of the character is made from (all on the same canvas):
# the body with nose and glasses, eyes in three openings, brows, mouths
MOTION_PARTS = {
    "eyes_open": dict(eyes="open"),
    "eyes_half": dict(eyes="half"),
    "eyes_closed": dict(eyes="closed"),
    "brows": dict(brows="normal"),
    "mouth_closed": dict(mouth="soft"),
    "mouth_half": dict(mouth="grin_small"),
    "mouth_open": dict(mouth="smile_open"),
    "blush": dict(extras=("blush",)),
}


def motion_parts(p):
    out = {}
    b, d = body_layer(p)
    f, fd = features(p, p["name"] + "_base", nose=True, glasses=True)
    out["base"] = (b + f, d + fd)
    for name, kw in MOTION_PARTS.items():
        f, fd = features(p, "%s_%s" % (p["name"], name), nose=False, glasses=False, **kw)
        out[name] = (f, fd)
    return out


def body_layer(p):
    b, d = body(p)
    return back_hair(p) + b + head(p) + front_hair(p), d


def figure(p, expr):
    """The whole character as (svg body, defs), in canvas coordinates."""
    b, d = body_layer(p)
    f, fd = face(p, expr)
    return b + f, d + fd


def pictures():
    out = {}
    for p in CHARACTERS:
        folder = "cg/stand/%s/" % p["name"]
        b, d = body_layer(p)
        out[folder + "body.png"] = (svg.doc(W, H, b, d), W, H)
        for expr in EXPRESSIONS[p["name"]]:
            f, fd = face(p, expr)
            out[folder + "face_%s.png" % expr] = (svg.doc(W, H, f, fd), W, H)
            out[folder + "%s.png" % expr] = (svg.doc(W, H, b + f, d + fd), W, H)
    # parts for the motion tool: one folder per character with a motion
    # project in the character table (栞 and 夏帆)
    for p in (SHIORI, KAHO):
        for name, (body, defs) in motion_parts(p).items():
            out["parts/gnc_%s/%s.png" % (p["name"], name)] = (svg.doc(W, H, body, defs), W, H)
    return out
