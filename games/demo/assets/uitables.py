#!/usr/bin/env python3
"""Writes the demo's UI tables, data/db_uimodule.txt (what kinds of widget
there are: class, pictures, size, hit rectangle, font) and
data/db_uilayout.txt (where each screen puts which widget), from the
descriptions below. The tables are committed; run this after changing a
description:

  games/demo/assets/uitables.py        rewrite both tables
  games/demo/assets/uitables.py --check   exit 1 when they are not current

Pictures of the widgets come from the image sets packed from parts/<set>/
(see art/ui.py); the sizes here follow those pictures. Coordinates are on
the 1024 x 768 screen, relative to the parent widget or folder."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.dirname(HERE)
BOM = "\ufeff"

# UI type codes of the widget classes
NULL, PANEL_FX, MESSAGE_WINDOW, TEXT_WINDOW, TEXT_PANEL = 1, 8, 9, 10, 11
PANEL, ANIME_PANEL, BUTTON, TOGGLE, RADIO, TEXT_BUTTON = 15, 16, 18, 19, 20, 21
HSLIDER, VSLIDER = 30, 31
LIST_BOX = 50

# text fonts (system/sysconf.ini sizes): 1 small, 2 messages, 4 labels
FONT_SMALL, FONT_MESSAGE, FONT_LABEL = 1, 2, 4

MODULE_COLUMNS = ["ID", "UIType", "Name", "ImageSetName", "ImageName", "Width", "Height", "ClientLeft",
                  "ClientTop", "ClientWidth", "ClientHeight", "ShapeType", "FontIndex", "AnimeSpeed"]
LAYOUT_COLUMNS = ["ID", "ParentName", "ParentIndex", "ModuleName", "TaskName", "TaskIndex", "Create", "Visible",
                  "Enabled", "Left", "Top", "OrderZ", "GroupID", "Text", "Label", "SystemSoundID", "Value", "Min",
                  "Max", "AutoHelpTime", "Descript"]


class Tables:
    def __init__(self):
        self.modules = []
        self.module_names = set()
        self.layout = []

    def module(self, name, uitype, image_set="", image="", w=0, h=0, client=(0, 0, 0, 0), font=0, anime=0):
        assert name not in self.module_names, name
        self.module_names.add(name)
        self.modules.append([len(self.modules) + 1, uitype, name, image_set, image, w, h, *client, 0, font, anime])

    def place(self, parent, module, name, x, y, index=-1, z=0, create=1, visible=1, enabled=1, group=0, text="",
              label="", voice=0, value=0, vmin=0, vmax=0, help_time=-1, descript=""):
        assert module in self.module_names, module
        self.layout.append([len(self.layout) + 1, parent, 0, module, name, index, create, visible, enabled, x, y, z,
                            group, text, label, voice, value, vmin, vmax, help_time, descript])


def adventure(t):
    """The playing screen: the message window with its buttons, the name
    window, the click-wait mark and the choice plates."""
    t.module("tip_msgwindow", MESSAGE_WINDOW, "cg/ui", "meswin", 1000, 200, (56, 30, 888, 128), FONT_MESSAGE)
    t.module("tip_namewindow", TEXT_PANEL, "cg/ui", "namewin", 220, 44, (24, 8, 172, 28), FONT_MESSAGE)
    t.module("icon_wait", ANIME_PANEL, "ui_avgmain", "icon_wait_anime", anime=8)
    t.module("btn_select0", TEXT_BUTTON, "ui_avgmain", "btn_select0", 620, 54, (26, 12, 568, 30), FONT_MESSAGE)
    t.place("$UI:SeqAvgMain", "tip_msgwindow", "$MESWIN:SeqAvgMain", 12, 560, index=0, z=15000, create=0)
    t.place("$UI:SeqAvgMain", "tip_namewindow", "$NAMEWIN:SeqAvgMain", 30, 516, index=0, z=15001, create=0,
            visible=0)
    t.place("$MESWIN:SeqAvgMain", "icon_wait", "icon_wait", 936, 126, z=2, visible=0)
    # the quick menu along the window's lower edge
    buttons = [("btn_qsave", "クイックセーブ"), ("btn_qload", "クイックロード"), ("btn_save", "セーブ"),
               ("btn_load", "ロード"), ("btn_log", "これまでの会話"), ("btn_auto", "オート"),
               ("btn_skip", "スキップ"), ("btn_voice", "ボイスをもう一度"), ("btn_config", "設定"),
               ("btn_hide", "ウィンドウを消す")]
    x0 = 100
    for i, (name, descript) in enumerate(buttons):
        t.module(name, TOGGLE if name in ("btn_auto", "btn_skip") else BUTTON, "ui_avgmain", name)
        t.place("$MESWIN:SeqAvgMain", name, name, x0 + i * 88, 166, z=1, help_time=-1, descript=descript)
    # the end of a replayed scene takes the place of save and load
    t.module("btn_rend", BUTTON, "ui_avgmain", "btn_rend")
    t.place("$MESWIN:SeqAvgMain", "btn_rend", "btn_rend", x0 + 2 * 88 + 30, 166, z=1, visible=0)


def common(t):
    """Modules several screens share."""
    t.module("btn_back", BUTTON, "ui_common", "btn_back")
    # text panels centre their text: a label column 420 wide, and short
    # captions beside radio buttons in panels as wide as the caption
    t.module("tip_label", TEXT_PANEL, w=420, h=32, client=(0, 4, 420, 28), font=FONT_LABEL)
    t.module("tip_caption", TEXT_PANEL, w=60, h=28, client=(0, 4, 60, 24), font=FONT_SMALL)
    t.module("tip_captionwide", TEXT_PANEL, w=130, h=28, client=(0, 4, 130, 24), font=FONT_SMALL)
    t.module("tip_text", TEXT_PANEL, w=880, h=420, client=(0, 0, 880, 420), font=FONT_LABEL)


def dialogs(t):
    """The system's quit confirmation and the screens' (and the scenario's)
    yes/no dialog: a frame, the text drawn by the dialog over it, and the
    buttons, which the dialog spreads along their row."""
    t.module("dlg_base", PANEL, "ui_common", "dlg_base")
    for name in ("btn_dlguser_yes", "btn_dlguser_no", "btn_dlguser_ok", "btn_dlguser_cancel"):
        t.module(name, BUTTON, "ui_common", name)
    t.module("btn_dlgshutdown_yes", BUTTON, "ui_common", "btn_dlgsys_yes")
    t.module("btn_dlgshutdown_no", BUTTON, "ui_common", "btn_dlgsys_no")
    t.place("dlg_shutdown", "dlg_base", "dlg_base", 0, 0)
    for name in ("btn_dlgshutdown_yes", "btn_dlgshutdown_no"):
        t.place("dlg_shutdown", name, name, 0, 150, z=1)
    t.place("dlg_user", "dlg_base", "dlg_base", 0, 0)
    for name in ("btn_dlguser_yes", "btn_dlguser_no", "btn_dlguser_ok", "btn_dlguser_cancel"):
        t.place("dlg_user", name, name, 0, 150, z=1)


def title(t):
    names = ["start", "load", "visual", "event", "music", "config", "extra", "exit"]
    for i, name in enumerate(names):
        module = "btn_title_" + name
        t.module(module, BUTTON, "ui_title", module)
        # two columns of four over the sea, below the logo
        t.place("$UI:SeqTitle", module, module, 56 + (i // 4) * 256, 430 + (i % 4) * 58, z=10)


def save_load(t):
    for n in range(1, 11):
        t.module("btn_page_%d" % n, RADIO, "ui_saveload", "btn_page_%d" % n)
    t.module("btn_fileplate", BUTTON, "ui_saveload", "btn_slot")
    t.module("tip_new", PANEL, "ui_saveload", "tip_new")
    t.module("btn_back_saveload", BUTTON, "ui_saveload", "btn_back")
    for seq in ("SeqSave", "SeqLoad"):
        parent = "$UI:" + seq
        for n in range(1, 11):
            t.place(parent, "btn_page_%d" % n, "b%02d" % n, 40 + (n - 1) * 52, 682, z=10, group=1)
        # the plates' thumbnails and texts are drawn by the screen over them:
        # thumbnail at ((i div 4) * 484 + 52, (i mod 4) * 131 + 150)
        for i in range(8):
            t.place(parent, "btn_fileplate", "btn_fileplate", (i // 4) * 484 + 40, (i % 4) * 131 + 138, index=i, z=5)
        t.place(parent, "tip_new", "tip_new", 446, 151, z=20, visible=0)
        t.place(parent, "btn_back_saveload", "btn_back", 880, 682, z=10)


def config(t):
    t.module("btn_tab_system", RADIO, "ui_config", "btn_tab_system")
    t.module("btn_tab_sound", RADIO, "ui_config", "btn_tab_sound")
    t.module("btn_tab_voice", RADIO, "ui_config", "btn_tab_voice")
    t.module("btn_tab_game", RADIO, "ui_config", "btn_tab_game")
    for name in ("btn_title", "btn_init", "btn_exit", "btn_test"):
        t.module("conf_" + name, BUTTON, "ui_config", name)
    t.module("conf_btn_back", BUTTON, "ui_config", "btn_back")
    t.module("conf_radio", RADIO, "ui_config", "btn_radio")
    t.module("conf_check", TOGGLE, "ui_config", "btn_check")
    t.module("conf_hslider", HSLIDER, "ui_config", "hsld_config", 300, 24)
    t.module("conf_vslider", VSLIDER, "ui_config", "vsld_config", 24, 300)
    t.module("btn_scrollup", BUTTON, "ui_config", "btn_scrollup")
    t.module("btn_scrolldown", BUTTON, "ui_config", "btn_scrolldown")
    t.module("tip_voiceplate", PANEL, "ui_config", "tip_voiceplate")

    top = "$UI:SeqConfig"
    for i, tab in enumerate(("system", "sound", "voice", "game")):
        t.place(top, "btn_tab_" + tab, "btn_tabconf_" + tab, 40 + i * 160, 116, z=10, group=1, value=int(i == 0))
    t.place(top, "conf_btn_title", "btn_title", 40, 700, z=10)
    t.place(top, "conf_btn_init", "btn_init", 196, 700, z=10)
    t.place(top, "conf_btn_exit", "btn_exit", 352, 700, z=10)
    t.place(top, "conf_btn_back", "btn_back", 844, 700, z=10)

    # the labels of a tab: "tip_label" 0, 1, 2 ... in its folder
    count = {}

    def next_index(parent):
        count[parent] = count.get(parent, -1) + 1
        return count[parent]

    def label(parent, text, x, y):
        t.place(parent, "tip_label", "tip_label", x, y, index=next_index(parent), z=5, text=text)

    def caption(parent, text, x, y, wide=False):
        t.place(parent, "tip_captionwide" if wide else "tip_caption", "tip_label", x, y + 2, index=next_index(parent),
                z=5, text=text)

    def choice(parent, name, index, group, text, x, y, wide=False):
        t.place(parent, "conf_radio", name, x, y, index=index, z=10, group=group)
        caption(parent, text, x + 36, y, wide)

    def onoff(parent, index, text, y):
        label(parent, text, 30, y)
        choice(parent, "btn_on", index, 10 + index, "オン", 480, y)
        choice(parent, "btn_off", index, 10 + index, "オフ", 600, y)

    def slider(parent, name, text, y, vmin, vmax, value, index=-1, x=480):
        if text:
            label(parent, text, 30, y)
        t.place(parent, "conf_hslider", name, x, y + 4, index=index, z=10, value=value, vmin=vmin, vmax=vmax)

    # system: screen mode, speeds, window, the skip and auto rules
    s = "$UI_SYSTEM:SeqConfig"
    y0, dy = 178, 48
    label(s, "画面モード", 30, y0)
    choice(s, "btn_window", 1, 2, "ウィンドウ", 480, y0, wide=True)
    choice(s, "btn_fullscreen", 1, 2, "フルスクリーン", 680, y0, wide=True)
    # the speeds are stored negated: right is faster
    slider(s, "hsld_textspeed", "文字の表示速度", y0 + dy, -120, 0, -60)
    slider(s, "hsld_autospeed", "オートモードの速度", y0 + 2 * dy, -6000, -500, -3000)
    slider(s, "hsld_winalpha", "ウィンドウの透明度", y0 + 3 * dy, -255, -40, -255)
    for k, text in enumerate(("未読の文章もスキップする", "既読の文章はすぐに表示する", "既読の文章の色を変える",
                              "選んだ選択肢の色を変える", "選択肢のあともオートを続ける",
                              "選択肢のあともスキップを続ける")):
        onoff(s, 2 + k, text, y0 + (4 + k) * dy)

    # sound: the volumes and the voice rules
    s = "$UI_SOUND:SeqConfig"
    for k, (name, text) in enumerate((("hsld_vol_master", "全体の音量"), ("hsld_vol_bgm", "音楽"),
                                      ("hsld_vol_se", "効果音・環境音"), ("hsld_vol_movie", "ムービー"),
                                      ("hsld_vol_rest", "ボイス再生中の音楽"))):
        slider(s, name, text, y0 + k * dy, 0, 100, 100)
    t.place(s, "conf_btn_test", "btn_test_se", 800, y0 + 2 * dy - 4, z=10)
    y = y0 + 5 * dy
    label(s, "ボイスの停止", 30, y)
    choice(s, "btn_nextvoice", 1, 2, "次のボイスまで", 480, y, wide=True)
    choice(s, "btn_nexttext", 1, 2, "文章を進めたら", 680, y, wide=True)
    onoff(s, 2, "オート中はボイスの終わりを待つ", y0 + 6 * dy)
    onoff(s, 3, "システムボイスを使う", y0 + 7 * dy)

    # voice: the two master volumes and six plates (two a row), scrolled
    s = "$UI_VOICE:SeqConfig"
    slider(s, "hsld_vol_voicemaster", "ボイス全体", y0, 0, 100, 100)
    slider(s, "hsld_vol_systemvoice", "システムボイス", y0 + dy, 0, 100, 100)
    t.place(s, "conf_btn_test", "btn_test_systemvoice", 800, y0 + dy - 4, z=10)
    for i in range(6):
        px, py = 40 + (i % 2) * 470, 290 + (i // 2) * 128
        t.place(s, "tip_voiceplate", "tip_voiceplate", px, py, index=i, z=5)
        t.place(s, "conf_hslider", "hsld_vol_voice", px + 120, py + 22, index=i, z=10, vmin=0, vmax=100, value=100)
        t.place(s, "conf_btn_test", "btn_test_voice", px + 120, py + 64, index=i, z=10)
        t.place(s, "conf_check", "btn_systemvoice", px + 288, py + 70, index=i, z=10)
    t.place(s, "btn_scrollup", "btn_scrollup_voice", 972, 290, z=10)
    t.place(s, "conf_vslider", "hsld_scroll_voice", 980, 338, z=10, vmin=0, vmax=0)
    t.place(s, "btn_scrolldown", "btn_scrolldown_voice", 972, 650, z=10)

    # game: how to play (the keys are fixed in this game)
    s = "$UI_GAME:SeqConfig"
    t.place(s, "tip_text", "tip_keyhelp", 60, 186, z=5,
            text="左クリック・Enter：文章を進める|右クリック・Space：ウィンドウを消す|"
                 "ホイール上：これまでの会話|Ctrl：押している間スキップ|"
                 "ウィンドウ下のボタンから、セーブ・ロード・オート・スキップ|・ボイスの再生・設定を選べます")


def galleries(t):
    t.module("btn_cgselect", BUTTON, "ui_extra", "btn_cgselect")
    t.module("btn_rpselect", BUTTON, "ui_extra", "btn_rpselect")
    for n in (1, 2, 3):
        t.module("btn_pageselect_%d" % n, RADIO, "ui_extra", "btn_pageselect_%d" % n)
    t.module("btn_prev", BUTTON, "ui_extra", "btn_prev")
    t.module("btn_next", BUTTON, "ui_extra", "btn_next")
    t.module("btn_back_extra", BUTTON, "ui_extra", "btn_back")
    for seq, thumb in (("SeqCGMode", "btn_cgselect"), ("SeqRPMode", "btn_rpselect")):
        parent = "$UI:" + seq
        # five columns, five rows; the screen hides what a page does not use
        for i in range(25):
            t.place(parent, thumb, thumb, 56 + (i % 5) * 184, 118 + (i // 5) * 118, index=i, z=5, visible=0)
        # the page controls in the title band (the completion is drawn at 868, 56)
        t.place(parent, "btn_prev", "btn_prev", 580, 46, z=10)
        for n in (1, 2, 3):
            t.place(parent, "btn_pageselect_%d" % n, "btn_pageselect", 580 + n * 48, 46, index=n, z=10, group=1,
                    value=int(n == 1))
        t.place(parent, "btn_next", "btn_next", 772, 46, z=10)
        t.place(parent, "btn_back_extra", "btn_back", 880, 712, z=10)

    # the music room: one plate per track
    for n in range(1, 5):
        # the screen draws the track's name plate at the client corner
        t.module("btn_bgmselect_%d" % n, RADIO, "ui_extra", "btn_bgmselect_%d" % n, 320, 40, (10, 2, 300, 36))
    for name in ("btn_bgmplay", "btn_bgmstop"):
        t.module(name, RADIO, "ui_extra", name)
    for name in ("btn_bgmprev", "btn_bgmnext"):
        t.module(name, BUTTON, "ui_extra", name)
    t.module("tip_playing", PANEL, "ui_extra", "tip_playing")
    parent = "$UI:SeqBGMMode"
    for n in range(1, 5):
        y = 150 + n * 64
        t.place(parent, "btn_bgmselect_%d" % n, "btn_bgmselect", 120, y, index=n, z=5, group=2)
    for k, name in enumerate(("btn_bgmprev", "btn_bgmplay", "btn_bgmstop", "btn_bgmnext")):
        t.place(parent, name, name, 160 + k * 56, 520, z=10, group=1 if name in ("btn_bgmplay", "btn_bgmstop") else 0)
    t.place(parent, "tip_playing", "tip_playing", 83, 218, z=10, visible=0)
    t.place(parent, "btn_back_extra", "btn_back", 880, 712, z=10)


def backlog(t):
    t.module("tip_logwindow", TEXT_WINDOW, w=820, h=112, client=(0, 0, 820, 112), font=FONT_LABEL)
    for name in ("btn_voiceplay", "btn_b", "btn_bb", "btn_f", "btn_ff"):
        t.module(name, BUTTON, "ui_common", name)
    parent = "$UI:SeqAvgLog"
    for i in range(5):
        y = 116 + i * 116
        t.place(parent, "btn_voiceplay", "btn_voiceplay", 40, y + 4, index=i, z=10, visible=0)
        t.place(parent, "tip_logwindow", "tip_logwindow", 96, y, index=i, z=5)
    t.place(parent, "btn_bb", "btn_bb", 950, 120, z=10)
    t.place(parent, "btn_b", "btn_b", 950, 170, z=10)
    t.place(parent, "btn_f", "btn_f", 950, 560, z=10)
    t.place(parent, "btn_ff", "btn_ff", 950, 610, z=10)
    t.place(parent, "btn_back", "btn_back", 880, 712, z=10)


def debug(t):
    """The debug screen (DebugModeFlag = 1, then Shift with はじめから): the
    scripts on the left, the chosen script's labels on the right, each list
    in a frame with its slider; run from the label, open it in the editor,
    the fresh-start switch and back."""
    t.module("tip_debughead", PANEL, "ui_debug", "tip_debughead")
    t.module("tip_listframe", PANEL, "ui_debug", "tip_listframe")
    t.module("lbox_debug", LIST_BOX, "", "", 420, 400, (0, 0, 420, 400), FONT_SMALL)
    t.module("vsld_debug", VSLIDER, "ui_debug", "vsld_debug", 24, 400)
    t.module("btn_runlabel", BUTTON, "ui_debug", "btn_runlabel")
    t.module("btn_editlabel", BUTTON, "ui_debug", "btn_editlabel")
    t.module("btn_callfin", TOGGLE, "ui_debug", "btn_callfin")
    t.module("debug_btn_back", BUTTON, "ui_debug", "btn_back")
    parent = "$UI:SeqDebug"
    # a press goes to the widgets in layout order and a panel keeps it: the
    # frames come after the lists they sit behind
    lists = ((32, "lbox_scriptselect", "vsld_scriptselect"), (524, "lbox_labelselect", "vsld_labelselect"))
    for x, lbox, vsld in lists:
        t.place(parent, "lbox_debug", lbox, x + 14, 130, z=5)
        t.place(parent, "vsld_debug", vsld, x + 436, 130, z=5)
    t.place(parent, "btn_runlabel", "btn_runlabel", 524, 570, z=10)
    t.place(parent, "btn_editlabel", "btn_editlabel", 700, 570, z=10)
    # on at first: the game is reset and faded in before the label runs, so a
    # label in the middle of a route shows its scene (off, the scene stays
    # as the screen before left it, black after the title)
    t.place(parent, "btn_callfin", "btn_callfin", 524, 622, z=10, value=1)
    t.place(parent, "debug_btn_back", "btn_back", 880, 712, z=10)
    t.place(parent, "tip_debughead", "tip_debughead", 0, 24, z=1)
    for i, (x, _, _) in enumerate(lists):
        t.place(parent, "tip_listframe", "tip_listframe", x, 120, index=i, z=2)


def build():
    t = Tables()
    adventure(t)
    common(t)
    dialogs(t)
    title(t)
    save_load(t)
    config(t)
    galleries(t)
    backlog(t)
    debug(t)
    return t


def render(columns, rows):
    lines = ["# " + "\t".join(columns)]
    for r in rows:
        lines.append("\t".join(str(v) for v in r))
    return BOM + "\n".join(lines) + "\n"


def main():
    t = build()
    outputs = {
        os.path.join(GAME, "data", "db_uimodule.txt"): render(MODULE_COLUMNS, t.modules),
        os.path.join(GAME, "data", "db_uilayout.txt"): render(LAYOUT_COLUMNS, t.layout),
    }
    check = "--check" in sys.argv[1:]
    stale = []
    for path, text in outputs.items():
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != text:
            stale.append(path)
            if not check:
                with open(path, "w", encoding="utf-8", newline="\n") as f:
                    f.write(text)
    if check and stale:
        print("not current (run %s): %s" % (sys.argv[0], ", ".join(stale)), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
