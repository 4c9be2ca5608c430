"""The measuring half of bench/engine/idle.sh (see there)."""
import os
import statistics
import subprocess
import sys
import time

engine, work, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
# optional: an input script that brings the game to the screen to measure,
# and the seconds it takes to get there
script = sys.argv[4] if len(sys.argv) > 4 else None
tick = os.sysconf("SC_CLK_TCK")
settle = float(sys.argv[5]) if len(sys.argv) > 5 else 2.0
frames_log = os.path.join(work, "frames.txt")
frames = int((seconds + settle + 1.0) * 60)
cmd = [engine, "--game", os.path.join(work, "game"), "--headless", "--save-dir", os.path.join(work, "save"),
       "--frame-log", frames_log, "--frames", str(frames)]
if script:
    cmd += ["--input", script]
env = dict(os.environ)
env.setdefault("SDL_VIDEODRIVER", "offscreen")
env.setdefault("SDL_AUDIODRIVER", "dummy")


def cpu_of(pid):
    """utime + stime of the whole process (all threads), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def threads_of(pid):
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        out[f"{name}[{tid}]"] = (int(fields[11]) + int(fields[12])) / tick
    return out


launched = time.monotonic_ns() // 1000
proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
time.sleep(settle)
if proc.poll() is not None:
    sys.exit("idle.sh: the engine ended early:\n" + proc.stderr.read().decode(errors="replace"))
c0, t0, th0 = cpu_of(proc.pid), time.monotonic(), threads_of(proc.pid)
time.sleep(seconds)
c1, t1, th1 = cpu_of(proc.pid), time.monotonic(), threads_of(proc.pid)
proc.wait(timeout=60)

idle = (c1 - c0) / (t1 - t0)
ticks, presents, startup = [], [], []
with open(frames_log) as f:
    for line in f:
        parts = line.split()
        if parts[0] == "startup":
            startup.append((int(parts[1]), int(parts[2]), parts[3], " ".join(parts[4:])))
        elif parts[0] == "tick":
            ticks.append((int(parts[1]), int(parts[2]), int(parts[3])))
        elif parts[0] == "present":
            presents.append(int(parts[1]))
period = 1000000 // 60
# intervals of the settled part only (the first frames load the game)
settled = [d for (now, d, steps) in ticks if now - launched > settle * 1e6][1:]
dev = [abs(d - period) for d in settled]
dev.sort()


def pct(values, p):
    return values[min(len(values) - 1, int(len(values) * p))] if values else float("nan")


print(f"engine: {' '.join(cmd[1:])}")
print(f"idle CPU over {t1 - t0:.1f} s: {idle:.4f} CPU-s/s (target <= 0.03)")
for name in sorted(th1, key=lambda n: -(th1[n] - th0.get(n, 0.0))):
    used = (th1[name] - th0.get(name, 0.0)) / (t1 - t0)
    if used > 0.0005:
        print(f"  {name}: {used:.4f} CPU-s/s")
if settled:
    print(f"frame intervals ({len(settled)} settled frames, period {period} us): "
          f"mean {statistics.mean(settled):.0f} us, stdev {statistics.pstdev(settled):.0f} us, "
          f"|dev| median {pct(dev, 0.5)} us, p99 {pct(dev, 0.99)} us, max {dev[-1]} us (target: within 1000 us)")
    late = sum(1 for (now, d, steps) in ticks if steps > 1)
    print(f"frames that ran more than one step: {late}")
if presents:
    print(f"start-up to the first presented frame: {(presents[0] - launched) / 1000:.1f} ms")
if startup:
    print("start-up profile (ms after launch: begin, end, length; thread; step):")
    for begin, end, thread, name in sorted(startup, key=lambda s: (s[0], -s[1])):
        print(f"  {(begin - launched) / 1000:8.1f} {(end - launched) / 1000:8.1f} {(end - begin) / 1000:7.1f}  "
              f"{thread:6}  {name}")
print(f"frames ticked {len(ticks)}, presented {len(presents)}, exit status {proc.returncode}")
