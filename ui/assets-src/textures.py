"""Coverings: tolex, tweed, grille cloth and walnut panelling. Every texture tiles seamlessly."""

from __future__ import annotations

import numpy as np

from paint import Canvas, coords, mix, periodic_noise, rgb


def _slope(height: np.ndarray, light=(-0.6, -0.8)) -> np.ndarray:
    # Periodic differences, so the shading tiles as the height field does.
    gx = (np.roll(height, -1, axis=1) - np.roll(height, 1, axis=1)) / 2
    gy = (np.roll(height, -1, axis=0) - np.roll(height, 1, axis=0)) / 2
    return -(gx * light[0] + gy * light[1])


def _full(w: int, h: int, rgb_field: np.ndarray) -> Canvas:
    c = Canvas(w, h)
    c.paint(np.clip(rgb_field, 0, 1), np.ones((h, w), np.float32))
    return c


def tolex(w: int, h: int, base: str, name: str, relief: float = 1.0) -> Canvas:
    """Pebbled vinyl covering."""
    pebble = periodic_noise(w, h, name + "/pebble", 2.4)
    cells = periodic_noise(w, h, name + "/cells", 7.0)
    height = pebble * 1.0 + cells * 0.6
    shade = np.clip(_slope(height) * 3.2 * relief, -1, 1)
    tone = periodic_noise(w, h, name + "/tone", 90.0) * 0.05
    colour = rgb(base)[None, None, :] * (1 + tone[..., None])
    lit = colour + (1 - colour) * np.clip(shade, 0, 1)[..., None] * 0.35 - colour * np.clip(-shade, 0, 1)[..., None] * 0.45
    return _full(w, h, lit)


def tweed(w: int, h: int, base: str, name: str) -> Canvas:
    """Lacquered tweed: a diagonal twill of two thread colours under an amber lacquer."""
    x, y = coords(w, h)
    period = 6.0
    a = np.sin((x + y) * 2 * np.pi / period)
    b = np.sin((x - y) * 2 * np.pi / (period * 2))
    wob = periodic_noise(w, h, name + "/wobble", 3.0) * 0.4
    twill = np.clip(a * 0.6 + b * 0.3 + wob, -1, 1)
    light_t, dark_t = mix(base, "#fff3d0", 0.35), mix(base, "#4a2a10", 0.55)
    t = (twill * 0.5 + 0.5)[..., None]
    colour = dark_t * (1 - t) + light_t * t
    lacquer = periodic_noise(w, h, name + "/lacquer", 60.0) * 0.06
    return _full(w, h, colour * (1 + lacquer[..., None]))


def grille_cloth(w: int, h: int, thread: str, gap: str, stripe: str | None, name: str, period: float = 6.0) -> Canvas:
    """Woven grille cloth: over-and-under threads, optionally with a repeating stripe."""
    x, y = coords(w, h)
    cell_x = np.floor(x / period)
    cell_y = np.floor(y / period)
    fx = (x % period) / period
    fy = (y % period) / period
    over = (cell_x + cell_y) % 2
    warp = np.sin(fx * np.pi) ** 0.6
    weft = np.sin(fy * np.pi) ** 0.6
    lum = np.where(over > 0, warp * (0.75 + 0.25 * np.sin(fy * np.pi)), weft * (0.75 + 0.25 * np.sin(fx * np.pi)))
    irregular = periodic_noise(w, h, name + "/slub", 4.0, (1.0, 3.0)) * 0.18
    lum = np.clip(lum + irregular, 0, 1)[..., None]
    colour = rgb(gap) * (1 - lum) + rgb(thread) * lum
    if stripe is not None:
        band = (np.sin((x + y) * 2 * np.pi / (period * 7)) * 0.5 + 0.5) ** 6
        colour = colour * (1 - 0.6 * band[..., None]) + rgb(stripe) * (0.6 * band[..., None]) * lum
    return _full(w, h, colour)


def walnut_panelling(w: int, h: int, name: str, planks: int = 8) -> Canvas:
    """Vertical walnut planks with flowing grain and dark seams."""
    x, y = coords(w, h)
    plank_w = w / planks
    index = np.floor(x / plank_w)
    local = (x % plank_w) / plank_w
    warp = periodic_noise(w, h, name + "/warp", 110.0, (1.0, 0.6)) * 12.0
    fine = periodic_noise(w, h, name + "/fine", 1.2, (0.7, 14.0))
    rings = np.sin((x + warp + index * 37.0) * 2 * np.pi / 9.0) * 0.5 + 0.5
    figure = periodic_noise(w, h, name + "/figure", 160.0) * 0.15
    tone = 0.75 + 0.2 * np.sin(index * 2.3) + figure
    dark, mid, light = rgb("#2e1a0e"), rgb("#5b3a22"), rgb("#8a6038")
    t = np.clip(rings * 0.55 + fine * 0.35 + 0.2, 0, 1)[..., None]
    colour = (dark * (1 - t) + mid * t) * tone[..., None]
    colour = colour + (light - colour) * (np.clip(fine, 0, 1) ** 2)[..., None] * 0.25
    seam = np.exp(-((np.minimum(local, 1 - local) * plank_w) ** 2) / 2.0)
    colour = colour * (1 - 0.75 * seam[..., None])
    bevel = np.exp(-((local * plank_w - 2.5) ** 2) / 3.0) * 0.15
    colour = colour + (1 - colour) * bevel[..., None]
    return _full(w, h, colour)


def texture(kind: str, w: int, h: int) -> Canvas:
    if kind == "black-tolex":
        return tolex(w, h, "#1d1d1e", kind)
    if kind == "blonde-tolex":
        return tolex(w, h, "#d9c59a", kind, relief=0.8)
    if kind == "blackface-grillcloth":
        return grille_cloth(w, h, "#b9bdc2", "#141516", None, kind, period=6.0)
    if kind == "brownface-grillcloth":
        return grille_cloth(w, h, "#9b6d3e", "#2e1b0e", "#d3b07a", kind, period=6.0)
    if kind == "walnut-wallpaper":
        return walnut_panelling(w, h, kind)
    raise ValueError(f"no texture {kind}")


def covering(set_name: str, w: int, h: int, base: str, name: str) -> Canvas:
    """The covering of a set's cabinets at a small size (amplifier heads)."""
    if set_name == "tweed":
        return tweed(w, h, base, name)
    if set_name == "walnut":
        return grille_cloth(w, h, base, "#6b5028", None, name, period=4.0)
    return tolex(w, h, base, name, relief=0.6)
