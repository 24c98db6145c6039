"""The hardware bitmaps of the skin sets: keys, buttons, displays, plates, pedals, amplifier
heads, racks, switches, lamps, knobs and meters, each drawn in its set's materials."""

from __future__ import annotations

import numpy as np

from paint import (
    Canvas, agradient, blur, brushed, circle, coords, drop_shadow, ellipse, emboss, grain,
    hexagon, hgradient, line, mix, periodic_noise, polygon, rgb, rgradient, ring, rrect, screw,
    text_mask, vgradient,
)
from sets import PALETTES
from textures import covering, grille_cloth


def light(c) -> bool:
    r, g, b = rgb(c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.45


def metal_fill(w, h, base, name, vertical=False, strength=0.10, length=60.0):
    """Brushed metal of the base colour with a soft top-to-bottom sheen."""
    streaks = brushed(w, h, name, vertical=vertical, length=length)
    sheen = vgradient(w, h, [(0, mix(base, "#ffffff", 0.25)), (0.5, rgb(base)), (1, mix(base, "#000000", 0.18))])
    r, g, b = rgb(base)
    luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b
    # Dark metal shows its brushing faintly; the same streaks on a light face read stronger.
    return np.clip(sheen + streaks[..., None] * strength * (0.35 + 0.65 * luminance), 0, 1)


def body_shadow(c: Canvas, mask, dy=2.0, sigma=2.5, opacity=0.55):
    c.paint("#000000", drop_shadow(mask, 0, dy, sigma), opacity)


# Keys and buttons ---------------------------------------------------------------------------


def draw_key(w, h, face, rim, name, state="up", glow=None, radius_frac=0.18):
    """A square hardware key. up: raised with a skirt; down: pressed in; lit: glowing face."""
    c = Canvas(w, h)
    m = 3.0
    r = min(w, h) * radius_frac
    outer = rrect(w, h, (m, m, w - m, h - m - (1 if state == "up" else 0)), r)
    if glow is not None:
        c.paint(glow, blur(outer, 3.5), 0.85)
    body_shadow(c, outer, dy=3 if state == "up" else 1, sigma=2.6 if state == "up" else 1.4, opacity=0.6)
    # The bezel around the key.
    bezel = metal_fill(w, h, rim, name + "/bezel", length=24, strength=0.08)
    c.paint(bezel, outer)
    c.shade(emboss(outer, 3.0, 1.6) * 0.9, outer)
    c.paint("#000000", outer - rrect(w, h, (m + 1, m + 1, w - m - 1, h - m - 1), r - 1), 0.35)
    # The key cap: a skirt and a top face.
    inner = 9.0 if state == "up" else 10.0
    skirt = rrect(w, h, (inner, inner, w - inner, h - inner), r * 0.72)
    c.paint("#000000", skirt, 0.55)
    if state == "up":
        top = rrect(w, h, (inner + 1.5, inner + 0.5, w - inner - 1.5, h - inner - 5.0), r * 0.6)
        side = vgradient(w, h, [(0, mix(face, "#000000", 0.15)), (1, mix(face, "#000000", 0.48))])
        c.paint(side, rrect(w, h, (inner + 0.5, inner + 0.5, w - inner - 0.5, h - inner - 0.5), r * 0.66))
    else:
        top = rrect(w, h, (inner + 1.5, inner + 1.5, w - inner - 1.5, h - inner - 1.5), r * 0.6)
    if state == "lit":
        fill = rgradient(w, h, w / 2, h * 0.45, max(w, h) * 0.62, [(0, mix(face, "#ffffff", 0.55)), (0.6, rgb(face)), (1, mix(face, "#000000", 0.25))])
    elif state == "down":
        fill = vgradient(w, h, [(0, mix(face, "#000000", 0.22)), (1, mix(face, "#000000", 0.05))])
    else:
        fill = vgradient(w, h, [(0, mix(face, "#ffffff", 0.35)), (0.5, rgb(face)), (1, mix(face, "#000000", 0.12))])
    c.paint(fill, top)
    if state == "down":
        c.paint("#000000", np.clip(top - np.roll(top, 3, axis=0), 0, 1) * top, 0.35)
    else:
        c.paint("#ffffff", np.clip(top - np.roll(top, 2, axis=0), 0, 1), 0.55 if state == "up" else 0.35)
    return c


def draw_button(w, h, face, rim, name, lit=None):
    """A small push button: a long rounded cap in a metal ring, its lit form with a glowing rim."""
    c = Canvas(w, h)
    m = 3.0
    r = (h - 2 * m) * 0.32
    outer = rrect(w, h, (m, m, w - m, h - m), r)
    body_shadow(c, outer, 2, 2.2, 0.55)
    c.paint(metal_fill(w, h, rim, name + "/ring", length=30), outer)
    c.shade(emboss(outer, 3.0, 1.5) * 0.8, outer)
    inner = rrect(w, h, (10, 10, w - 10, h - 10), r * 0.7)
    c.paint("#000000", blur(inner, 1.2), 0.7)
    cap = rrect(w, h, (11.5, 11, w - 11.5, h - 12.5), r * 0.6)
    c.paint(vgradient(w, h, [(0, mix(face, "#ffffff", 0.22)), (0.45, rgb(face)), (1, mix(face, "#000000", 0.3))]), cap)
    c.paint("#ffffff", np.clip(cap - np.roll(cap, 2, axis=0), 0, 1), 0.35)
    if lit is not None:
        glow_ring = np.clip(cap - rrect(w, h, (15, 14.5, w - 15, h - 16), r * 0.5), 0, 1)
        c.paint(lit, blur(glow_ring, 1.5), 0.95)
        c.paint(lit, blur(cap, 6) * cap, 0.25)
    return c


def draw_round_button(w, h, face, rim, name, lit=False, glow=None):
    """A round record button in a metal bezel."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    R = min(w, h) / 2 - 4
    outer = circle(w, h, cx, cy, R)
    if lit and glow is not None:
        c.paint(glow, blur(outer, 4), 0.9)
    body_shadow(c, outer, 2.5, 2.5, 0.6)
    c.paint(metal_fill(w, h, rim, name + "/bezel", length=20), outer)
    c.shade(emboss(outer, 3.5, 2.0), outer)
    well = circle(w, h, cx, cy, R * 0.74)
    c.paint("#000000", well, 0.7)
    cap = circle(w, h, cx, cy - 1, R * 0.68)
    if lit:
        fill = rgradient(w, h, cx - R * 0.15, cy - R * 0.2, R * 0.9, [(0, mix(face, "#ffffff", 0.7)), (0.45, rgb(face)), (1, mix(face, "#000000", 0.3))])
    else:
        fill = rgradient(w, h, cx - R * 0.2, cy - R * 0.3, R, [(0, mix(face, "#ffffff", 0.25)), (0.6, rgb(face)), (1, mix(face, "#000000", 0.5))])
    c.paint(fill, cap)
    c.paint("#ffffff", ellipse(w, h, (cx - R * 0.4, cy - R * 0.55, cx + R * 0.2, cy - R * 0.2)) * cap, 0.35 if not lit else 0.5)
    return c


# Displays, windows, slots -------------------------------------------------------------------


def draw_display(w, h, glass, rim, name, radius=10.0, border=8.0, lit_tint=None):
    """A dark display window in a metal bezel, with a faint reflection."""
    c = Canvas(w, h)
    m = 2.0
    outer = rrect(w, h, (m, m, w - m, h - m), radius)
    body_shadow(c, outer, 1.5, 1.8, 0.5)
    c.paint(metal_fill(w, h, rim, name + "/rim", length=40), outer)
    c.shade(emboss(outer, 3.0, 1.4) * 0.8, outer)
    inner = rrect(w, h, (border, border, w - border, h - border), radius * 0.55)
    c.paint(vgradient(w, h, [(0, mix(glass, "#000000", 0.35)), (1, rgb(glass))]), inner)
    c.shade(-blur(np.clip(inner - np.roll(inner, 4, axis=0), 0, 1), 2) * 0.8, inner)
    if lit_tint is not None:
        c.paint(lit_tint, blur(inner, min(w, h) * 0.3) * inner, 0.08)
    refl = polygon(w, h, [(border, border), (w * 0.55, border), (w * 0.35, h - border), (border, h - border)])
    c.paint("#ffffff", refl * inner, 0.035)
    c.paint("#000000", np.clip(inner - rrect(w, h, (border + 1, border + 1, w - border - 1, h - border - 1), radius * 0.5), 0, 1), 0.5)
    return c


def draw_light_window(w, h, face, rim, name):
    """A small pale display window (sherbet's fields)."""
    c = Canvas(w, h)
    outer = rrect(w, h, (2, 2, w - 2, h - 2), 10)
    body_shadow(c, outer, 1.5, 1.6, 0.35)
    c.paint(metal_fill(w, h, rim, name + "/rim", length=30), outer)
    c.shade(emboss(outer, 3, 1.4) * 0.6, outer)
    inner = rrect(w, h, (9, 9, w - 9, h - 9), 6)
    c.paint(vgradient(w, h, [(0, mix(face, "#000000", 0.08)), (1, rgb(face))]), inner)
    c.shade(-blur(np.clip(inner - np.roll(inner, 3, axis=0), 0, 1), 1.5) * 0.5, inner)
    return c


# Plates, panels, cards, metal ---------------------------------------------------------------


def draw_plate(w, h, face, name, screw_metal, radius=9.0, screw_at=13.0, vertical=False, lines=False, accent=None):
    """A brushed metal plate with a slotted screw in each corner."""
    c = Canvas(w, h)
    m = 2.0
    outer = rrect(w, h, (m, m, w - m, h - m), radius)
    body_shadow(c, outer, 2, 2.4, 0.55)
    c.paint(metal_fill(w, h, face, name + "/face", vertical=vertical, strength=0.1), outer)
    c.shade(emboss(outer, 3.0, 1.6) * 0.7, outer)
    edge = np.clip(outer - rrect(w, h, (m + 1.5, m + 1.5, w - m - 1.5, h - m - 1.5), radius - 1), 0, 1)
    c.paint("#000000", edge, 0.35)
    if lines:
        for y in (screw_at * 2 - 4, h - screw_at * 2 + 4):
            c.paint(accent or "#000000", line(w, h, (screw_at * 2, y), (w - screw_at * 2, y), 1.2), 0.55)
    for x, y in ((screw_at, screw_at), (w - screw_at, screw_at), (screw_at, h - screw_at), (w - screw_at, h - screw_at)):
        screw(c, x, y, 5.0, screw_metal, f"{name}/screw{x},{y}")
    return c


def draw_card(w, h, paper, name):
    """An aged paper card: fibres, a little foxing and darker edges."""
    c = Canvas(w, h)
    m = 3.0
    shape = rrect(w, h, (m, m, w - m, h - m), 5)
    body_shadow(c, shape, 2, 2.5, 0.4)
    fibres = periodic_noise(w, h, name + "/fibres", 1.2, (1.0, 6.0)) * 0.05 + periodic_noise(w, h, name + "/blot", 14) * 0.05
    base = rgb(paper) + fibres[..., None]
    x, y = coords(w, h)
    edge = np.minimum(np.minimum(x - m, w - m - x), np.minimum(y - m, h - m - y))
    vign = np.clip(1 - edge / 10.0, 0, 1) ** 2 * 0.14
    base = base * (1 - vign[..., None]) + mix(paper, "#7a5a2a", 1.0) * vign[..., None] * 0
    c.paint(np.clip(base, 0, 1), shape)
    c.shade(-vign, shape)
    c.paint("#8a6a3a", np.clip(shape - rrect(w, h, (m + 1, m + 1, w - m - 1, h - m - 1), 4), 0, 1), 0.35)
    return c


def draw_metal(w, h, face, name, vertical=False):
    """A square of brushed metal."""
    c = Canvas(w, h)
    c.paint(metal_fill(w, h, face, name + "/face", vertical=vertical, strength=0.14, length=70), np.ones((h, w), np.float32))
    c.shade(emboss(rrect(w, h, (0, 0, w, h), 0), 2.0, 1.2) * 0.4)
    return c


def draw_panel(w, h, face, line_colour, name, screw_metal, stripes=False):
    """A wide control panel with trim lines and a screw in each corner."""
    c = draw_plate(w, h, face, name, screw_metal, radius=8.0, screw_at=12.0, lines=True, accent=line_colour)
    if stripes:
        band = rrect(w, h, (26, h - 22, w - 26, h - 15), 1)
        c.paint(hgradient(w, h, [(0, "#ff4fd8"), (0.5, "#8a5cff"), (1, "#5ff3ff")]), band, 0.7)
    return c


def draw_strip(w, h, face, name, screw_metal, window):
    """A tall channel-strip plate with a recessed dark window and corner screws."""
    c = draw_plate(w, h, face, name, screw_metal, radius=8.0, screw_at=12.0, vertical=True)
    win = rrect(w, h, (22, 28, w - 22, h - 28), 6)
    c.paint(window, win, 0.92)
    c.shade(-blur(np.clip(win - np.roll(win, 4, axis=0), 0, 1), 2) * 0.8, win)
    c.paint("#ffffff", np.clip(np.roll(win, 1, axis=0) - win, 0, 1), 0.25)
    return c


# Pedals, amplifier heads, racks -------------------------------------------------------------


def draw_pedal(w, h, face, name, family, screw_metal):
    """A stomp-box face: a painted enclosure with bevelled edges, corner screws and a family mark
    along its top edge."""
    c = Canvas(w, h)
    m = 3.0
    shape = rrect(w, h, (m, m, w - m, h - m), 12)
    body_shadow(c, shape, 3, 3, 0.6)
    base = vgradient(w, h, [(0, mix(face, "#ffffff", 0.15)), (0.5, rgb(face)), (1, mix(face, "#000000", 0.18))])
    flake = grain(w, h, name + "/flake") * (0.05 if family in ("mod", "drive") else 0.02)
    c.paint(np.clip(base + flake[..., None], 0, 1), shape)
    c.shade(emboss(shape, 4.0, 2.5), shape)
    lip = np.clip(shape - rrect(w, h, (m + 5, m + 5, w - m - 5, h - m - 5), 8), 0, 1)
    c.shade(emboss(1 - lip, 2.0, 1.0) * 0.5, lip)
    ink = "#000000" if light(face) else "#ffffff"
    if family == "drive":
        c.paint(ink, rrect(w, h, (24, 9, w - 24, 13), 2), 0.22)
    elif family == "delay":
        for i in range(3):
            c.paint(ink, rrect(w, h, (24 + i * 10, 9, 30 + i * 10, 14), 2), 0.25)
    elif family == "mod":
        xs = np.linspace(24, w - 24, 24)
        for a, b in zip(xs[:-1], xs[1:]):
            c.paint(ink, line(w, h, (a, 11 + 2.5 * np.sin(a / 6)), (b, 11 + 2.5 * np.sin(b / 6)), 1.4), 0.3)
    else:
        for i, r in enumerate((4, 7, 10)):
            c.paint(ink, ring(w, h, w / 2, h - 6, r, r - 1.2) * (coords(w, h)[1] < h - 6), 0.25)
    for x, y in ((11, 11), (w - 11, 11), (11, h - 11), (w - 11, h - 11)):
        screw(c, x, y, 4.0, screw_metal, f"{name}/s{x}{y}")
    return c


def draw_amp(w, h, p, name, set_name):
    """An amplifier head: a covered cabinet, a grille strip and a control panel with knobs in its
    upper part, and the cabinet face below."""
    c = Canvas(w, h)
    m = 2.0
    body = rrect(w, h, (m, m, w - m, h - m), 10)
    body_shadow(c, body, 3, 3, 0.6)
    c.paint(covering(set_name, w, h, p["amp_face"], name + "/cover").px[..., :3], body)
    c.shade(emboss(body, 4, 2.5), body)
    top = 84
    grille_box = (14, 12, w - 14, top - 36)
    g = rrect(w, h, grille_box, 4)
    cloth = grille_cloth(w, h, p["amp_grille"], mix(p["amp_grille"], "#000000", 0.7), p["cloth_b"] if set_name == "tweed" else None, name + "/grille", period=4.0)
    c.paint(cloth.px[..., :3], g)
    c.paint("#000000", np.clip(g - rrect(w, h, (15, 13, w - 15, top - 37), 3), 0, 1), 0.5)
    panel = rrect(w, h, (12, top - 32, w - 12, top - 6), 3)
    c.paint(metal_fill(w, h, p["amp_panel"], name + "/panel", length=50), panel)
    c.shade(emboss(panel, 2, 1) * 0.6, panel)
    knob_ink = p["trim"]
    n = 6 if w > 300 else 4
    for i in range(n):
        kx = 30 + (w - 60) * i / (n - 1)
        k = circle(w, h, kx, top - 19, 7.5)
        c.paint("#000000", drop_shadow(k, 0, 1.5, 1.5), 0.5)
        c.paint(rgradient(w, h, kx - 2, top - 22, 9, [(0, mix(knob_ink, "#ffffff", 0.5)), (1, mix(knob_ink, "#000000", 0.4))]), k)
        c.paint("#000000", line(w, h, (kx, top - 19), (kx, top - 25), 1.4) * k, 0.7)
    jewel = circle(w, h, w - 24, top - 19, 4)
    c.paint(rgradient(w, h, w - 25, top - 20, 5, [(0, "#ffd0c0"), (0.5, p["jewel"]), (1, "#400000")]), jewel)
    c.paint("#000000", line(w, h, (14, h - 14), (w - 14, h - 14), 1.0), 0.35)
    return c


def draw_rack(w, h, face, name, screw_metal):
    """A brushed steel rack panel between two mounting ears with slotted holes."""
    c = Canvas(w, h)
    ear = 30.0
    panel = rrect(w, h, (ear - 2, 3, w - ear + 2, h - 3), 3)
    ears = rrect(w, h, (3, 3, w - 3, h - 3), 4)
    body_shadow(c, ears, 2, 2.2, 0.5)
    c.paint(metal_fill(w, h, mix(face, "#000000", 0.2), name + "/ears", length=30), ears)
    c.shade(emboss(ears, 3, 1.3) * 0.6, ears)
    c.paint(metal_fill(w, h, face, name + "/face", length=80, strength=0.12), panel)
    c.shade(emboss(panel, 3, 1.2) * 0.7, panel)
    for x in (ear / 2 + 1, w - ear / 2 - 1):
        for y in (h * 0.26, h * 0.74):
            hole = rrect(w, h, (x - 7, y - 3.5, x + 7, y + 3.5), 3.5)
            c.paint("#000000", hole, 0.85)
            c.paint("#ffffff", np.clip(np.roll(hole, 1, axis=0) - hole, 0, 1), 0.3)
    for x in (ear + 10, w - ear - 10):
        for y in (11, h - 11):
            screw(c, x, y, 3.6, screw_metal, f"{name}/s{x}{y}")
    return c


# Switches, lamps, LEDs, knobs ---------------------------------------------------------------


def hex_nut(c: Canvas, cx, cy, r, metal, name):
    w, h = c.w, c.h
    nut = hexagon(w, h, cx, cy, r, rotation=np.pi / 6)
    c.paint("#000000", drop_shadow(nut, 0, 2, 2), 0.55)
    c.paint(agradient(w, h, 60, [(0, mix(metal, "#ffffff", 0.5)), (0.5, rgb(metal)), (1, mix(metal, "#000000", 0.5))]), nut)
    c.shade(emboss(nut, 3, 1) * 0.8, nut)
    washer = circle(w, h, cx, cy, r * 0.62)
    c.paint(rgradient(w, h, cx - r * 0.2, cy - r * 0.2, r, [(0, mix(metal, "#ffffff", 0.6)), (1, mix(metal, "#000000", 0.35))]), washer)
    c.paint("#000000", ring(w, h, cx, cy, r * 0.62, r * 0.56), 0.35)


def draw_footswitch(w, h, metal, name):
    """A round chrome footswitch on a hex nut, seen from above."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2 + (h - w) / 4
    r = min(w, h) / 2 - 2
    hex_nut(c, cx, cy, r, metal, name)
    cap = circle(w, h, cx, cy, r * 0.46)
    c.paint("#000000", drop_shadow(cap, 0, 1.5, 1.5), 0.5)
    c.paint(rgradient(w, h, cx - r * 0.15, cy - r * 0.2, r * 0.6, [(0, "#ffffff"), (0.4, mix(metal, "#ffffff", 0.3)), (1, mix(metal, "#000000", 0.45))]), cap)
    c.paint("#000000", ring(w, h, cx, cy, r * 0.46, r * 0.42), 0.3)
    return c


def draw_toggle(w, h, metal, name, up: bool):
    """A chrome bat-handle toggle on a hex nut; the bat points up or down."""
    c = Canvas(w, h)
    r = w * 0.36
    cy = h - r - 4 if up else r + 4
    cx = w / 2
    hex_nut(c, cx, cy, r, metal, name)
    length = h - 2 * r - 6
    tip_y = cy - r * 0.3 - length if up else cy + r * 0.3 + length
    tip_r = w * 0.13
    base_r = w * 0.08
    pts = [(cx - base_r, cy), (cx + base_r, cy), (cx + tip_r, tip_y), (cx - tip_r, tip_y)]
    bat = np.maximum(polygon(w, h, pts), circle(w, h, cx, tip_y, tip_r))
    c.paint("#000000", drop_shadow(bat, 2, 3, 2), 0.45)
    c.paint(hgradient(w, h, [(0, mix(metal, "#000000", 0.5)), (0.35, mix(metal, "#ffffff", 0.7)), (0.6, rgb(metal)), (1, mix(metal, "#000000", 0.55))], cx - tip_r, cx + tip_r), bat)
    c.paint("#ffffff", circle(w, h, cx - tip_r * 0.3, tip_y - (tip_r * 0.3 if up else -tip_r * 0.3), tip_r * 0.35) * bat, 0.5)
    return c


def draw_lamp(w, h, jewel, metal, name, lit: bool):
    """A pilot lamp: a knurled chrome bezel holding a faceted jewel, dark or glowing."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    R = min(w, h) / 2 - (10 if lit else 3)
    if lit:
        c.paint(jewel, blur(circle(w, h, cx, cy, R * 0.9), R * 0.35), 0.9)
    bezel = circle(w, h, cx, cy, R)
    c.paint("#000000", drop_shadow(bezel, 0, 2, 2.5), 0.5)
    x, y = coords(w, h)
    ang = np.arctan2(y - cy, x - cx)
    knurl = (np.sin(ang * 48) * 0.5 + 0.5) * 0.25
    c.paint(np.clip(rgradient(w, h, cx - R * 0.3, cy - R * 0.4, R * 1.5, [(0, mix(metal, "#ffffff", 0.6)), (1, mix(metal, "#000000", 0.5))]) - knurl[..., None] * ring(w, h, cx, cy, R, R * 0.82)[..., None], 0, 1), bezel)
    jew = circle(w, h, cx, cy, R * 0.66)
    core = jewel if lit else mix(jewel, "#000000", 0.72)
    hi = mix(jewel, "#ffffff", 0.85) if lit else mix(jewel, "#ffffff", 0.2)
    c.paint(rgradient(w, h, cx - R * 0.15, cy - R * 0.2, R * 0.75, [(0, hi), (0.5, rgb(core)), (1, mix(core, "#000000", 0.5))]), jew)
    for k in range(8):
        a = k * np.pi / 4
        c.paint("#ffffff", line(w, h, (cx, cy), (cx + np.cos(a) * R * 0.66, cy + np.sin(a) * R * 0.66), 1.0) * jew, 0.12)
    c.paint("#ffffff", ellipse(w, h, (cx - R * 0.4, cy - R * 0.48, cx - R * 0.05, cy - R * 0.22)), 0.55)
    return c


def draw_led(w, h, colour, name, lit: bool):
    """A small domed LED in a dark bezel, dark or glowing."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    R = min(w, h) / 2 - (6 if lit else 3)
    if lit:
        c.paint(colour, blur(circle(w, h, cx, cy, R), R * 0.5), 1.0)
    c.paint("#111111", circle(w, h, cx, cy, R), 1.0)
    dome = circle(w, h, cx, cy, R * 0.72)
    core = colour if lit else mix(colour, "#000000", 0.75)
    c.paint(rgradient(w, h, cx - R * 0.2, cy - R * 0.25, R, [(0, mix(core, "#ffffff", 0.7 if lit else 0.25)), (0.6, rgb(core)), (1, mix(core, "#000000", 0.4))]), dome)
    c.paint("#ffffff", ellipse(w, h, (cx - R * 0.45, cy - R * 0.5, cx, cy - R * 0.15)), 0.5)
    return c


def draw_knob(w, h, p, name):
    """A skirted control knob: a numbered skirt, a knurled cap, the index mark at the top."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    R = min(w, h) / 2 - 5
    skirt = circle(w, h, cx, cy, R)
    c.paint("#000000", drop_shadow(skirt, 0, 3, 3), 0.6)
    sk = p["knob_skirt"]
    c.paint(rgradient(w, h, cx - R * 0.3, cy - R * 0.35, R * 1.5, [(0, mix(sk, "#ffffff", 0.35)), (1, mix(sk, "#000000", 0.35))]), skirt)
    c.shade(emboss(skirt, 3, 2) * 0.6, skirt)
    mark = p["knob_mark"]
    for i in range(11):
        a = np.deg2rad(-225 + 27 * i) if False else np.deg2rad(135 + 27 * i)
        r0, r1 = R * 0.8, R * 0.93
        c.paint(mark, line(w, h, (cx + np.cos(a) * r0, cy + np.sin(a) * r0), (cx + np.cos(a) * r1, cy + np.sin(a) * r1), max(1.2, R * 0.03)), 0.9)
    cap_r = R * 0.66
    cap = circle(w, h, cx, cy, cap_r)
    c.paint("#000000", drop_shadow(cap, 0, 2, 2.5), 0.55)
    x, y = coords(w, h)
    ang = np.arctan2(y - cy, x - cx)
    knurl = np.sin(ang * 36) * 0.5 + 0.5
    kb = p["knob"]
    cap_fill = rgradient(w, h, cx - cap_r * 0.3, cy - cap_r * 0.35, cap_r * 1.5, [(0, mix(kb, "#ffffff", 0.35)), (1, mix(kb, "#000000", 0.35))])
    edge = ring(w, h, cx, cy, cap_r, cap_r * 0.86)
    c.paint(np.clip(cap_fill * (1 - 0.25 * knurl[..., None] * edge[..., None]), 0, 1), cap)
    top = circle(w, h, cx, cy, cap_r * 0.8)
    c.paint(rgradient(w, h, cx - cap_r * 0.25, cy - cap_r * 0.3, cap_r, [(0, mix(kb, "#ffffff", 0.45)), (1, mix(kb, "#000000", 0.15))]), top)
    c.paint(mark, line(w, h, (cx, cy - cap_r * 0.2), (cx, cy - R * 0.97), max(2.0, R * 0.06)), 1.0)
    return c


def draw_groove(w, h, p, name):
    """A slider groove: a dark channel in a metal rim."""
    c = Canvas(w, h)
    m = 3.0
    outer = rrect(w, h, (m, m, w - m, h - m), (h - 2 * m) / 2)
    body_shadow(c, outer, 1.5, 1.5, 0.4)
    c.paint(metal_fill(w, h, p["trim"], name + "/rim", length=40), outer)
    c.shade(emboss(outer, 3, 1.2) * 0.6, outer)
    ch = rrect(w, h, (16, h / 2 - h * 0.18, w - 16, h / 2 + h * 0.18), h * 0.18)
    c.paint("#050505", ch, 0.95)
    c.shade(-blur(np.clip(ch - np.roll(ch, 2, axis=0), 0, 1), 1) * 0.5, ch)
    c.paint("#ffffff", np.clip(np.roll(ch, 1, axis=0) - ch, 0, 1), 0.3)
    return c


def draw_groove_knob(w, h, p, name):
    """A slider thumb: a round cap with a grip line."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    R = min(w, h) / 2 - 4
    cap = circle(w, h, cx, cy, R)
    c.paint("#000000", drop_shadow(cap, 0, 2, 2.5), 0.6)
    base = p["knob"]
    c.paint(rgradient(w, h, cx - R * 0.3, cy - R * 0.35, R * 1.5, [(0, mix(base, "#ffffff", 0.55)), (1, mix(base, "#000000", 0.4))]), cap)
    c.paint("#000000", ring(w, h, cx, cy, R, R - 1.2), 0.35)
    c.paint(p["knob_mark"], line(w, h, (cx, cy - R * 0.6), (cx, cy + R * 0.6), max(2, R * 0.12)), 0.9)
    return c


def draw_vu_face(w, h, p, name):
    """A round VU meter: a cream scale arc with ticks and a red zone in a black bezel."""
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    R = min(w, h) / 2 - 3
    bezel = circle(w, h, cx, cy, R)
    c.paint("#000000", drop_shadow(bezel, 0, 2, 2), 0.5)
    c.paint(rgradient(w, h, cx - R * 0.3, cy - R * 0.4, R * 1.6, [(0, "#3a3a3a"), (1, "#050505")]), bezel)
    face_r = R * 0.84
    face = circle(w, h, cx, cy, face_r)
    c.paint(rgradient(w, h, cx, cy - face_r * 0.3, face_r * 1.3, [(0, mix(p["vu_face"], "#ffffff", 0.25)), (1, mix(p["vu_face"], "#7a5a20", 0.25))]), face)
    pivot_y = cy + face_r * 0.55
    arc_r = face_r * 0.95
    ink = "#1a1410"
    for i in range(21):
        t = i / 20
        a = np.deg2rad(-90 - 48 + 96 * t)
        r0 = arc_r * (0.80 if i % 5 == 0 else 0.85)
        col = "#c41e12" if t > 0.72 else ink
        p0 = (cx + np.cos(a) * r0, pivot_y + np.sin(a) * r0)
        p1 = (cx + np.cos(a) * arc_r * 0.92, pivot_y + np.sin(a) * arc_r * 0.92)
        c.paint(col, line(w, h, p0, p1, 1.6 if i % 5 == 0 else 1.0) * face, 0.9)
    arc = ring(w, h, cx, pivot_y, arc_r * 0.93, arc_r * 0.915) * (coords(w, h)[1] < pivot_y - arc_r * 0.62)
    c.paint(ink, arc * face, 0.8)
    c.paint(ink, text_mask(w, h, "VU", "DejaVuSerif-Bold.ttf", face_r * 0.2, cx, cy + face_r * 0.08) * face, 0.85)
    c.paint("#ffffff", ellipse(w, h, (cx - face_r * 0.8, cy - face_r * 0.95, cx + face_r * 0.5, cy - face_r * 0.2)) * face, 0.12)
    return c


def draw_vu_needle(w, h, colour, name):
    """A meter needle, pivoting near its foot."""
    c = Canvas(w, h)
    cx = w / 2
    pivot_y = h * 0.93
    pts = [(cx - 1.3, 4), (cx + 1.3, 4), (cx + w * 0.14, pivot_y), (cx - w * 0.14, pivot_y)]
    needle = polygon(w, h, pts)
    c.paint("#000000", drop_shadow(needle, 1, 1, 1), 0.3)
    c.paint(colour, needle)
    hub = circle(w, h, cx, pivot_y, w * 0.42)
    c.paint(rgradient(w, h, cx - 2, pivot_y - 2, w * 0.5, [(0, "#8a8a8a"), (1, "#111111")]), hub)
    return c


def draw_cloth(w, h, a, b, name, pattern="tweed"):
    """A swatch of grille cloth: woven threads with a stripe."""
    c = Canvas(w, h)
    x, y = coords(w, h)
    if pattern == "cane":
        # Woven cane: an open hexagonal weave of light strands.
        s = 6.0
        strands = np.maximum.reduce([
            np.abs(np.sin((x * np.cos(t) + y * np.sin(t)) * np.pi / s)) ** 8 for t in (0, np.pi / 3, 2 * np.pi / 3)
        ])
        base = rgb(b) * (1 - strands[..., None]) + rgb(a) * strands[..., None]
    else:
        warp = (np.sin(x * np.pi / 2.5) * 0.5 + 0.5)
        weft = (np.sin(y * np.pi / 2.5) * 0.5 + 0.5)
        over = ((np.floor(x / 2.5) + np.floor(y / 2.5)) % 2)
        thread = np.where(over > 0, warp, weft)
        stripe = (np.sin((x + y) * np.pi / 9) * 0.5 + 0.5) ** 3
        base = rgb(a) * (0.7 + 0.35 * thread[..., None]) * (1 - 0.35 * stripe[..., None]) + rgb(b) * 0.35 * stripe[..., None]
    n = periodic_noise(w, h, name + "/n", 2.0) * 0.05
    c.paint(np.clip(base + n[..., None], 0, 1), np.ones((h, w), np.float32))
    return c


# The catalogue ------------------------------------------------------------------------------


def draw(kind: str, set_name: str, w: int, h: int):
    """Draws one hardware bitmap of a set at its size."""
    p = PALETTES[set_name]
    name = f"{set_name}-{kind}"
    trim = p["trim"]
    if kind == "key-up":
        return draw_key(w, h, p["key"], trim, name, "up")
    if kind == "key-down":
        return draw_key(w, h, p["key"], trim, name, "down")
    if kind == "key-lit":
        return draw_key(w, h, p["key_lit"], trim, name, "lit", glow=p["key_lit"])
    if kind == "play-up":
        return draw_key(w, h, p["play"], trim, name, "up")
    if kind == "play-lit":
        return draw_key(w, h, p["play_lit"], trim, name, "lit", glow=p["play_lit"])
    if kind == "record-off":
        return draw_round_button(w, h, p["record"], trim, name)
    if kind == "record-lit":
        return draw_round_button(w, h, p["record_lit"], trim, name, lit=True, glow=p["record_lit"])
    if kind == "button":
        return draw_button(w, h, p["button"], trim, name)
    if kind == "button-selected":
        return draw_button(w, h, p["button"], trim, name, lit=p["button_lit"])
    if kind == "readout":
        return draw_display(w, h, p["readout"], trim, name, radius=12, border=10, lit_tint=p["led"])
    if kind == "window":
        if light(p["window"]):
            return draw_light_window(w, h, p["window"], trim, name)
        return draw_display(w, h, p["window"], trim, name, radius=10, border=9)
    if kind == "slot":
        return draw_display(w, h, p["slot"], trim, name, radius=10, border=9)
    if kind == "plate":
        return draw_plate(w, h, p["plate"], name, trim)
    if kind == "panel":
        return draw_panel(w, h, p["panel"], p["panel_line"], name, trim, stripes=set_name == "synthwave")
    if kind == "card":
        return draw_card(w, h, p["card"], name)
    if kind == "metal":
        return draw_metal(w, h, p["metal"], name, vertical=h > w * 1.5)
    if kind == "strip":
        return draw_strip(w, h, p["metal"], name, trim, p["slot"])
    if kind.startswith("pedal-"):
        family = kind.split("-", 1)[1]
        return draw_pedal(w, h, p[f"pedal_{family}"], name, family, trim)
    if kind == "amp-head":
        return draw_amp(w, h, p, name, set_name)
    if kind == "rack":
        return draw_rack(w, h, p["rack"], name, trim)
    if kind == "footswitch":
        return draw_footswitch(w, h, trim, name)
    if kind == "toggle-down":
        return draw_toggle(w, h, trim, name, up=False)
    if kind == "toggle-up":
        return draw_toggle(w, h, trim, name, up=True)
    if kind == "lamp-off":
        return draw_lamp(w, h, p["jewel"], trim, name, lit=False)
    if kind == "lamp-lit":
        return draw_lamp(w, h, p["jewel"], trim, name, lit=True)
    if kind == "led-off":
        return draw_led(w, h, p["led"], name, lit=False)
    if kind == "led-lit":
        return draw_led(w, h, p["led"], name, lit=True)
    if kind == "knob-skirted":
        return draw_knob(w, h, p, name)
    if kind == "groove":
        return draw_groove(w, h, p, name)
    if kind == "groove-knob":
        return draw_groove_knob(w, h, p, name)
    if kind == "vu-face":
        return draw_vu_face(w, h, p, name)
    if kind == "vu-needle":
        return draw_vu_needle(w, h, p["needle"], name)
    if kind == "cloth":
        return draw_cloth(w, h, p["cloth_a"], p["cloth_b"], name, pattern="cane" if set_name == "walnut" else "tweed")
    raise ValueError(f"no drawing for {kind}")
