"""Small painting kit for the front end's pictures: premultiplied RGBA canvases in numpy,
anti-aliased masks drawn by Pillow at four times the size, gradients, seamless noise, bevels,
screws and text. Every random number comes from a generator seeded by the picture's name."""

from __future__ import annotations

import zlib
from functools import lru_cache

import numpy as np
from PIL import Image, ImageDraw, ImageFont

SS = 4  # supersampling factor of drawn masks

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def rng(name: str) -> np.random.Generator:
    """A generator whose numbers depend only on the name."""
    return np.random.default_rng(zlib.crc32(name.encode("utf-8")))


def hexrgb(colour: str) -> np.ndarray:
    c = colour.lstrip("#")
    if len(c) == 3:
        c = "".join(ch * 2 for ch in c)
    return np.array([int(c[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], dtype=np.float32)


def mix(a, b, t: float) -> np.ndarray:
    a = hexrgb(a) if isinstance(a, str) else np.asarray(a, dtype=np.float32)
    b = hexrgb(b) if isinstance(b, str) else np.asarray(b, dtype=np.float32)
    return a * (1 - t) + b * t


def rgb(colour) -> np.ndarray:
    return hexrgb(colour) if isinstance(colour, str) else np.asarray(colour, dtype=np.float32)


class Canvas:
    """A premultiplied RGBA picture of floats in 0..1."""

    def __init__(self, w: int, h: int):
        self.w, self.h = w, h
        self.px = np.zeros((h, w, 4), dtype=np.float32)

    # Compositing -----------------------------------------------------------------------

    def paint(self, fill, mask: np.ndarray, opacity: float = 1.0) -> "Canvas":
        """Lays fill (a colour, an HxWx3 array or an HxWx4 straight-alpha array) over the picture
        through the mask."""
        m = np.clip(mask, 0, 1).astype(np.float32) * opacity
        if isinstance(fill, (str, tuple, list)) or (isinstance(fill, np.ndarray) and fill.ndim == 1):
            colour = rgb(fill)
            src = np.broadcast_to(colour, (self.h, self.w, 3))
            a = m
        else:
            f = np.asarray(fill, dtype=np.float32)
            src = f[..., :3]
            a = m * f[..., 3] if f.shape[-1] == 4 else m
        a3 = a[..., None]
        self.px[..., :3] = src * a3 + self.px[..., :3] * (1 - a3)
        self.px[..., 3] = a + self.px[..., 3] * (1 - a)
        return self

    def shade(self, amount: np.ndarray, mask: np.ndarray | None = None) -> "Canvas":
        """Brightens (amount > 0, towards white) or darkens (amount < 0) what is painted."""
        amt = amount if mask is None else amount * mask
        amt = amt[..., None]
        alpha = self.px[..., 3:4]
        up = np.clip(amt, 0, None)
        down = np.clip(-amt, 0, None)
        self.px[..., :3] = self.px[..., :3] + (alpha - self.px[..., :3]) * up
        self.px[..., :3] = self.px[..., :3] * (1 - down)
        return self

    def cut(self, mask: np.ndarray) -> "Canvas":
        """Keeps the picture only where the mask is."""
        self.px *= np.clip(mask, 0, 1)[..., None]
        return self

    def under(self, other: "Canvas") -> "Canvas":
        """Puts another picture beneath this one."""
        a = self.px[..., 3:4]
        self.px = self.px + other.px * (1 - a)
        return self

    def image(self) -> Image.Image:
        px = self.px.copy()
        a = px[..., 3:4]
        with np.errstate(invalid="ignore", divide="ignore"):
            straight = np.where(a > 1e-6, px[..., :3] / np.maximum(a, 1e-6), 0)
        out = np.concatenate([straight, a], axis=-1)
        return Image.fromarray(np.clip(out * 255 + 0.5, 0, 255).astype(np.uint8), "RGBA")

    @property
    def alpha(self) -> np.ndarray:
        return self.px[..., 3]


# Masks -------------------------------------------------------------------------------------


def _mask(w: int, h: int, draw_fn) -> np.ndarray:
    big = Image.new("L", (w * SS, h * SS), 0)
    draw_fn(ImageDraw.Draw(big), SS)
    small = big.resize((w, h), Image.BOX)
    return np.asarray(small, dtype=np.float32) / 255.0


def rrect(w: int, h: int, box, radius: float) -> np.ndarray:
    x0, y0, x1, y1 = box
    r = max(0.0, min(radius, (x1 - x0) / 2, (y1 - y0) / 2))
    return _mask(w, h, lambda d, s: d.rounded_rectangle([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1], r * s, fill=255))


def ellipse(w: int, h: int, box) -> np.ndarray:
    x0, y0, x1, y1 = box
    return _mask(w, h, lambda d, s: d.ellipse([x0 * s, y0 * s, x1 * s - 1, y1 * s - 1], fill=255))


def circle(w: int, h: int, cx: float, cy: float, r: float) -> np.ndarray:
    return ellipse(w, h, (cx - r, cy - r, cx + r, cy + r))


def polygon(w: int, h: int, points) -> np.ndarray:
    return _mask(w, h, lambda d, s: d.polygon([(x * s, y * s) for x, y in points], fill=255))


def line(w: int, h: int, p0, p1, width: float) -> np.ndarray:
    return _mask(w, h, lambda d, s: d.line([(p0[0] * s, p0[1] * s), (p1[0] * s, p1[1] * s)], fill=255, width=max(1, int(round(width * s)))))


def ring(w: int, h: int, cx, cy, r_out, r_in) -> np.ndarray:
    return np.clip(circle(w, h, cx, cy, r_out) - circle(w, h, cx, cy, r_in), 0, 1)


def hexagon(w: int, h: int, cx, cy, r, rotation=0.0) -> np.ndarray:
    pts = [(cx + r * np.cos(rotation + k * np.pi / 3), cy + r * np.sin(rotation + k * np.pi / 3)) for k in range(6)]
    return polygon(w, h, pts)


# Fields ------------------------------------------------------------------------------------


def coords(w: int, h: int):
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    return x + 0.5, y + 0.5


def vgradient(w: int, h: int, stops, y0: float = 0, y1: float | None = None) -> np.ndarray:
    """A top-to-bottom gradient through (position 0..1, colour) stops between y0 and y1."""
    y1 = h if y1 is None else y1
    _, y = coords(w, h)
    t = np.clip((y - y0) / max(1e-6, (y1 - y0)), 0, 1)
    return _ramp(t, stops)


def hgradient(w: int, h: int, stops, x0: float = 0, x1: float | None = None) -> np.ndarray:
    x1 = w if x1 is None else x1
    x, _ = coords(w, h)
    t = np.clip((x - x0) / max(1e-6, (x1 - x0)), 0, 1)
    return _ramp(t, stops)


def rgradient(w: int, h: int, cx, cy, r, stops) -> np.ndarray:
    x, y = coords(w, h)
    t = np.clip(np.hypot(x - cx, y - cy) / max(r, 1e-6), 0, 1)
    return _ramp(t, stops)


def agradient(w: int, h: int, angle_deg: float, stops) -> np.ndarray:
    """A linear gradient across the whole picture at the angle (0 = left to right)."""
    x, y = coords(w, h)
    a = np.deg2rad(angle_deg)
    d = (x - w / 2) * np.cos(a) + (y - h / 2) * np.sin(a)
    half = abs(w / 2 * np.cos(a)) + abs(h / 2 * np.sin(a))
    t = np.clip((d + half) / (2 * half), 0, 1)
    return _ramp(t, stops)


def _ramp(t: np.ndarray, stops) -> np.ndarray:
    pos = np.array([p for p, _ in stops], dtype=np.float32)
    cols = np.array([rgb(c) for _, c in stops], dtype=np.float32)
    out = np.empty(t.shape + (3,), dtype=np.float32)
    for i in range(3):
        out[..., i] = np.interp(t, pos, cols[:, i])
    return out


def blur(a: np.ndarray, sigma: float) -> np.ndarray:
    """A separable Gaussian blur (edges extended)."""
    if sigma <= 0:
        return a
    r = int(np.ceil(sigma * 3))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    out = a.astype(np.float32)
    pad = [(r, r), (0, 0)] + [(0, 0)] * (a.ndim - 2)
    p = np.pad(out, pad, mode="edge")
    out = sum(k[i] * p[i:i + a.shape[0]] for i in range(2 * r + 1))
    pad = [(0, 0), (r, r)] + [(0, 0)] * (a.ndim - 2)
    p = np.pad(out, pad, mode="edge")
    out = sum(k[i] * p[:, i:i + a.shape[1]] for i in range(2 * r + 1))
    return out.astype(np.float32)


def periodic_noise(w: int, h: int, seed_name: str, scale: float, aniso: tuple[float, float] = (1.0, 1.0)) -> np.ndarray:
    """Smooth noise that tiles seamlessly, roughly in -1..1; scale is the feature size in pixels."""
    g = rng(seed_name)
    white = g.standard_normal((h, w)).astype(np.float32)
    fy = np.fft.fftfreq(h)[:, None] * aniso[1]
    fx = np.fft.fftfreq(w)[None, :] * aniso[0]
    f2 = fx * fx + fy * fy
    filt = np.exp(-f2 * (np.pi * scale) ** 2 / 2)
    out = np.real(np.fft.ifft2(np.fft.fft2(white) * filt)).astype(np.float32)
    out -= out.mean()
    s = out.std()
    return out / (s * 2.5 if s > 0 else 1)


def grain(w: int, h: int, seed_name: str) -> np.ndarray:
    """Fine per-pixel grain in -1..1."""
    return rng(seed_name).uniform(-1, 1, (h, w)).astype(np.float32)


def brushed(w: int, h: int, seed_name: str, vertical: bool = False, length: float = 40.0) -> np.ndarray:
    """Streaks of brushed metal in -1..1 running along the width (or the height)."""
    g = rng(seed_name)
    n = g.standard_normal((h, w)).astype(np.float32)
    if vertical:
        n = blur(n, 0.4)
        n = _streak(n.T, length).T
    else:
        n = blur(n, 0.4)
        n = _streak(n, length)
    n -= n.mean()
    s = n.std()
    return n / (s * 2.5 if s > 0 else 1)


def _streak(a: np.ndarray, length: float) -> np.ndarray:
    # Box-filter along each row through a cumulative sum, with wrap-around.
    L = max(1, int(length))
    c = np.cumsum(np.concatenate([a, a[:, :L]], axis=1), axis=1)
    return ((c[:, L:L + a.shape[1]] - c[:, :a.shape[1]]) / L).astype(np.float32)


def emboss(mask: np.ndarray, depth: float, softness: float, light=(-0.6, -0.8)) -> np.ndarray:
    """Light on a raised shape: -1..1 from the slope of the blurred mask towards the light."""
    hgt = blur(mask, softness) * depth
    gy, gx = np.gradient(hgt)
    lx, ly = light
    lit = -(gx * lx + gy * ly)
    return np.clip(lit, -1, 1).astype(np.float32)


def drop_shadow(mask: np.ndarray, dx: float, dy: float, sigma: float) -> np.ndarray:
    m = blur(mask, sigma)
    return np.roll(np.roll(m, int(round(dy)), axis=0), int(round(dx)), axis=1)


# Text --------------------------------------------------------------------------------------


@lru_cache(maxsize=None)
def font(name: str, size: int) -> ImageFont.FreeTypeFont:
    return ImageFont.truetype(f"{FONT_DIR}/{name}", size)


def text_mask(w: int, h: int, text: str, font_name: str, size: float, cx: float, cy: float, spacing: float = 0.0) -> np.ndarray:
    """The text centred on (cx, cy), as a mask."""
    f = font(font_name, int(round(size * SS)))

    def draw(d: ImageDraw.ImageDraw, s: int):
        widths = [f.getlength(ch) for ch in text]
        total = sum(widths) + spacing * s * (len(text) - 1)
        x = cx * s - total / 2
        for ch, cw in zip(text, widths):
            d.text((x, cy * s), ch, font=f, fill=255, anchor="lm")
            x += cw + spacing * s

    return _mask(w, h, draw)


# Parts -------------------------------------------------------------------------------------


def screw(c: Canvas, cx: float, cy: float, r: float, metal: str, name: str, slot_angle: float | None = None) -> None:
    """A slotted screw head: a domed metal disc with a dark slot."""
    w, h = c.w, c.h
    head = circle(w, h, cx, cy, r)
    c.paint("#000000", drop_shadow(head, 0.4, 0.8, max(0.6, r * 0.25)), 0.45)
    dome = rgradient(w, h, cx - r * 0.35, cy - r * 0.4, r * 1.6, [(0, mix(metal, "#ffffff", 0.55)), (0.55, rgb(metal)), (1, mix(metal, "#000000", 0.55))])
    c.paint(dome, head)
    c.paint("#000000", ring(w, h, cx, cy, r, r - 0.8), 0.35)
    angle = slot_angle if slot_angle is not None else float(rng(name).uniform(0, np.pi))
    dx, dy = np.cos(angle) * r * 0.78, np.sin(angle) * r * 0.78
    c.paint("#000000", line(w, h, (cx - dx, cy - dy), (cx + dx, cy + dy), max(0.8, r * 0.28)) * head, 0.7)
    c.paint("#ffffff", line(w, h, (cx - dx + 0.5, cy - dy + 0.6), (cx + dx + 0.5, cy + dy + 0.6), max(0.5, r * 0.1)) * head, 0.25)


def save_png(img: Image.Image, path) -> None:
    img.save(path, format="PNG", optimize=True, compress_level=9)
