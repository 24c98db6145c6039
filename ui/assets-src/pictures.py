"""The product logos of the themes, the application icons, the chrome corner caps, the brownface
amplifier panel and the small arrows of skinned selects."""

from __future__ import annotations

import numpy as np
from PIL import Image

from paint import (
    Canvas, agradient, blur, circle, coords, drop_shadow, emboss, line, mix, polygon,
    rgradient, rrect, screw, text_mask, vgradient,
)
from textures import grille_cloth, tolex, tweed

LOGO = 96

# Each theme's mark: background, initial colour, word colour and the finish of the tile.
LOGO_STYLES = {
    "default": {"bg": ("#24282b", "#141617"), "initial": "#72c7cd", "word": "#e5e5e2"},
    "fernhollow": {"bg": ("#2c4a33", "#142619"), "initial": "#e7dcae", "word": "#b8d8a8", "leaf": "#8fc27a"},
    "blackface-65": {"cover": "black", "initial": "chrome", "word": "#d8dbe0"},
    "brownface-tweed": {"cover": "brown", "initial": "#edc782", "word": "#f4e8d2"},
    "high-contrast": {"bg": ("#000000", "#000000"), "initial": "#ffffff", "word": "#ffe94d", "border": "#ffe94d"},
    "midnight": {"bg": ("#1b2550", "#070b1c"), "initial": "#9db4ff", "word": "#d6defa", "stars": True},
    "studio-light": {"bg": ("#ffffff", "#e6eaec"), "initial": "#1f6d73", "word": "#27343a", "border": "#c7d0d4"},
    "sunburst-studio": {"burst": True, "initial": "#1c120a", "word": "#fff2d6"},
    "synthwave": {"bg": ("#2b1a4c", "#0f0a22"), "initial": "#ff4fd8", "word": "#6ee7f2", "glow": "#ff4fd8", "grid": True},
    "tweed-57": {"cover": "tweed", "initial": "#2b2118", "word": "#2b2118", "plate": "#efe3c4"},
}


def _tile(c: Canvas, style: dict, name: str) -> np.ndarray:
    w = h = LOGO
    tile = rrect(w, h, (2, 2, w - 2, h - 2), 16)
    c.paint("#000000", drop_shadow(tile, 0, 1, 1.5), 0.5)
    if "cover" in style:
        kind = style["cover"]
        if kind == "tweed":
            cov = tweed(w, h, "#c9a46b", name + "/tweed")
        elif kind == "brown":
            cov = tolex(w, h, "#4a3322", name + "/tolex", relief=0.6)
        else:
            cov = tolex(w, h, "#1d1d1e", name + "/tolex", relief=0.7)
        c.paint(cov.px[..., :3], tile)
    elif style.get("burst"):
        x, y = coords(w, h)
        ang = np.arctan2(y - h * 0.62, x - w / 2)
        rays = (np.sin(ang * 14) * 0.5 + 0.5) * 0.12
        c.paint(np.clip(rgradient(w, h, w / 2, h * 0.6, w * 0.75, [(0, "#ffd35a"), (0.45, "#e0892a"), (0.8, "#8a2d12"), (1, "#3a0f08")]) + rays[..., None], 0, 1), tile)
    else:
        top, bottom = style["bg"]
        c.paint(vgradient(w, h, [(0, top), (1, bottom)]), tile)
    if style.get("grid"):
        x, y = coords(w, h)
        horizon = h * 0.55
        below = y > horizon
        lines = (np.abs(((x - w / 2) / np.maximum(y - horizon + 6, 1)) * 6 % 1 - 0.5) > 0.45) | (np.abs(np.log(np.maximum(y - horizon, 1)) * 3 % 1 - 0.5) > 0.44)
        c.paint("#ff4fd8", (below & lines).astype(np.float32) * tile, 0.35)
    if style.get("stars"):
        from paint import rng
        g = rng(name + "/stars")
        for _ in range(14):
            sx, sy = g.uniform(8, w - 8), g.uniform(8, h * 0.5)
            c.paint("#ffffff", circle(w, h, sx, sy, g.uniform(0.5, 1.1)) * tile, 0.8)
    c.shade(emboss(tile, 2.0, 1.2) * 0.5, tile)
    if "border" in style:
        c.paint(style["border"], np.clip(tile - rrect(w, h, (4, 4, w - 4, h - 4), 14), 0, 1), 1.0)
    return tile


def draw_logo(theme: str) -> Canvas:
    """A theme's product mark: a large initial over the product name, in the theme's style."""
    style = LOGO_STYLES[theme]
    name = f"logo-{theme}"
    w = h = LOGO
    c = Canvas(w, h)
    tile = _tile(c, style, name)
    if "plate" in style:
        plate = rrect(w, h, (16, 10, w - 16, h - 12), 8)
        c.paint("#000000", drop_shadow(plate, 0, 1.5, 1.5), 0.4)
        c.paint(vgradient(w, h, [(0, mix(style["plate"], "#ffffff", 0.3)), (1, mix(style["plate"], "#000000", 0.1))]), plate)
    initial = text_mask(w, h, "T", "DejaVuSerif-Bold.ttf", 58, w / 2, h * 0.42)
    word = text_mask(w, h, "TUNVALE", "DejaVuSans-Bold.ttf", 11, w / 2, h * 0.80, spacing=1.6)
    if "glow" in style:
        c.paint(style["glow"], blur(initial, 3.0), 0.9)
    c.paint("#000000", drop_shadow(initial, 0, 1.5, 1.2) * tile, 0.45)
    if style["initial"] == "chrome":
        c.paint(vgradient(w, h, [(0, "#ffffff"), (0.45, "#c9ccd0"), (0.55, "#6d7075"), (1, "#e3e5e8")], 14, 70), initial)
    else:
        c.paint(style["initial"], initial)
    c.paint(style["word"], word)
    if "leaf" in style:
        leaf = polygon(w, h, [(70, 22), (80, 14), (84, 24), (74, 30)])
        c.paint(style["leaf"], leaf, 0.9)
    return c


# Application icons ---------------------------------------------------------------------------


def draw_icon(size: int) -> Image.Image:
    """The application icon: six tablature strings crossed by the initial on a dark tile."""
    w = h = size
    c = Canvas(w, h)
    s = size / 256
    tile = rrect(w, h, (8 * s, 8 * s, w - 8 * s, h - 8 * s), 52 * s)
    c.paint("#000000", drop_shadow(tile, 0, 4 * s, 5 * s), 0.55)
    c.paint(vgradient(w, h, [(0, "#2a3236"), (1, "#121517")]), tile)
    c.shade(emboss(tile, 3.0, 3 * s) * 0.5, tile)
    strings = 6 if size >= 48 else 4
    for i in range(strings):
        y = h * (0.26 + 0.5 * i / (strings - 1))
        c.paint("#8a9397", line(w, h, (30 * s, y), (w - 30 * s, y), max(1.0, 3.2 * s)) * tile, 0.8)
    initial = text_mask(w, h, "T", "DejaVuSerif-Bold.ttf", 190 * s, w / 2, h * 0.47)
    c.paint("#000000", drop_shadow(initial, 0, 3 * s, 3 * s), 0.6)
    c.paint(vgradient(w, h, [(0, "#9fe3e8"), (1, "#4fa9b0")]), initial)
    return c.image()


# Pictures carried by the style sheet ------------------------------------------------------------


def draw_corner_caps() -> Canvas:
    """A 108 x 108 frame sliced at 36: a chrome corner cap with a slotted screw in each corner,
    the edges and the middle left clear."""
    w = h = 108
    c = Canvas(w, h)
    for cx, cy in ((0, 0), (w, 0), (0, h), (w, h)):
        x0, y0 = (0 if cx == 0 else w - 34), (0 if cy == 0 else h - 34)
        cap = rrect(w, h, (x0, y0, x0 + 34, y0 + 34), 9)
        c.paint("#000000", drop_shadow(cap, 0, 2, 2), 0.55)
        c.paint(agradient(w, h, 45, [(0, "#f4f5f6"), (0.45, "#b7bbc0"), (0.55, "#7b7f84"), (1, "#d9dcdf")]), cap)
        c.shade(emboss(cap, 3, 1.4) * 0.9, cap)
        screw(c, x0 + 17, y0 + 17, 7.0, "#c9ccd0", f"corner{cx}{cy}")
    return c


def draw_amp_panel() -> Canvas:
    """The brownface control panel over amplifier tiles: brown panel, cream knobs, a jewel."""
    w, h = 252, 44
    c = Canvas(w, h)
    panel = rrect(w, h, (2, 2, w - 2, h - 2), 4)
    c.paint("#000000", drop_shadow(panel, 0, 1.5, 1.5), 0.5)
    c.paint(vgradient(w, h, [(0, "#7a5434"), (1, "#4e331f")]), panel)
    c.shade(emboss(panel, 2, 1.0) * 0.6, panel)
    c.paint("#e8d3a6", line(w, h, (10, 8), (w - 10, 8), 1.0) * panel, 0.6)
    for i in range(6):
        kx = 26 + (w - 70) * i / 5
        k = circle(w, h, kx, 26, 9)
        c.paint("#000000", drop_shadow(k, 0, 1.5, 1.5), 0.5)
        c.paint(rgradient(w, h, kx - 3, 23, 11, [(0, "#fff6e0"), (1, "#b89c6c")]), k)
        c.paint("#3a2414", line(w, h, (kx, 26), (kx, 18), 1.6) * k, 0.9)
    jewel = circle(w, h, w - 22, 26, 6)
    c.paint(rgradient(w, h, w - 24, 24, 7, [(0, "#ffe0c8"), (0.5, "#d9381f"), (1, "#3a0a05")]), jewel)
    return c


def draw_select_arrow(colour: str) -> Canvas:
    """A small down-arrow, drawn at twice its 7 x 4 size."""
    w, h = 14, 8
    c = Canvas(w, h)
    c.paint(colour, polygon(w, h, [(0.5, 0.5), (13.5, 0.5), (7, 7.5)]))
    return c


def cloth_swatch(set_name: str, w: int, h: int) -> Canvas:
    if set_name == "walnut":
        from hardware import draw_cloth
        return draw_cloth(w, h, "#d6bf8c", "#8a6a3a", "walnut-cloth", pattern="cane")
    return grille_cloth(w, h, "#8a5d33", "#2e1b0e", "#d3b07a", "tweed-cloth", period=5.0)
