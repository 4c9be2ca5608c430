"""The characters' motions, as descriptions for gncbuild.

Every layer is drawn on the standing pictures' 440 x 720 canvas, so all of
them sit at (0, 0) and follow the base layer (the body) when it breathes.
Each character has three motions in the group named after the character:

  idle   breathing (the body rises 1.5 px and settles again over four
         seconds) and a blink now and then
  talk   the same with the mouth moving between closed, half and open
  shy    idle with a blush and the eyes a little lowered

Times are frames (60 a second)."""

LENGTH = 240  # one breath: four seconds


def _breath():
    return [
        {"time": 0, "value": [0, 0], "interp": "power", "p": 0.5},
        {"time": 110, "value": [0, -1.5], "interp": "power", "p": 0.5},
        {"time": 240, "value": [0, 0]},
    ]


def _blink(rest, blinks):
    """An eye track: `rest` between blinks, a blink (half, closed, half)
    starting at each frame of `blinks`."""
    keys = [{"time": 0, "file": rest}]
    for t in blinks:
        keys += [
            {"time": t, "file": "eyes_half.png"},
            {"time": t + 3, "file": "eyes_closed.png"},
            {"time": t + 7, "file": "eyes_half.png"},
            {"time": t + 10, "file": rest},
        ]
    return keys


def _layer(name, image, **extra):
    layer = {"name": name, "parent": "base", "image": image, "filter": "linear"}
    if name == "base":
        del layer["parent"]
        layer["position"] = _breath()
        layer["loop"] = "motion"
    else:
        layer["loop"] = "motion"
    layer.update(extra)
    return layer


def _motion(name, mouth, eyes, blush):
    layers = [
        _layer("mouth", mouth),
        _layer("brows", {"file": "brows.png"}),
        _layer("eyes", eyes),
    ]
    if blush:
        layers.append(_layer("blush", {"file": "blush.png"}, opacity=0.85))
    layers.append(_layer("base", {"file": "base.png"}))
    return {"name": name, "length": LENGTH, "layers": layers}


def _talk_mouth():
    # a syllable every 9 or so frames, with a short rest: looped on its own
    seq = ["mouth_half.png", "mouth_open.png", "mouth_half.png", "mouth_closed.png",
           "mouth_open.png", "mouth_half.png", "mouth_open.png", "mouth_half.png",
           "mouth_closed.png", "mouth_closed.png"]
    keys = [{"time": i * 5, "file": f} for i, f in enumerate(seq)]
    return keys


def description(char):
    """The gncbuild description of one character (`char` is the folder name:
    "shiori" or "kaho"); the blinks differ a little per character so that
    two characters on screen never blink together."""
    blinks = {"shiori": [70, 190], "kaho": [40, 150, 168]}[char]
    talk_mouth = _talk_mouth()
    motions = [
        _motion("idle", {"file": "mouth_closed.png"}, _blink("eyes_open.png", blinks), False),
        _motion("talk", talk_mouth, _blink("eyes_open.png", blinks), False),
        _motion("shy", {"file": "mouth_closed.png"}, _blink("eyes_half.png", blinks[:1]), True),
    ]
    # the talking mouth loops over its own 50 frames
    motions[1]["layers"][0].update({"loop": "layer", "loopLength": 50})
    return {
        "project": char,
        "imageSets": ["gnc_%s.gis" % char],
        "groups": [{"name": char, "motions": motions}],
    }
