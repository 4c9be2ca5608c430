"""Image sets and motion projects, made with the engine's own tools from the
pictures the other recipes draw into parts/<set>/:

  parts/ui_*/, parts/th_*/  -> uigis/<set>.gis (+ its pages <set>_0.png ...)
  parts/gnc_<char>/         -> gnc/gis/gnc_<char>.gis (+ pages)
  motion/characters.py      -> gnc/<char>.gnc

gisbuild and gncbuild come from the engine's build (--tools, or the
DEMO_TOOLS variable; build.sh builds them when they are missing). Their keys
cover the tool binaries and every piece, so a changed picture repacks only
its own set, and the tools' output is the same for the same pictures."""
import glob
import json
import os
import shutil

from motion import characters
from pipeline import RECIPE_VERSION, Job, file_sha, run, sha

# sets shown by widgets (the UI folder) and by the characters' motions
UI_SETS = ["ui_title", "ui_avgmain", "ui_common", "ui_extra", "ui_config", "ui_saveload",
           "ui_facepanel", "ui_iconpool", "ui_bgmname", "ui_debug", "th_cgmode", "th_rpmode"]
MOTION_CHARS = ["shiori", "kaho"]
# side files that cut a picture into patterns (see docs/gisbuild.md)
CUTS = {"parts/ui_avgmain/icon_wait_anime.cut": "# the click-wait mark's four frames\ngrid 4 1\n"}

PHASE = 2  # after the pictures (phase 0) and the sounds (phase 1)


def pages(out_dir, rel_gis):
    """The page files that belong to an image set in the game folder."""
    base = os.path.join(out_dir, rel_gis[:-4])
    return sorted(os.path.relpath(p, out_dir) for p in glob.glob(base + "_[0-9]*.png"))


def _tool(b, name):
    path = os.path.join(b.tools, name)
    if not os.path.isfile(path):
        raise SystemExit("build.py: %s not found in %s (build the engine's tools first: "
                         "TARGETS=\"gisbuild gncbuild\" ./scripts/build.sh, or pass --tools)" % (name, b.tools))
    return path


def _gis_job(b, parts_rel, out_rel, anchor=None):
    gisbuild = _tool(b, "gisbuild")
    pieces_prefix = parts_rel + "/"

    def key():
        # the pieces are outputs of earlier phases: their recipe keys say
        # what they hold without reading the files
        pieces = sorted((k, v) for k, v in b.manifest.items() if k.startswith(pieces_prefix))
        cuts = sorted((k, v) for k, v in CUTS.items() if k.startswith(pieces_prefix))
        return sha(RECIPE_VERSION, "gis", file_sha(gisbuild), anchor or "", json.dumps(pieces), json.dumps(cuts))

    def make(tmp):
        name = os.path.splitext(os.path.basename(out_rel))[0]
        work = b.w(os.path.join("gis", name))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        for rel, text in CUTS.items():
            if rel.startswith(pieces_prefix):
                with open(b.o(rel), "w", encoding="utf-8") as f:
                    f.write(text)
        cmd = [gisbuild, "--quiet"]
        if anchor:
            cmd += ["--anchor", anchor]
        run(cmd + [b.o(parts_rel), os.path.join(work, name + ".gis")])
        # the pages first, the set last (by the caller's rename)
        out_dir = os.path.dirname(b.o(out_rel))
        for old in pages(b.out_dir, out_rel):
            os.remove(b.o(old))
        for page in sorted(glob.glob(os.path.join(work, name + "_[0-9]*.png"))):
            dst = os.path.join(out_dir, os.path.basename(page))
            shutil.copyfile(page, dst + ".part")
            os.replace(dst + ".part", dst)
        shutil.copyfile(os.path.join(work, name + ".gis"), tmp)

    job = Job(out_rel, key, make, phase=PHASE)
    job.extras = lambda: pages(b.out_dir, out_rel)
    b.add(job)


def _gnc_job(b, char):
    gncbuild = _tool(b, "gncbuild")
    desc = json.dumps(characters.description(char), indent=1, ensure_ascii=False, sort_keys=True)
    out_rel = "gnc/%s.gnc" % char
    set_rel = "gnc/gis/gnc_%s.gis" % char

    def key():
        return sha(RECIPE_VERSION, "gnc", file_sha(gncbuild), desc, b.manifest.get(set_rel, ""))

    def make(tmp):
        src = b.w(os.path.join("gnc", char + ".json"))
        os.makedirs(os.path.dirname(src), exist_ok=True)
        with open(src, "w", encoding="utf-8") as f:
            f.write(desc)
        # every image key is checked against the set just packed
        run([gncbuild, "--images", os.path.dirname(b.o(set_rel)), "-o", tmp, src])

    b.add(Job(out_rel, key, make, phase=PHASE + 1))


def add_jobs(b):
    for s in UI_SETS:
        _gis_job(b, "parts/" + s, "uigis/%s.gis" % s)
    for c in MOTION_CHARS:
        _gis_job(b, "parts/gnc_" + c, "gnc/gis/gnc_%s.gis" % c)
        _gnc_job(b, c)
