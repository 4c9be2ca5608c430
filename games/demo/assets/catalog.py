"""Every sound of the demo game and how the synthesiser makes it.

Music, sound effects, ambience (played as background voices), interface
sounds and the configuration screen's test sounds are listed here. Voices
are found in the scenario itself: each #VO("name") (or #TEXT with a voice)
gets a babble as long as the line it stands before, in the voice of the
character whose folder its prefix names."""
import os
import re
import zlib

# (output, synth arguments, format)
MUSIC = [
    ("bgms/title.ogg", ["music", "title"]),
    ("bgms/daily.ogg", ["music", "daily"]),
    ("bgms/sad.ogg", ["music", "sad"]),
    ("bgms/ending.ogg", ["music", "ending"]),
]

EFFECTS = ["door", "page", "book", "footsteps", "bell", "phone", "tin", "firework", "train"]
AMBIENCE = ["wind", "waves", "cicada"]

# the engine's system sound slots (fixed names, WAVE)
SYSTEM = ["push", "cancel", "open", "close", "drag", "drop", "decide", "notice0", "notice1", "direct"]

# voice prefix -> (voice folder, synthesiser voice)
VOICES = {
    "sh": ("voices/shiori/", "shiori"),
    "ka": ("voices/kaho/", "kaho"),
    "mk": ("voices/makabe/", "makabe"),
}

# system voices: voices/sys/, played by the title (1, the title call) and by
# the quit confirmation (12); one file per character, see db_systemvoice.txt
SYSTEM_VOICES = {
    "sys01": "ssss,sssss",      # the title call
    "sys12": "sssss,ssss?",     # "quit already?"
}

# the configuration screen's test sounds (sounds/test/)
TESTS = [
    ("sounds/test/test_se.ogg", ["se", "chime"]),
    ("sounds/test/test_sysvoice.ogg", ["voice", "shiori", "7", "sssss,sss"]),
    ("sounds/test/test_shiori.ogg", ["voice", "shiori", "101", "ssss,ssssss."]),
    ("sounds/test/test_kaho.ogg", ["voice", "kaho", "102", "sssss,sssss!"]),
    ("sounds/test/test_makabe.ogg", ["voice", "makabe", "103", "sssss,ssss."]),
]

PUNCT_SHORT = set("、，,　…―ー")
PUNCT_LONG = set("。．.！!」』）")
QUESTION = set("？?")


def pattern_of(text):
    """A syllable pattern for the synthesiser from a line of text: one 's' per
    mora (kanji count as two), pauses at punctuation, '?' for a question.
    Inline sequences (%w(300), %a(...), ruby readings) are left out."""
    text = re.sub(r"%[a-z](\([^)]*\))?", "", text)
    text = re.sub(r"≪([^／]*)／([^≫]*)≫", r"\2", text)
    if "「" in text:
        text = text[text.index("「"):]
    out = []
    for c in text:
        if c in QUESTION:
            out.append("?")
        elif c in PUNCT_LONG:
            out.append(".")
        elif c in PUNCT_SHORT:
            if not out or out[-1] != ",":
                out.append(",")
        elif "\u3040" <= c <= "\u30ff":
            if c not in "ゃゅょャュョっッぁぃぅぇぉァィゥェォ":
                out.append("s")
        elif "\u4e00" <= c <= "\u9fff" or c.isalnum():
            out.append("ss")
    p = "".join(out).strip(",.")
    if text.rstrip("」").endswith(("？", "?")):
        p += "?"
    return p[:90] or "sss"


def scenario_voices(game_dir):
    """(voice name, line text) for every voice the scripts play, in order."""
    found = []
    scripts = os.path.join(game_dir, "scripts")
    for root, _, files in sorted(os.walk(scripts)):
        for name in sorted(files):
            if not name.endswith(".qor"):
                continue
            with open(os.path.join(root, name), encoding="utf-8-sig") as f:
                lines = [l.strip() for l in f]
            for i, line in enumerate(lines):
                m = re.match(r'#(?:VO(?:_[0-3])?)\("([A-Za-z0-9_]+)"\)', line, re.I) or \
                    re.match(r'#TEXT\("[^"]*",\s*"([A-Za-z0-9_]+)"\)', line, re.I)
                if not m:
                    continue
                text = ""
                for nxt in lines[i + 1:]:  # the next text line is what the voice says
                    if nxt and not nxt.startswith(("#", "//", "*", "}", "{")):
                        text = nxt
                        break
                found.append((m.group(1), text))
    return found


def seed_of(name):
    return zlib.crc32(name.encode("utf-8")) & 0x7FFFFFFF


def sounds(game_dir):
    out = []
    for rel, args in MUSIC:
        out.append((rel, args, "ogg"))
    for name in EFFECTS:
        out.append(("sounds/se/%s.ogg" % name, ["se", name], "ogg"))
    for name in AMBIENCE:
        out.append(("sounds/bgvs/%s.ogg" % name, ["se", name], "ogg"))
    for name in SYSTEM:
        out.append(("sounds/sys/%s.wav" % name, ["sys", name], "wav"))
    out.extend((rel, args, "ogg") for rel, args in TESTS)
    seen = set()
    for name, text in scenario_voices(game_dir):
        if name in seen:
            continue
        seen.add(name)
        prefix = name.split("_")[0]
        if prefix not in VOICES:
            raise SystemExit("catalog: voice %s has no known speaker prefix (%s)" % (name, ", ".join(VOICES)))
        folder, who = VOICES[prefix]
        out.append((folder + name + ".ogg", ["voice", who, str(seed_of(name)), pattern_of(text)], "ogg"))
    for sysname, pattern in SYSTEM_VOICES.items():
        for prefix, (_, who) in VOICES.items():
            out.append(("voices/sys/%s_%s.ogg" % (sysname, who), ["voice", who, str(seed_of(sysname + who)), pattern], "ogg"))
    # the opening movie's soundtrack (an intermediate: not part of the game)
    return out
