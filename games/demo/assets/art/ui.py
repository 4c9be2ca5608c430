"""Interface pictures.

Pieces of image sets go to parts/<set>/ (one folder per set, named as the
engine loads it from uigis/: ui_title, ui_avgmain, ui_common, ui_extra,
ui_config, ui_saveload, ui_facepanel, ui_iconpool, ui_bgmname, ui_debug,
th_cgmode, th_rpmode), each widget image with the state suffixes the widgets look for
(_off, _on, _over, _na, and _onover/_onna for toggles and radio buttons,
_back/_backna for slider tracks). Pictures that the engine loads as plain
textures go to cg/ui/ (screen backgrounds, the message and name windows)
and cg/name/ (name plates).

Style: deep indigo panels with a thin cream thread along the edge and a
warm gold accent, the colours of the woven bookmark of the story."""
from . import characters, svg
from .svg import glow, lin

INK = "#1c2544"
INK2 = "#2a365e"
CREAM = "#f4ecd8"
GOLD = "#e8b860"
FONT = "IPAGothic"

BUTTON_STATES = ("off", "over", "on", "na")
TOGGLE_STATES = ("off", "over", "on", "na", "onover", "onna")


def text(x, y, s, size, fill=CREAM, anchor="middle", weight="normal", extra=""):
    return ('<text x="%g" y="%g" text-anchor="%s" font-family="%s" font-size="%g" font-weight="%s" fill="%s" %s>%s</text>'
            % (x, y, anchor, FONT, size, weight, fill, extra, s))


def plate(w, h, state, label="", size=None, radius=None, icon=""):
    """A button face: rounded indigo plate with a cream thread inside the
    edge. over: lit with gold; on: pressed (darker, text down a pixel);
    na: faded; onover / onna: the selected look of toggles and radios."""
    r = radius if radius is not None else min(h / 2, 12)
    lit = state in ("over", "onover")
    pressed = state in ("on", "onover", "onna")
    faded = state in ("na", "onna")
    top, bottom = (INK2, INK) if not pressed else ("#3c2f52", "#241a38")
    if lit:
        top, bottom = ("#3a4a80", "#24305a") if not pressed else ("#5a4070", "#332446")
    gid = "pl_%d_%d_%s" % (w, h, state)
    d = lin(gid, 0, 0, 0, 1, [(0, top), (1, bottom)])
    edge = GOLD if (lit or pressed) else "#8a94b8"
    dy = 1 if pressed else 0
    b = ['<rect x="1.5" y="1.5" width="%g" height="%g" rx="%g" fill="url(#%s)" stroke="%s" stroke-width="2"/>'
         % (w - 3, h - 3, r, gid, edge)]
    b.append('<rect x="5" y="5" width="%g" height="%g" rx="%g" fill="none" stroke="%s" stroke-width="1" '
             'stroke-dasharray="5 3" opacity="0.7"/>' % (w - 10, h - 10, max(0, r - 3), CREAM))
    if lit:
        b.append('<rect x="3" y="3" width="%g" height="%g" rx="%g" fill="%s" opacity="0.12"/>' % (w - 6, (h - 6) / 2, r, CREAM))
    if label:
        fs = size or int(h * 0.48)
        col = GOLD if pressed else CREAM
        b.append(text(w / 2, h / 2 + fs * 0.36 + dy, label, fs, col))
    if icon:
        b.append(icon)
    body = "".join(b)
    if faded:
        body = '<g opacity="0.4">%s</g>' % body
    return svg.doc(w, h, body, d)


def states(prefix, w, h, label, kinds=BUTTON_STATES, **kw):
    return {"%s_%s.png" % (prefix, s): (plate(w, h, s, label, **kw), w, h) for s in kinds}


def icon_doc(w, h, body, defs=""):
    return svg.doc(w, h, body, defs)


# -- the adventure screen --------------------------------------------------------

def message_window():
    w, h = 1000, 200
    d = lin("mw", 0, 0, 0, 1, [(0, "#1c2544", 0.82), (1, "#10162c", 0.92)])
    b = ['<rect x="2" y="2" width="%d" height="%d" rx="16" fill="url(#mw)" stroke="%s" stroke-width="2"/>' % (w - 4, h - 4, "#8a94b8"),
         '<rect x="10" y="10" width="%d" height="%d" rx="10" fill="none" stroke="%s" stroke-width="1.2" stroke-dasharray="7 4" opacity="0.55"/>'
         % (w - 20, h - 20, CREAM)]
    # the woven band along the top edge
    x = 40
    while x < w - 40:
        b.append('<path d="M%d 2 l6 5 l6 -5" stroke="%s" stroke-width="2" fill="none" opacity="0.8"/>' % (x, GOLD))
        x += 12
    return svg.doc(w, h, "".join(b), d)


def name_window():
    w, h = 220, 44
    d = lin("nw", 0, 0, 1, 0, [(0, INK2, 0.95), (1, INK, 0.85)])
    b = ['<path d="M2 2 L%d 2 L%d 22 L%d 42 L2 42 Z" fill="url(#nw)" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
         % (w - 22, w - 4, w - 22, GOLD),
         '<rect x="8" y="36" width="%d" height="2" fill="%s" opacity="0.6"/>' % (w - 40, CREAM)]
    return svg.doc(w, h, "".join(b), d)


def name_plate(name):
    w, h = 220, 44
    d = lin("np", 0, 0, 1, 0, [(0, INK2, 0.95), (1, INK, 0.85)])
    b = ['<path d="M2 2 L%d 2 L%d 22 L%d 42 L2 42 Z" fill="url(#np)" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
         % (w - 22, w - 4, w - 22, GOLD),
         text(24, 31, name, 24, CREAM, "start")]
    return svg.doc(w, h, "".join(b), d)


def click_wait_icon(frame, inner=False):
    """The click-wait mark: a small bookmark with a bobbing tassel."""
    dy = (0, 2, 4, 2)[frame]
    b = ('<g transform="translate(0 %d)">'
         '<path d="M9 2 L23 2 L23 22 L16 17 L9 22 Z" fill="%s" stroke="%s" stroke-width="1.5"/>'
         '<path d="M10 6 l3 3 l3 -3 l3 3 l3 -3" stroke="%s" stroke-width="1.4" fill="none"/>'
         '<path d="M16 17 L16 26" stroke="%s" stroke-width="1.5"/><circle cx="16" cy="28" r="2.5" fill="%s"/></g>'
         % (dy, "#3c52a0", CREAM, CREAM, GOLD, GOLD))
    return b if inner else svg.doc(32, 32, b)


def avgmain():
    out = {}
    labels = {"btn_qsave": "Qセーブ", "btn_qload": "Qロード", "btn_save": "セーブ", "btn_load": "ロード",
              "btn_log": "ログ", "btn_voice": "ボイス", "btn_config": "設定", "btn_hide": "消す", "btn_rend": "回想終了"}
    for name, label in labels.items():
        out.update(states("parts/ui_avgmain/" + name, 84 if name != "btn_rend" else 110, 28, label, size=14))
    for name, label in (("btn_auto", "オート"), ("btn_skip", "スキップ")):
        out.update(states("parts/ui_avgmain/" + name, 84, 28, label, TOGGLE_STATES, size=14))
    out.update(states("parts/ui_avgmain/btn_select0", 620, 54, "", radius=26))
    for f in range(4):
        out["parts/ui_avgmain/icon_wait_%d.png" % f] = (click_wait_icon(f), 32, 32)
    out["parts/ui_avgmain/icon_wait.png"] = (click_wait_icon(0), 32, 32)
    # the four frames side by side, for the animated panel (cut by
    # icon_wait_anime.cut, written by the image set recipe)
    strip = "".join('<g transform="translate(%d 0)">%s</g>' % (32 * f, click_wait_icon(f, inner=True)) for f in range(4))
    out["parts/ui_avgmain/icon_wait_anime.png"] = (svg.doc(128, 32, strip), 128, 32)
    out["cg/ui/meswin.png"] = (message_window(), 1000, 200)
    out["cg/ui/namewin.png"] = (name_window(), 220, 44)
    return out


# -- the title and the other screens -----------------------------------------------

def logo(scale=1.0):
    """The title logo: 夕凪のしおり with a thread underline, as a group."""
    return ('<g transform="scale(%g)">'
            '<text x="0" y="0" font-family="%s" font-size="84" fill="#ffffff" stroke="%s" stroke-width="10" '
            'stroke-linejoin="round" paint-order="stroke" letter-spacing="6">夕凪のしおり</text>'
            '<path d="M4 26 Q140 8 270 24 T540 20" stroke="%s" stroke-width="4" fill="none"/>'
            '<path d="M4 34 Q140 16 270 32 T540 28" stroke="%s" stroke-width="2" fill="none" stroke-dasharray="8 5"/>'
            '<text x="540" y="64" text-anchor="end" font-family="%s" font-size="22" fill="%s" letter-spacing="4">'
            'Yunagi no Shiori — a Tessaloom demo</text></g>'
            % (scale, FONT, "#2a365e", GOLD, CREAM, FONT, CREAM))


def title_background():
    from . import backgrounds
    from .events import split
    bd, bb = split(backgrounds.lighthouse())
    body = [bb, '<rect width="1024" height="768" fill="#1c2544" opacity="0.18"/>']
    body.append('<g transform="translate(70 170)">%s</g>' % logo())
    return svg.doc(1024, 768, "".join(body), bd)


def screen_background(title_en, title_ja, tone):
    """The plain screens (galleries, save, load, configuration, backlog):
    a quiet gradient with a woven band and the screen's name."""
    top, bottom = tone
    d = lin("sb", 0, 0, 0, 1, [(0, top), (1, bottom)])
    b = ['<rect width="1024" height="768" fill="url(#sb)"/>']
    for i in range(0, 1024, 64):
        b.append('<path d="M%d 0 L%d 768" stroke="%s" stroke-width="1" opacity="0.05"/>' % (i, i - 200, CREAM))
    b.append('<rect x="0" y="34" width="1024" height="64" fill="%s" opacity="0.55"/>' % INK)
    x = 0
    while x < 1024:
        b.append('<path d="M%d 98 l8 6 l8 -6" stroke="%s" stroke-width="2" fill="none"/>' % (x, GOLD))
        x += 16
    b.append(text(40, 80, title_ja, 36, CREAM, "start"))
    b.append(text(40 + 40 * len(title_ja), 80, title_en, 18, GOLD, "start", extra='letter-spacing="3"'))
    g, c = glow(900, 700, 360, "#ffffff", 0.08)
    return svg.doc(1024, 768, "".join(b) + c, d + g)


SCREENS = {
    "bg_cgmode": ("GALLERY", "ギャラリー", ("#2a3a66", "#141c36")),
    "bg_rpmode": ("MEMORIES", "回想", ("#3a2e5e", "#181430")),
    "bg_bgmmode": ("MUSIC", "音楽", ("#2a4a5e", "#10202e")),
    "bg_save": ("SAVE", "セーブ", ("#2a3a5e", "#121a30")),
    "bg_load": ("LOAD", "ロード", ("#2e3e4e", "#121c26")),
    "bg_config_system": ("CONFIG / SYSTEM", "設定", ("#2a3658", "#121830")),
    "bg_config_sound": ("CONFIG / SOUND", "設定", ("#2a3658", "#121830")),
    "bg_config_voice": ("CONFIG / VOICE", "設定", ("#2a3658", "#121830")),
    "bg_config_game": ("CONFIG / GAME", "設定", ("#2a3658", "#121830")),
    "bg_avglog": ("BACKLOG", "ログ", ("#1c2544", "#0c1020")),
}


def title_set():
    out = {}
    for name, label in (("start", "はじめから"), ("load", "つづきから"), ("visual", "ギャラリー"), ("event", "回想"),
                        ("music", "音楽"), ("config", "設定"), ("extra", "おまけ"), ("exit", "終了")):
        out.update(states("parts/ui_title/btn_title_" + name, 240, 46, label, size=22))
    return out


def common_set():
    out = {}
    for name, label in (("btn_back", "もどる"), ("btn_dlguser_yes", "はい"), ("btn_dlguser_no", "いいえ"),
                        ("btn_dlguser_ok", "OK"), ("btn_dlguser_cancel", "キャンセル"), ("btn_dlgsys_yes", "はい"),
                        ("btn_dlgsys_no", "いいえ")):
        out.update(states("parts/ui_common/" + name, 140 if name != "btn_back" else 120, 40, label, size=18))
    # the backlog's page buttons and the voice replay button beside each row
    for name, direction in (("btn_b", "up"), ("btn_f", "down")):
        for st in BUTTON_STATES:
            out["parts/ui_common/%s_%s.png" % (name, st)] = (plate(40, 40, st, icon=arrow(direction, CREAM), radius=20), 40, 40)
    for name, direction in (("btn_bb", "up"), ("btn_ff", "down")):
        for st in BUTTON_STATES:
            icon = ('<g transform="translate(0 -5)">%s</g><g transform="translate(0 5)">%s</g>'
                    % (arrow(direction, CREAM), arrow(direction, CREAM)))
            out["parts/ui_common/%s_%s.png" % (name, st)] = (plate(40, 40, st, icon=icon, radius=20), 40, 40)
    speaker = ('<path d="M9 16 L14 16 L20 10 L20 30 L14 24 L9 24 Z" fill="%s"/>'
               '<path d="M24 14 Q28 20 24 26" stroke="%s" stroke-width="2.5" fill="none"/>' % (CREAM, GOLD))
    for st in BUTTON_STATES:
        out["parts/ui_common/btn_voiceplay_%s.png" % st] = (plate(40, 40, st, icon=speaker, radius=20), 40, 40)
    # dialog frame and notice panel
    d = lin("dlg", 0, 0, 0, 1, [(0, INK2, 0.96), (1, INK, 0.96)])
    dlg = ('<rect x="2" y="2" width="476" height="216" rx="14" fill="url(#dlg)" stroke="%s" stroke-width="2.5"/>'
           '<rect x="10" y="10" width="460" height="200" rx="9" fill="none" stroke="%s" stroke-dasharray="7 4" opacity="0.6"/>'
           % (GOLD, CREAM))
    out["parts/ui_common/dlg_base.png"] = (svg.doc(480, 220, dlg, d), 480, 220)
    tip = ('<rect x="1" y="1" width="318" height="46" rx="8" fill="%s" fill-opacity="0.92" stroke="%s" stroke-width="2"/>'
           % (INK, GOLD))
    out["parts/ui_common/tip_notice.png"] = (svg.doc(320, 48, tip), 320, 48)
    out["parts/ui_common/tip_help.png"] = (svg.doc(320, 48, tip), 320, 48)
    return out


def arrow(direction, color):
    if direction == "left":
        return '<path d="M26 10 L12 20 L26 30" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>' % color
    if direction == "right":
        return '<path d="M14 10 L28 20 L14 30" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>' % color
    if direction == "up":
        return '<path d="M10 26 L20 12 L30 26" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>' % color
    return '<path d="M10 14 L20 28 L30 14" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>' % color


def extra_set():
    out = {}
    for name, direction in (("btn_prev", "left"), ("btn_next", "right"), ("btn_bgmprev", "left"), ("btn_bgmnext", "right")):
        for s in BUTTON_STATES:
            out["parts/ui_extra/%s_%s.png" % (name, s)] = (plate(40, 40, s, icon=arrow(direction, CREAM), radius=20), 40, 40)
    for n in (1, 2, 3):
        out.update(states("parts/ui_extra/btn_pageselect_%d" % n, 40, 40, str(n), TOGGLE_STATES, size=20, radius=20))
    play = '<path d="M15 11 L29 20 L15 29 Z" fill="%s"/>' % CREAM
    stop = '<rect x="13" y="13" width="14" height="14" fill="%s"/>' % CREAM
    for s in TOGGLE_STATES:
        out["parts/ui_extra/btn_bgmplay_%s.png" % s] = (plate(40, 40, s, icon=play, radius=20), 40, 40)
        out["parts/ui_extra/btn_bgmstop_%s.png" % s] = (plate(40, 40, s, icon=stop, radius=20), 40, 40)
    for n in range(1, 5):
        out.update(states("parts/ui_extra/btn_bgmselect_%d" % n, 320, 40, "", TOGGLE_STATES, radius=8))
    out.update(states("parts/ui_extra/btn_back", 120, 40, "もどる", size=18))
    # a thumbnail frame (the thumbnail itself comes from th_cgmode / th_rpmode)
    for s in BUTTON_STATES:
        col = GOLD if s in ("over", "on") else "#8a94b8"
        body = '<rect x="2" y="2" width="164" height="124" rx="6" fill="none" stroke="%s" stroke-width="4"/>' % col
        if s == "na":
            body = '<g opacity="0.4">%s</g>' % body
        out["parts/ui_extra/btn_cgselect_%s.png" % s] = (svg.doc(168, 128, body), 168, 128)
        out["parts/ui_extra/btn_rpselect_%s.png" % s] = (svg.doc(168, 128, body), 168, 128)
    for name in ("tip_cgplate", "tip_rpplate"):
        body = ('<rect x="0" y="0" width="160" height="120" rx="6" fill="%s"/>'
                '<path d="M60 30 L100 30 L100 90 L80 76 L60 90 Z" fill="none" stroke="%s" stroke-width="3" opacity="0.6"/>'
                '%s' % (INK, CREAM, text(80, 112, "？", 14, CREAM)))
        out["parts/ui_extra/%s.png" % name] = (svg.doc(160, 120, body), 160, 120)
    out["parts/ui_extra/tip_playing.png"] = (svg.doc(32, 32, '<path d="M8 6 L26 16 L8 26 Z" fill="%s"/>' % GOLD), 32, 32)
    return out


TRACKS = (("bgm01", "夕凪のしおり"), ("bgm02", "放課後の書架"), ("bgm03", "灯台の影"), ("bgm04", "糸の先"))


def bgmname_set():
    out = {}
    for name, title in TRACKS:
        body = text(16, 27, title, 22, CREAM, "start")
        out["parts/ui_bgmname/%s.png" % name] = (svg.doc(300, 36, body), 300, 36)
    return out


def config_set():
    out = {}
    for name, label in (("system", "システム"), ("sound", "サウンド"), ("voice", "ボイス"), ("game", "ゲーム")):
        out.update(states("parts/ui_config/btn_tab_" + name, 150, 40, label, TOGGLE_STATES, size=18))
    for name, label in (("btn_default", "初期設定"), ("btn_init", "初期化"), ("btn_title", "タイトルへ"),
                        ("btn_exit", "ゲーム終了"), ("btn_back", "もどる"), ("btn_test", "試聴")):
        out.update(states("parts/ui_config/" + name, 140, 40, label, size=17))
    # a check box (toggle) and a radio dot
    for s in TOGGLE_STATES:
        on = s in ("on", "onover", "onna")
        lit = s in ("over", "onover")
        body = ('<rect x="3" y="3" width="26" height="26" rx="5" fill="%s" stroke="%s" stroke-width="2.5"/>'
                % (INK2, GOLD if lit else "#8a94b8"))
        if on:
            body += '<path d="M8 16 L14 22 L25 9" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>' % GOLD
        if s in ("na", "onna"):
            body = '<g opacity="0.4">%s</g>' % body
        out["parts/ui_config/btn_check_%s.png" % s] = (svg.doc(32, 32, body), 32, 32)
        dot = ('<circle cx="16" cy="16" r="12" fill="%s" stroke="%s" stroke-width="2.5"/>' % (INK2, GOLD if lit else "#8a94b8"))
        if on:
            dot += '<circle cx="16" cy="16" r="6" fill="%s"/>' % GOLD
        if s in ("na", "onna"):
            dot = '<g opacity="0.4">%s</g>' % dot
        out["parts/ui_config/btn_radio_%s.png" % s] = (svg.doc(32, 32, dot), 32, 32)
    out.update(slider("parts/ui_config/hsld_config", 300, 24))
    out.update(slider("parts/ui_config/vsld_config", 24, 300))
    for name, direction in (("btn_scrollup", "up"), ("btn_scrolldown", "down")):
        for s in BUTTON_STATES:
            out["parts/ui_config/%s_%s.png" % (name, s)] = (plate(40, 40, s, icon=arrow(direction, CREAM), radius=20), 40, 40)
    # a voice plate: the face goes in the top-left corner, then the volume
    # slider, the test button and the system voice check box with its label
    body = ('<rect x="1" y="1" width="454" height="118" rx="10" fill="%s" fill-opacity="0.7" stroke="#8a94b8" stroke-width="2"/>'
            '%s' % (INK, text(328, 91, "システムボイス", 15, CREAM, "start")))
    out["parts/ui_config/tip_voiceplate.png"] = (svg.doc(456, 120, body), 456, 120)
    return out


def debug_set():
    """The debug screen (DebugModeFlag = 1 in setting.ini, then Shift with
    はじめから): a frame behind each list (the lists draw their rows as
    text), the lists' sliders and the screen's buttons."""
    out = {}
    for name, label in (("btn_runlabel", "ここから始める"), ("btn_editlabel", "エディタで開く")):
        out.update(states("parts/ui_debug/" + name, 160, 40, label, size=17))
    out.update(states("parts/ui_debug/btn_back", 120, 40, "もどる", size=18))
    out.update(states("parts/ui_debug/btn_callfin", 240, 40, "状態を初期化して始める", TOGGLE_STATES, size=15))
    out.update(slider("parts/ui_debug/vsld_debug", 24, 400))
    body = ('<rect x="1" y="1" width="466" height="418" rx="10" fill="%s" fill-opacity="0.8" stroke="#8a94b8" '
            'stroke-width="2"/>' % INK)
    out["parts/ui_debug/tip_listframe.png"] = (svg.doc(468, 420, body), 468, 420)
    body = ('<rect width="1024" height="64" fill="%s" opacity="0.85"/>%s%s'
            % (INK, text(40, 42, "DEBUG", 22, GOLD, "start", "bold"),
               text(150, 41, "スクリプトとラベルを選んで、そこから始めます", 18, CREAM, "start")))
    out["parts/ui_debug/tip_debughead.png"] = (svg.doc(1024, 64, body), 1024, 64)
    return out


def slider(prefix, w, h):
    """A slider: the knob in four states and the track (the thread)."""
    out = {}
    horiz = w >= h
    for s in BUTTON_STATES:
        lit = s in ("over", "on")
        body = ('<circle cx="12" cy="12" r="10" fill="%s" stroke="%s" stroke-width="2.5"/><circle cx="12" cy="12" r="4" fill="%s"/>'
                % (INK2, GOLD if lit else CREAM, GOLD if lit else CREAM))
        if s == "na":
            body = '<g opacity="0.4">%s</g>' % body
        out["%s_%s.png" % (prefix, s)] = (svg.doc(24, 24, body), 24, 24)
    for s, op in (("back", 1.0), ("backna", 0.4)):
        if horiz:
            body = ('<rect x="2" y="%g" width="%g" height="6" rx="3" fill="%s" opacity="%g"/>'
                    '<rect x="2" y="%g" width="%g" height="2" fill="%s" opacity="%g"/>'
                    % (h / 2 - 3, w - 4, "#3c4a78", op, h / 2 - 1, w - 4, GOLD, op * 0.8))
        else:
            body = ('<rect x="%g" y="2" width="6" height="%g" rx="3" fill="%s" opacity="%g"/>'
                    '<rect x="%g" y="2" width="2" height="%g" fill="%s" opacity="%g"/>'
                    % (w / 2 - 3, h - 4, "#3c4a78", op, w / 2 - 1, h - 4, GOLD, op * 0.8))
        out["%s_%s.png" % (prefix, s)] = (svg.doc(w, h, body), w, h)
    return out


def saveload_set():
    out = {}
    for s in BUTTON_STATES:
        lit = s in ("over", "on")
        d = lin("slot_%s" % s, 0, 0, 1, 0, [(0, INK2, 0.92), (1, INK, 0.8)])
        body = ('<rect x="2" y="2" width="436" height="112" rx="10" fill="url(#slot_%s)" stroke="%s" stroke-width="2.5"/>'
                '<rect x="10" y="10" width="132" height="100" rx="4" fill="#0c1020" stroke="%s" stroke-width="1.5"/>'
                % (s, GOLD if lit else "#8a94b8", CREAM))
        if s == "na":
            body = '<g opacity="0.45">%s</g>' % body
        out["parts/ui_saveload/btn_slot_%s.png" % s] = (svg.doc(440, 116, body, d), 440, 116)
    for n in range(1, 11):
        out.update(states("parts/ui_saveload/btn_page_%d" % n, 44, 40, str(n), TOGGLE_STATES, size=20, radius=10))
    out.update(states("parts/ui_saveload/btn_back", 120, 40, "もどる", size=18))
    # the mark on the slot saved last
    new = ('<path d="M2 2 L38 2 L38 22 L20 16 L2 22 Z" fill="%s" stroke="%s" stroke-width="1.5"/>%s'
           % (GOLD, CREAM, text(20, 14, "NEW", 11, INK, weight="bold")))
    out["parts/ui_saveload/tip_new.png"] = (svg.doc(40, 24, new), 40, 24)
    return out


def face_icon(p):
    """A head-and-shoulders icon of a character for the voice panel."""
    fig, fd = characters.figure(p, "normal")
    body = ('<rect width="96" height="96" rx="10" fill="%s"/>'
            '<g transform="translate(-62 -36) scale(0.5)">%s</g>'
            '<rect x="1.5" y="1.5" width="93" height="93" rx="9" fill="none" stroke="%s" stroke-width="3"/>'
            % (INK2, fig, GOLD))
    return svg.doc(96, 96, body, fd)


def facepanel_set():
    out = {}
    for p in characters.CHARACTERS:
        out["parts/ui_facepanel/face_%s.png" % p["name"]] = (face_icon(p), 96, 96)
    return out


def iconpool_set():
    icons = {
        "icon_voice": '<path d="M4 9 L9 9 L14 4 L14 20 L9 15 L4 15 Z" fill="%s"/><path d="M17 8 Q20 12 17 16" stroke="%s" stroke-width="2" fill="none"/>',
        "icon_auto": '<path d="M6 4 L19 12 L6 20 Z" fill="%s"/><path d="M20 4 L20 20" stroke="%s" stroke-width="2"/>',
        "icon_skip": '<path d="M3 4 L12 12 L3 20 Z M12 4 L21 12 L12 20 Z" fill="%s" stroke="%s" stroke-width="0"/>',
        "icon_save": '<rect x="4" y="4" width="16" height="16" rx="2" fill="%s"/><rect x="8" y="4" width="8" height="6" fill="%s"/>',
        "icon_notice": '<path d="M8 3 L16 3 L16 20 L12 16 L8 20 Z" fill="%s" stroke="%s" stroke-width="1"/>',
    }
    out = {}
    for name, shape in icons.items():
        out["parts/ui_iconpool/%s.png" % name] = (svg.doc(24, 24, shape % (CREAM, GOLD)), 24, 24)
    return out


def pictures():
    out = {}
    out.update(avgmain())
    out.update(title_set())
    out.update(common_set())
    out.update(extra_set())
    out.update(bgmname_set())
    out.update(config_set())
    out.update(saveload_set())
    out.update(facepanel_set())
    out.update(iconpool_set())
    out.update(debug_set())
    out["cg/ui/bg_title.png"] = (title_background(), 1024, 768)
    for name, (en, ja, tone) in SCREENS.items():
        out["cg/ui/%s.png" % name] = (screen_background(en, ja, tone), 1024, 768)
    for p, name in ((characters.SHIORI, "栞"), (characters.KAHO, "夏帆"), (characters.MAKABE, "真壁"), (None, "航")):
        out["cg/name/%s.png" % name] = (name_plate(name), 220, 44)
    return out
