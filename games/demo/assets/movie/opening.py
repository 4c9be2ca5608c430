"""The opening movie (movies/opening.mpg, 1024 x 768, 16 s): the seaside,
the library, the bookmark and the lighthouse, slowly panned and cross-faded,
with three lines of text, ending on the title. FFmpeg composes the frames
from the game's own pictures and encodes MPEG-1 video with MP2 sound (an
MPEG-1 system stream, which the engine's movie player accepts); the sound
is the title theme's opening bars from the synthesiser."""
import os
import subprocess

from art import svg
from pipeline import RECIPE_VERSION, Job, file_sha, run, sha

FPS = 24
LENGTH = 16
# (picture, seconds shown, crossfade into the next, pan: (x0, x1, y))
SHOTS = [
    ("cg/bg/seaside.png", 4.5, 1.0, (0, 180, 60)),
    ("cg/bg/library.png", 4.0, 1.0, (200, 40, 120)),
    ("cg/ev/ev04a.png", 3.5, 1.0, (120, 60, 30)),
    ("cg/bg/lighthouse.png", 3.0, 1.0, (20, 200, 40)),
    ("cg/ui/bg_title.png", 4.0, 0.0, None),
]
CAPTIONS = [
    ("夏の終わり、僕らの図書館は閉じようとしていた。", 0.8, 3.6),
    ("本のあいだに、古い糸の手紙が眠っていた。", 4.8, 7.6),
    ("その糸の先で、誰かが待っている。", 8.6, 11.2),
]


def caption_svg(text):
    body = ('<rect x="0" y="640" width="1024" height="80" fill="#000000" opacity="0.35"/>'
            '<text x="512" y="692" text-anchor="middle" font-family="IPAGothic" font-size="30" fill="#ffffff" '
            'stroke="#1c2544" stroke-width="4" paint-order="stroke" letter-spacing="2">%s</text>' % text)
    return svg.doc(1024, 768, body)


def filter_graph(n_shots, n_captions):
    parts = []
    for i, (_, dur, _, pan) in enumerate(SHOTS):
        # each picture is scaled and converted once, then its one frame is
        # repeated (scaling every frame would cost most of the build)
        frames = int((dur + 1.0) * FPS)
        hold = "format=yuv420p,loop=loop=%d:size=1:start=0,setpts=N/(%d*TB)" % (frames - 1, FPS)
        if pan:
            x0, x1, y = pan
            span = dur + 1.0
            parts.append("[%d:v]scale=1230:922,%s,crop=1024:768:x='%d+(%d)*t/%g':y=%d,setsar=1[v%d]"
                         % (i, hold, x0, x1 - x0, span, y, i))
        else:
            parts.append("[%d:v]scale=1024:768,%s,setsar=1[v%d]" % (i, hold, i))
    prev = "v0"
    t = 0.0
    for i in range(1, n_shots):
        _, dur, fade, _ = SHOTS[i - 1]
        t += dur
        out = "x%d" % i
        parts.append("[%s][v%d]xfade=transition=fade:duration=%g:offset=%g[%s]" % (prev, i, fade, t - fade, out))
        t -= fade
        prev = out
    for k, (_, start, end) in enumerate(CAPTIONS):
        # a caption exists only for its own few seconds
        idx = n_shots + k
        frames = int((end - start) * FPS)
        parts.append("[%d:v]format=yuva420p,loop=loop=%d:size=1:start=0,setpts=N/(%d*TB)+%g/TB,"
                     "fade=in:st=%g:d=0.6:alpha=1,fade=out:st=%g:d=0.6:alpha=1[c%d]"
                     % (idx, frames - 1, FPS, start, start, end - 0.6, k))
        out = "o%d" % k
        parts.append("[%s][c%d]overlay=eof_action=pass[%s]" % (prev, k, out))
        prev = out
    parts.append("[%s]fade=in:st=0:d=1,fade=out:st=%g:d=1.2,trim=duration=%d,format=yuv420p[vout]" % (prev, LENGTH - 1.2, LENGTH))
    return ";".join(parts)


def add_jobs(b):
    rel = "movies/opening.mpg"
    work = b.w("movie")
    captions = [caption_svg(text) for text, _, _ in CAPTIONS]
    graph = filter_graph(len(SHOTS), len(CAPTIONS))

    def key():
        # known only once the pictures are built (phase 1 runs after them)
        inputs = [file_sha(b.o(p)) for p, _, _, _ in SHOTS]
        synth_hash = file_sha(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sound", "synth.cpp"))
        return sha(RECIPE_VERSION, "movie", b.ffmpeg, b.rsvg, graph, synth_hash, *inputs, *captions)

    def make(tmp):
        os.makedirs(work, exist_ok=True)
        cap_png = []
        for i, doc in enumerate(captions):
            p = os.path.join(work, "caption%d.svg" % i)
            with open(p, "w", encoding="utf-8") as f:
                f.write(doc)
            png = p[:-4] + ".png"
            run(["rsvg-convert", "-w", "1024", "-h", "768", "-o", png, p])
            cap_png.append(png)
        wav = os.path.join(work, "opening.wav")
        run([b.w("synth"), "music", "opening", wav])
        cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "1", "-filter_threads", "1"]
        for p, _, _, _ in SHOTS:
            cmd += ["-i", b.o(p)]
        for png in cap_png:
            cmd += ["-i", png]
        cmd += ["-i", wav, "-filter_complex", graph, "-map", "[vout]", "-map", "%d:a" % (len(SHOTS) + len(cap_png)),
                "-r", str(FPS), "-c:v", "mpeg1video", "-b:v", "2200k", "-maxrate", "3000k", "-bufsize", "1835k", "-g", "12", "-bf", "0",
                "-c:a", "mp2", "-b:a", "128k", "-ar", "44100", "-t", str(LENGTH),
                "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1",
                "-f", "mpeg", tmp]
        run(cmd)

    # with the sounds, after the pictures it is made from; the longest job
    b.add(Job(rel, key, make, phase=1, weight=50))
