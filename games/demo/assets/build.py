#!/usr/bin/env python3
"""Builds every generated file of the demo game: pictures (SVG drawn here,
rasterised with rsvg-convert), transition masks and bitmap fonts, music,
sound effects and voices (synthesised by sound/synth.cpp, encoded with
oggenc), the opening movie (composed and encoded with ffmpeg), and the
image sets and motion projects (packed by the engine's gisbuild and
gncbuild from the pictures drawn here, see packs.py).

Each output has a key: a hash of everything it is made from (the SVG text,
the synthesiser's source and arguments, the encoder settings, the input
files). An output whose key matches the one recorded in the work folder is
up to date and skipped, so a second run does nothing. All tools are run with
fixed settings (no timestamps, fixed Ogg serial numbers, bit-exact FFmpeg),
so the same sources give the same bytes.

  build.py [--out GAME_DIR] [--work DIR] [--tools DIR] [-j N] [--force] [--list]
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import catalog  # noqa: E402
import packs  # noqa: E402
import pngio  # noqa: E402
from art import masks  # noqa: E402
from pipeline import RECIPE_VERSION, Job, file_sha, ogg_serial, run, sha, tool_version  # noqa: E402

GAME = os.path.dirname(HERE)
ROOT = os.path.dirname(os.path.dirname(GAME))

class Builder:
    def __init__(self, out_dir, work_dir, jobs, force, quiet, tools=""):
        self.out_dir = out_dir
        self.tools = tools
        self.work = work_dir
        self.njobs = jobs
        self.force = force
        self.quiet = quiet
        self.manifest_path = os.path.join(work_dir, "manifest.json")
        self.manifest = {}
        if os.path.exists(self.manifest_path) and not force:
            with open(self.manifest_path, encoding="utf-8") as f:
                self.manifest = json.load(f)
        self.jobs = []
        self.rsvg = tool_version(["rsvg-convert", "--version"])
        self.oggenc = tool_version(["oggenc", "--version"])
        self.ffmpeg = tool_version(["ffmpeg", "-version"])

    # -- paths ---------------------------------------------------------
    def o(self, rel):
        return os.path.join(self.out_dir, rel)

    def w(self, rel):
        return os.path.join(self.work, rel)

    @staticmethod
    def ensure_dir(path):
        d = os.path.dirname(path)
        if d:
            os.makedirs(d, exist_ok=True)

    def add(self, job):
        self.jobs.append(job)

    # -- recipes -------------------------------------------------------
    def svg_job(self, rel, svg, width, height, phase=0):
        key = sha(RECIPE_VERSION, "svg", self.rsvg, svg, str(width), str(height))
        svg_path = self.w(os.path.join("svg", rel[:-4] + ".svg"))

        def make(tmp):
            self.ensure_dir(svg_path)
            with open(svg_path, "w", encoding="utf-8") as f:
                f.write(svg)
            run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", tmp, svg_path])

        self.add(Job(rel, key, make, phase))

    def mask_job(self, rel, name):
        src = open(os.path.join(HERE, "art", "masks.py"), encoding="utf-8").read()
        key = sha(RECIPE_VERSION, "mask", src, name)

        def make(tmp):
            pngio.write_gray(tmp, masks.W, masks.H, masks.MASKS[name]())

        self.add(Job(rel, key, make))

    def synth_binary(self):
        src = os.path.join(HERE, "sound", "synth.cpp")
        src_hash = file_sha(src)
        exe = self.w("synth")
        stamp = self.w("synth.key")
        key = sha(RECIPE_VERSION, src_hash, tool_version(["c++", "--version"]))
        if self.force or not os.path.exists(exe) or not os.path.exists(stamp) or open(stamp).read() != key:
            if not self.quiet:
                print("  c++      synth")
            os.makedirs(self.work, exist_ok=True)
            run(["c++", "-O2", "-std=c++17", "-o", exe + ".tmp", src])
            os.replace(exe + ".tmp", exe)
            with open(stamp, "w") as f:
                f.write(key)
        return exe, src_hash

    def sound_job(self, rel, synth_args, synth_hash, fmt):
        """fmt: "ogg" (Vorbis, quality 4) or "wav" (16-bit PCM as synthesised)."""
        key = sha(RECIPE_VERSION, "sound", synth_hash, json.dumps(synth_args), fmt, self.oggenc if fmt == "ogg" else "")
        exe = self.w("synth")

        def make(tmp):
            if fmt == "wav":
                run([exe] + synth_args + [tmp])
                return
            wav = tmp + ".wav"
            run([exe] + synth_args + [wav])
            # a fixed serial number keeps the stream identical from run to run
            run(["oggenc", "-Q", "-q", "4", "--serial", str(ogg_serial(rel)), "-o", tmp, wav])
            os.remove(wav)

        self.add(Job(rel, key, make, phase=1, weight=20 if synth_args[0] == "music" else 1))

    # -- running -------------------------------------------------------
    def up_to_date(self, job):
        if self.force or self.manifest.get(job.out) != job.key or not os.path.exists(self.o(job.out)):
            return False
        # an image set's pages: all there, or the set is made again
        extras = job.extras() if hasattr(job, "extras") else []
        return all(os.path.exists(self.o(e)) for e in extras) and (not hasattr(job, "extras") or extras)

    def build_one(self, job):
        dst = self.o(job.out)
        self.ensure_dir(dst)
        root, ext = os.path.splitext(dst)
        tmp = root + ".part" + ext
        start = time.time()
        job.make(tmp)
        os.replace(tmp, dst)
        job.seconds = time.time() - start
        return job

    def execute(self):
        seen = set()
        for j in self.jobs:
            if j.out in seen:
                raise RuntimeError("two recipes write " + j.out)
            seen.add(j.out)
        built = 0
        for phase in sorted({j.phase for j in self.jobs}):
            for j in self.jobs:  # keys that depend on earlier phases' outputs
                if j.phase == phase and callable(j.key):
                    j.key = j.key()
            todo = [j for j in self.jobs if j.phase == phase and not self.up_to_date(j)]
            todo.sort(key=lambda j: -j.weight)  # stable: otherwise in recipe order
            if not todo:
                continue
            with concurrent.futures.ThreadPoolExecutor(max_workers=self.njobs) as pool:
                futures = {pool.submit(self.build_one, j): j for j in todo}
                failed = None
                for fut in concurrent.futures.as_completed(futures):
                    j = futures[fut]
                    try:
                        fut.result()
                    except Exception as e:  # report every failure, then stop
                        print("error: %s: %s" % (j.out, e), file=sys.stderr)
                        failed = e
                        continue
                    self.manifest[j.out] = j.key
                    built += 1
                    if not self.quiet:
                        print("  %-8s %s" % (os.path.splitext(j.out)[1][1:], j.out))
            self.save_manifest()
            if failed:
                raise SystemExit(1)
        # outputs that no recipe makes any more (a renamed picture, say)
        for stale in sorted(set(self.manifest) - seen):
            path = self.o(stale)
            doomed = [path]
            if stale.endswith(".gis"):
                doomed += [self.o(p) for p in packs.pages(self.out_dir, stale)]
            for p in doomed:
                if os.path.exists(p):
                    os.remove(p)
            del self.manifest[stale]
        self.save_manifest()
        return built

    def save_manifest(self):
        os.makedirs(self.work, exist_ok=True)
        tmp = self.manifest_path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.manifest, f, indent=1, sort_keys=True, ensure_ascii=False)
        os.replace(tmp, self.manifest_path)


def collect(b):
    """Every recipe of the game, grouped by kind."""
    from art import backgrounds, characters, events, fonts, ui
    for mod in (backgrounds, characters, events, ui, fonts):
        for rel, (svg, w, h) in sorted(mod.pictures().items()):
            b.svg_job(rel, svg, w, h)
    for name in sorted(masks.MASKS):
        b.mask_job("cg/tr/%s.png" % name, name)

    exe, synth_hash = b.synth_binary()
    for rel, args, fmt in catalog.sounds(GAME):
        b.sound_job(rel, args, synth_hash, fmt)

    from movie import opening
    opening.add_jobs(b)

    packs.add_jobs(b)



def main():
    ap = argparse.ArgumentParser(description="Builds the demo game's pictures, sounds and movie.")
    ap.add_argument("--out", default=GAME, help="game folder that receives the files (default: the demo's)")
    ap.add_argument("--work", default=os.environ.get("DEMO_ASSETS_WORK", os.path.join(ROOT, "build", "demo-assets")),
                    help="folder for intermediate files and the record of what is up to date")
    ap.add_argument("--tools", default=os.environ.get("DEMO_TOOLS", os.path.join(ROOT, "build", "bin")),
                    help="folder with the engine's gisbuild and gncbuild (default: build/bin)")
    ap.add_argument("-j", "--jobs", type=int, default=int(os.environ.get("JOBS", "2")))
    ap.add_argument("--force", action="store_true", help="rebuild everything")
    ap.add_argument("--list", action="store_true", help="print every output and exit")
    ap.add_argument("-q", "--quiet", action="store_true")
    ap.add_argument("--times", action="store_true", help="print the time spent per output folder")
    args = ap.parse_args()

    for tool in ("rsvg-convert", "oggenc", "ffmpeg", "c++"):
        if shutil.which(tool) is None:
            sys.exit("build.py: %s is missing (scripts/deps.sh installs it)" % tool)

    start = time.time()
    b = Builder(os.path.abspath(args.out), os.path.abspath(args.work), max(1, args.jobs), args.force, args.quiet,
                os.path.abspath(args.tools))
    collect(b)
    if args.list:
        for j in sorted(b.jobs, key=lambda j: j.out):
            print(j.out)
            for e in j.extras() if hasattr(j, "extras") else []:
                print(e)
        return
    built = b.execute()
    if args.times:
        spent = {}
        for j in b.jobs:
            kind = j.out.split("/")[0] if "/" in j.out else j.out
            spent[kind] = spent.get(kind, 0) + getattr(j, "seconds", 0)
        for kind, sec in sorted(spent.items(), key=lambda kv: -kv[1]):
            print("  %-10s %6.1f s" % (kind, sec))
    if not args.quiet:
        print("demo assets: %d built, %d up to date (%.1f s)" % (built, len(b.jobs) - built, time.time() - start))


if __name__ == "__main__":
    main()
