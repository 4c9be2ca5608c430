"""What the asset build's recipes share: content hashes for the up-to-date
keys, running a tool, and the job record."""
import hashlib
import subprocess

# Bump when the meaning of a recipe changes without its inputs changing.
RECIPE_VERSION = "1"


def sha(*parts):
    h = hashlib.sha256()
    for p in parts:
        if isinstance(p, str):
            p = p.encode("utf-8")
        h.update(len(p).to_bytes(8, "little"))
        h.update(p)
    return h.hexdigest()


def file_sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        raise RuntimeError("command failed: %s\n%s" % (" ".join(cmd), r.stderr.decode("utf-8", "replace")))
    return r


def tool_version(cmd):
    try:
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return r.stdout.decode("utf-8", "replace").splitlines()[0] if r.stdout else ""
    except OSError:
        return ""


def ogg_serial(name):
    return int(sha(name)[:7], 16)


class Job:
    """One output file: `key` decides whether it is up to date, `make`
    writes it (to a temporary name first, so a failed run leaves no
    half-written file behind)."""

    def __init__(self, out, key, make, phase=0, weight=1):
        self.out = out
        self.key = key
        self.make = make
        self.phase = phase
        self.weight = weight  # rough cost: the heaviest jobs start first
