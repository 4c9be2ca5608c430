"""Transition masks (cg/tr/): 8-bit grayscale, 1024 x 768. During a masked
background change a pixel of the old scene vanishes early where the mask is
dark and late where it is bright, so every mask below is a map of "when"."""
import math

W, H = 1024, 768


def _ramp(n):
    return bytes(round(i * 255 / (n - 1)) for i in range(n))


def wipe_lr():
    row = _ramp(W)
    return [row] * H


def wipe_rl():
    row = _ramp(W)[::-1]
    return [row] * H


def wipe_tb():
    col = _ramp(H)
    return [bytes([v]) * W for v in col]


def wipe_bt():
    return wipe_tb()[::-1]


def _radial(inverse):
    cx, cy = (W - 1) / 2, (H - 1) / 2
    rmax = math.hypot(cx, cy)
    rows = []
    for y in range(H):
        dy2 = (y - cy) ** 2
        r = bytearray(W)
        for x in range(W):
            v = math.sqrt((x - cx) ** 2 + dy2) / rmax
            r[x] = round(255 * (1 - v if inverse else v))
        rows.append(bytes(r))
    return rows


def circle_out():
    """The new scene opens from the centre."""
    return _radial(False)


def circle_in():
    """The new scene closes in from the edges."""
    return _radial(True)


def blinds_h(band=48):
    rows = []
    for y in range(H):
        v = round((y % band) * 255 / (band - 1))
        rows.append(bytes([v]) * W)
    return rows


def blinds_v(band=64):
    row = bytes(round((x % band) * 255 / (band - 1)) for x in range(W))
    return [row] * H


def diagonal():
    n = W + H - 2
    full = bytes(round(i * 255 / n) for i in range(n + 1))
    return [full[y:y + W] for y in range(H)]


def curtain():
    """Opens from the vertical centre line outwards."""
    half = (W - 1) / 2
    row = bytes(round(abs(x - half) / half * 255) for x in range(W))
    return [row] * H


def dissolve(cell=8, seed=20240817):
    """Soft noise: a coarse grid of random values, bilinearly smoothed."""
    gw, gh = W // cell + 2, H // cell + 2
    state = seed
    grid = []
    for _ in range(gw * gh):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        grid.append((state >> 8) % 256)
    rows = []
    for y in range(H):
        gy, fy = divmod(y, cell)
        ty = fy / cell
        r = bytearray(W)
        base0 = gy * gw
        base1 = base0 + gw
        for x in range(W):
            gx, fx = divmod(x, cell)
            tx = fx / cell
            a = grid[base0 + gx] + (grid[base0 + gx + 1] - grid[base0 + gx]) * tx
            b = grid[base1 + gx] + (grid[base1 + gx + 1] - grid[base1 + gx]) * tx
            r[x] = int(a + (b - a) * ty)
        rows.append(bytes(r))
    return rows


MASKS = {
    "wipe_lr": wipe_lr,
    "wipe_rl": wipe_rl,
    "wipe_tb": wipe_tb,
    "wipe_bt": wipe_bt,
    "circle_out": circle_out,
    "circle_in": circle_in,
    "blinds_h": blinds_h,
    "blinds_v": blinds_v,
    "diagonal": diagonal,
    "curtain": curtain,
    "dissolve": dissolve,
}
