#!/usr/bin/env python3
"""Checks a built demo game folder: every picture, sound, voice and movie
that the scripts, the tables and system/sysconf.ini name exists and is of
the kind and size the engine expects, and every image set has its pieces.

  check.py [GAME_DIR]          exit status 0 when everything is in place

Each check prints one line; the last line counts them."""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import catalog  # noqa: E402
import pngio  # noqa: E402

SCREEN = (1024, 768)
PROTAGONIST = "航"  # speaks, but has no picture or voice


class Checker:
    def __init__(self, game):
        self.game = game
        self.passed = 0
        self.failed = []

    def ok(self, cond, what):
        if cond:
            self.passed += 1
        else:
            self.failed.append(what)
            print("FAIL " + what)

    def path(self, rel):
        return os.path.join(self.game, rel)

    def png(self, rel, size=None, gray=False, why=""):
        p = self.path(rel)
        label = "%s%s" % (rel, " (" + why + ")" if why else "")
        if not os.path.isfile(p):
            self.ok(False, "missing picture " + label)
            return
        try:
            w, h, depth, ctype = pngio.read_info(p)
        except ValueError:
            self.ok(False, "not a PNG file: " + label)
            return
        if size:
            self.ok((w, h) == tuple(size), "%s is %dx%d, not %dx%d" % (label, w, h, size[0], size[1]))
        else:
            self.ok(w > 0 and h > 0, "empty picture " + label)
        if gray:
            self.ok(ctype == 0 and depth == 8, "%s is not an 8-bit grayscale PNG" % label)

    def ogg(self, rel, why=""):
        p = self.path(rel)
        label = "%s%s" % (rel, " (" + why + ")" if why else "")
        if not os.path.isfile(p):
            self.ok(False, "missing sound " + label)
            return
        with open(p, "rb") as f:
            head = f.read(64)
        self.ok(head[:4] == b"OggS" and b"vorbis" in head, "not an Ogg Vorbis file: " + label)

    def wav(self, rel):
        p = self.path(rel)
        if not os.path.isfile(p):
            self.ok(False, "missing sound " + rel)
            return
        with open(p, "rb") as f:
            head = f.read(44)
        fmt = struct.unpack("<HHIIHH", head[20:36]) if len(head) >= 36 else None
        self.ok(head[:4] == b"RIFF" and head[8:12] == b"WAVE" and fmt and fmt[0] == 1 and fmt[5] == 16,
                "not a 16-bit PCM WAVE file: " + rel)

    def any_sound(self, rel, why=""):
        (self.wav if rel.lower().endswith(".wav") else self.ogg)(rel) if rel.lower().endswith((".wav", ".ogg")) \
            else self.ok(False, "%s: sounds are .ogg or .wav (%s)" % (rel, why))


def read_table(game, name):
    """Rows of a table file as lists of fields (comments and blank lines skipped)."""
    with open(os.path.join(game, "data", name), encoding="utf-8-sig") as f:
        rows = []
        for line in f.read().split("\n"):
            line = line.rstrip("\r")
            if not line or line.startswith("#"):
                continue
            rows.append(line.split("\t"))
        return rows


def read_ini(game):
    with open(os.path.join(game, "system", "sysconf.ini"), encoding="utf-8-sig") as f:
        out = {}
        for line in f:
            if "=" in line and not line.lstrip().startswith(";"):
                k, v = line.split("=", 1)
                out.setdefault(k.strip(), v.strip())
        return out


def script_texts(game):
    out = {}
    for root, _, files in os.walk(os.path.join(game, "scripts")):
        for n in files:
            if n.endswith(".qor"):
                with open(os.path.join(root, n), encoding="utf-8-sig") as f:
                    out[os.path.join(root, n)] = f.read()
    return out


# widget images each image set must hold (state suffixes as the widgets look for them)
IMAGE_SETS = {
    "ui_title": ["btn_title_%s_%s.png" % (n, s) for n in ("start", "load", "visual", "event", "music", "config", "extra", "exit")
                 for s in ("off", "over", "on", "na")],
    "ui_avgmain": ["btn_select0_off.png", "btn_select0_over.png", "btn_select0_na.png", "icon_wait.png"] +
                  ["%s_off.png" % n for n in ("btn_save", "btn_load", "btn_qsave", "btn_qload", "btn_rend", "btn_auto", "btn_skip",
                                              "btn_log", "btn_voice", "btn_config", "btn_hide")] +
                  ["btn_auto_onover.png", "btn_skip_onover.png"],
    "ui_common": ["btn_back_off.png", "btn_dlguser_yes_off.png", "btn_dlguser_no_off.png", "dlg_base.png"],
    "ui_extra": ["tip_cgplate.png", "tip_rpplate.png", "tip_playing.png", "btn_prev_off.png", "btn_next_off.png",
                 "btn_bgmplay_off.png", "btn_bgmstop_off.png", "btn_cgselect_off.png", "btn_rpselect_off.png"],
    "ui_config": ["hsld_config_off.png", "hsld_config_back.png", "hsld_config_backna.png", "btn_check_off.png",
                  "btn_check_on.png", "tip_voiceplate.png"],
    "ui_saveload": ["btn_slot_off.png", "btn_slot_over.png", "btn_page_1_off.png"],
    "ui_facepanel": [],
    "ui_iconpool": ["icon_voice.png"],
    "ui_bgmname": [],
    "ui_debug": ["btn_runlabel_off.png", "btn_runlabel_na.png", "btn_editlabel_off.png", "btn_callfin_onover.png",
                 "vsld_debug_off.png", "vsld_debug_back.png", "tip_listframe.png", "tip_debughead.png"],
    "th_cgmode": [],
    "th_rpmode": [],
}

SCREEN_PICTURES = ["bg_title", "bg_cgmode", "bg_rpmode", "bg_bgmmode", "bg_save", "bg_load", "bg_avglog",
                   "bg_config_system", "bg_config_sound", "bg_config_voice", "bg_config_game"]

FONTS = {"FONT16SYS.png": (128, 96), "FONT8NUM.png": (56, 64), "FONT22NUM.png": (110, 64)}


def check(game):
    c = Checker(game)
    ini = read_ini(game)
    scripts = script_texts(game)
    everything = "\n".join(scripts.values())
    labels = set(re.findall(r"^\s*\*([^\s/]+)", everything, re.M))

    # system/sysconf.ini
    for key in ("BGM_NAME_TITLE", "BGM_NAME_CGMODE", "BGM_NAME_RPMODE", "BGM_NAME_EXTRA"):
        if ini.get(key):
            c.ogg("bgms/" + ini[key], key)
    if ini.get("MOV_NAME_OPENING"):
        p = c.path("movies/" + ini["MOV_NAME_OPENING"])
        ok = os.path.isfile(p)
        if ok:
            with open(p, "rb") as f:
                ok = f.read(4) == b"\x00\x00\x01\xba"  # an MPEG program stream pack header
        c.ok(ok and ini["MOV_NAME_OPENING"].lower().endswith(".mpg"), "opening movie is not an MPEG-1 system stream (.mpg)")
    c.ok(ini.get("LABEL_NAME_EXTRA", "") in labels, "LABEL_NAME_EXTRA names no label")
    c.png(ini.get("FILE_CG_ERROR", "cg/error.png"), why="FILE_CG_ERROR")
    c.png(ini.get("FILE_CG_BG_DEFAULT", "cg/bg/黒.png"), SCREEN, why="FILE_CG_BG_DEFAULT")

    # characters: their folders hold the pictures the scripts name
    chars = {}
    for row in read_table(game, "db_avgchar.txt"):
        row += [""] * 8
        if row[3]:
            chars[row[1]] = row
            c.ok(os.path.isdir(c.path(row[3])), "stand folder of %s missing: %s" % (row[1], row[3]))
        if row[5]:
            c.ok(os.path.isdir(c.path(row[5])), "voice folder of %s missing: %s" % (row[1], row[5]))
    for text in scripts.values():
        for name, pic in re.findall(r'#SP\.LCG\("([^"]+)",\s*"([^"]+)"', text):
            c.png(chars[name][3] + pic, why="SP.LCG")
        for name, pic in re.findall(r'#(\S+?)\("([^"]+\.png)"', text):
            if name in chars:
                c.png(chars[name][3] + pic, (440, 720), why="shorthand")
        for block in re.findall(r'#STAND\("([^"]+)"[^\n]*\n(.*?)#endstand', text, re.S):
            for pic in block[1].split():
                c.png(chars[block[0]][3] + pic, (440, 720), why="STAND")
        for bg in re.findall(r'#BG(?:\.SW)?\("([^"]+)"', text):
            c.png("cg/bg/" + bg, SCREEN, why="BG")
        for ev in re.findall(r'#EV(?:\.SW)?\("([^"]+)"', text):
            c.png("cg/ev/" + ev, SCREEN, why="EV")
        for mask in re.findall(r'#(?:BG|EV)(?:\.SW)?\("[^"]+",\s*[^,]*,\s*"([^"]+)"', text):
            c.png("cg/tr/" + mask, SCREEN, gray=True, why="mask")
        for bgm in re.findall(r'#BGM\("([^"]+)"', text):
            c.ogg("bgms/" + bgm, "BGM")
        for bgv in re.findall(r'#BGV\("([^"]+)"', text):
            c.ogg("sounds/bgvs/" + bgv, "BGV")
        for se in re.findall(r'#SE(?:_[0-3])?\("([^"]+)"', text):
            c.ogg("sounds/se/" + se, "SE")
    # voices: each one the scripts play, in its speaker's folder
    for name, _ in catalog.scenario_voices(game):
        folder = catalog.VOICES[name.split("_")[0]][0]
        c.ogg(folder + name + ".ogg", "VO")

    # text lines: the engine takes everything before the first 「 or （ as the
    # speaker, so a narration line quoting speech would show a bogus name
    narration = re.sub(r"#TEXT\(.*?#endtext", "", everything, flags=re.S)
    known = set(chars) | {PROTAGONIST}
    for line in narration.split("\n"):
        line = line.strip(" \t")
        if not line or line.startswith(("#", "*", "/", "}", "{")):
            continue
        m = re.match(r"([^「（]*)[「（]", line)
        if m and m.group(1):
            c.ok(m.group(1) in known, "text line has no known speaker before its 「: " + line[:30])
    for s in sorted(known):
        c.png("cg/name/%s.png" % s, (220, 44), why="name plate")

    # galleries
    for row in read_table(game, "db_bgmmode.txt"):
        c.ogg("bgms/" + row[2], "music room")
        c.png("parts/ui_bgmname/%s.png" % row[1], why="music room name")
    for row in read_table(game, "db_cgmode.txt"):
        row += [""] * 36
        c.png("parts/th_cgmode/" + row[2], (160, 120), why="CG thumbnail")
        files = [f for f in row[3:35] if f]
        c.ok(len(files) == int(row[35] or 0), "CG entry %s: Count does not match its pictures" % row[0])
        for f in files:
            c.png("cg/ev/%s.png" % f, SCREEN, why="CG gallery")
            c.ok(re.search(r'#EV(?:\.SW)?\("%s\.png"' % re.escape(f), everything) is not None,
                 "CG gallery picture %s is shown by no EV" % f)
    for row in read_table(game, "db_rpmode.txt"):
        c.png("parts/th_rpmode/" + row[2], (160, 120), why="replay thumbnail")
        c.ok(row[3] in labels, "replay label %s does not exist" % row[3])
        c.ok(re.search(r'#RP\.SET\("%s"\)' % re.escape(row[3]), everything) is not None, "replay %s is never set" % row[3])
    for row in read_table(game, "db_voicevolume.txt"):
        row += [""] * 8
        if row[3]:
            c.png("parts/ui_facepanel/" + row[3], (96, 96), why="face panel")
        if row[4]:
            c.ogg("sounds/test/" + row[4], "voice test")
    for row in read_table(game, "db_systemvoice.txt"):
        for f in row[3:26]:
            if f:
                c.ogg(row[2] + f, "system voice %s" % row[0])

    # what the engine loads by fixed names
    for name in catalog.SYSTEM:
        c.wav("sounds/sys/%s.wav" % name)
    c.ogg("sounds/test/test_se.ogg", "configuration test")
    c.ogg("sounds/test/test_sysvoice.ogg", "configuration test")
    for name, size in FONTS.items():
        c.png("fonts/" + name, size, why="bitmap font")
    for name in SCREEN_PICTURES:
        c.png("cg/ui/%s.png" % name, SCREEN, why="screen")
    c.png("cg/ui/meswin.png", why="message window")
    c.png("cg/ui/namewin.png", why="name window")
    for s, pieces in IMAGE_SETS.items():
        folder = c.path("parts/" + s)
        c.ok(os.path.isdir(folder) and len(os.listdir(folder)) > 0, "image set %s has no pieces" % s)
        for p in pieces:
            c.png("parts/%s/%s" % (s, p), why="image set " + s)

    # the packed sets with their pages, the motions, and every picture the
    # UI module table names (in its set's pieces, or a texture in cg/)
    import packs
    for s in packs.UI_SETS:
        c.ok(os.path.isfile(c.path("uigis/%s.gis" % s)), "missing image set uigis/%s.gis" % s)
        c.png("uigis/%s_0.png" % s, why="page of " + s)
    for ch in packs.MOTION_CHARS:
        c.ok(os.path.isfile(c.path("gnc/%s.gnc" % ch)), "missing motion gnc/%s.gnc" % ch)
        c.ok(os.path.isfile(c.path("gnc/gis/gnc_%s.gis" % ch)), "missing image set gnc/gis/gnc_%s.gis" % ch)
    for row in read_table(game, "db_uimodule.txt"):
        image_set, image = row[3], row[4]
        if not image:
            continue
        if "/" in image_set:
            c.png("%s/%s.png" % (image_set, image), why="UI module " + row[2])
            continue
        found = any(os.path.isfile(c.path("parts/%s/%s%s.png" % (image_set, image, suffix)))
                    for suffix in ("", "_off", "_back"))
        c.ok(found, "UI module %s: no picture %s in image set %s" % (row[2], image, image_set))

    print("%d passed, %d failed" % (c.passed, len(c.failed)))
    return not c.failed


if __name__ == "__main__":
    sys.exit(0 if check(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(HERE)) else 1)
