"""The chosen theme in the real program: with "current.txt" naming a theme in the test's data
folder, the main window starts in that theme, and the tab area's background on the screen is the
theme's editor colour (with the demo song open, so that the tab area is there). Then, in each of
the ten built-in themes and the four front end's own schemes, at 1600 × 1000 and 1280 × 800: the
contrast of every text of the control bar and its read-outs, the status bar and the track headers
with their buttons, measured against what the screen shows behind it; the read-outs' characters
all drawn by their segment font; and the tuning's letters covered by nothing of the headers.
In every theme at both sizes too, measured on the screen's pixels: each colour the tab canvas
draws (string lines, bar lines, fret numbers, technique letters typed into the song, the cursor
and the fret number in it, the ruler's numbers) against what it is drawn on; and, with the audio
running on JACK, every badge shown (the latency badge among them) and the control bar's More panel."""

from collections import Counter
from pathlib import Path

import pytest
from PIL import Image

from conftest import ARTIFACTS, CommandNeeds, choose_theme, open_demo, fresh_shot, settle, shot, wait_until
from tunvale_e2e import private_home

_needs = CommandNeeds(
    {
        "test_the_program_starts_in_the_chosen_theme": ("theme_current", "demo_song", "open_document"),
        "test_every_theme_keeps_the_control_bar_status_bar_and_track_headers_legible": ("theme_set_current", "demo_song", "open_document"),
        "test_every_theme_keeps_the_tab_canvas_legible": ("theme_set_current", "demo_song", "open_document", "current_document", "edit"),
        "test_every_theme_keeps_its_badges_and_the_control_bar_overflow_legible": ("theme_set_current", "demo_song", "open_document"),
    }
)

MIDNIGHT_EDITOR = (0x0F, 0x14, 0x20)


@pytest.fixture
def home(tmp_path):
    """A private HOME whose themes folder chooses midnight (a hand-edited file: blanks around)."""
    folders = private_home(tmp_path)
    themes = Path(folders["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "themes"
    themes.mkdir(parents=True)
    (themes / "current.txt").write_text(" midnight\n")
    return folders


@pytest.mark.backend
def test_the_program_starts_in_the_chosen_theme(app):
    app.wait_for("return document.documentElement.getAttribute('data-theme') === 'midnight';", 20)
    assert app.js("return getComputedStyle(document.documentElement).getPropertyValue('--editor').trim();") == "#0f1420"
    open_demo(app, _needs, ".tab-viewport")
    # The largest visible element painted in the editor colour: the tab area.
    box = app.js(
        "const want = 'rgb(15, 20, 32)';"
        "let best = null;"
        "for (const e of document.querySelectorAll('body *')) {"
        "  if (getComputedStyle(e).backgroundColor !== want) continue;"
        "  const r = e.getBoundingClientRect();"
        "  if (r.width < 20 || r.height < 20) continue;"
        "  if (!best || r.width * r.height > best.w * best.h)"
        "    best = {x: r.left, y: r.top, w: r.width, h: r.height, cls: String(e.className)};"
        "}"
        "return best ? {...best, ratio: window.devicePixelRatio} : null;"
    )
    assert box, "nothing on the page is painted in the editor colour"
    picture = Image.open(fresh_shot(app, "midnight-start.png")).convert("RGB")
    # A few points inside the element, away from its edges and whatever it draws in its middle.
    ratio = box["ratio"]
    points = [(box["x"] + box["w"] * fx, box["y"] + box["h"] * fy) for fx, fy in ((0.05, 0.9), (0.95, 0.9), (0.5, 0.97))]
    pixels = [picture.getpixel((int(x * ratio), int(y * ratio))) for x, y in points]
    assert MIDNIGHT_EDITOR in pixels, (box, pixels)


BUILT_IN = ["studio-dark", "studio-light", "blackface-65", "tweed-57", "custom-color", "fernhollow", "sunburst-studio",
            "classic-kelvane", "high-contrast", "midnight"]
# The colour schemes the front end defines itself, stored the first time they are chosen.
FRONT_END = ["sherbet-fade", "synthwave", "brownface-tweed", "walnut-brass"]

# Every piece of text in the transport that is shown and enabled (disabled controls are exempt in
# WCAG), and the text of its fields: the text's colour, size, weight and the box it is drawn in.
TEXTS = """
const roots = arguments[0].flatMap((selector) => [...document.querySelectorAll(selector)]);
if (roots.length === 0) return null;
const out = [];
const seen = new Set();
const shown = (el) => {
  const cs = getComputedStyle(el);
  return cs.visibility === 'visible' && !el.closest('[disabled], [aria-disabled=true], .visually-hidden, [hidden]');
};
const push = (el, r, text) => {
  if (r.width < 2 || r.height < 4 || r.right <= 0 || r.bottom <= 0 || r.left >= innerWidth || r.top >= innerHeight) return;
  // Only what shows: a header scrolled under the time ruler is clipped away, not drawn there.
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  if (!hit || !(el.contains(hit) || hit.contains(el))) return;
  const cs = getComputedStyle(el);
  out.push({text: text.slice(0, 40), color: cs.color, size: parseFloat(cs.fontSize), weight: parseInt(cs.fontWeight, 10),
            x: r.left, y: r.top, w: r.width, h: r.height, cls: String(el.className)});
};
for (const root of roots) {
const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
while (walker.nextNode()) {
  const t = walker.currentNode;
  const el = t.parentElement;
  if (!t.textContent.trim() || !el || seen.has(el) || !shown(el)) continue;
  if (el.closest('select, option')) continue;
  seen.add(el);
  const range = document.createRange();
  range.selectNodeContents(t);
  push(el, range.getBoundingClientRect(), t.textContent.trim());
}
for (const f of root.querySelectorAll('input[type=number], input[type=text], input:not([type]), select')) {
  if (!shown(f) || f.disabled) continue;
  const r = f.getBoundingClientRect();
  const cs = getComputedStyle(f);
  const inset = (v) => parseFloat(v) || 0;
  push(f, new DOMRect(r.left + inset(cs.borderLeftWidth) + inset(cs.paddingLeft), r.top + inset(cs.borderTopWidth),
                      Math.max(0, r.width - inset(cs.borderLeftWidth) - inset(cs.borderRightWidth) - inset(cs.paddingLeft) - inset(cs.paddingRight)),
                      Math.max(0, r.height - inset(cs.borderTopWidth) - inset(cs.borderBottomWidth))), f.value || f.textContent || '');
}
}
return {texts: out, ratio: window.devicePixelRatio};
"""


def _encode(linear: float) -> float:
    linear = min(1.0, max(0.0, linear))
    return 255 * (12.92 * linear if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055)


def rgb(css: str) -> tuple[int, int, int, float] | None:
    """A computed colour (rgb(), rgba(), color(srgb …) or the oklab() of a colour mix) as 0–255
    sRGB channels and its alpha."""
    kind = css[: css.index("(")].strip()
    inner = css[css.index("(") + 1 : css.rindex(")")].replace("/", " ").replace(",", " ").split()
    if inner and inner[0] == "srgb":
        inner = inner[1:]
    numbers = [float(v.rstrip("%")) for v in inner]
    if len(numbers) < 3:
        return None
    alpha = numbers[3] if len(numbers) > 3 else 1.0
    if kind == "oklab":
        lightness, a, b = numbers[:3]
        l_ = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3
        m_ = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3
        s_ = (lightness - 0.0894841775 * a - 1.2914855480 * b) ** 3
        channels = [
            _encode(4.0767416621 * l_ - 3.3077115913 * m_ + 0.2309699292 * s_),
            _encode(-1.2684380046 * l_ + 2.6097574011 * m_ - 0.3413193965 * s_),
            _encode(-0.0041960863 * l_ - 0.7034186147 * m_ + 1.7076147010 * s_),
        ]
    elif kind == "color":  # color(srgb r g b): channels from 0 to 1
        channels = [n * 255 for n in numbers[:3]]
    else:  # rgb(): channels from 0 to 255
        channels = numbers[:3]
    return int(round(channels[0])), int(round(channels[1])), int(round(channels[2])), alpha


def over(ink, ground) -> tuple[int, int, int]:
    """A see-through text colour as it shows on its ground."""
    a = ink[3]
    return tuple(int(round(ink[i] * a + ground[i] * (1 - a))) for i in range(3))


def luminance(c) -> float:
    def channel(v: float) -> float:
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4

    return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2])


def contrast(a, b) -> float:
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def behind(picture, box: dict, scale: float, ink) -> tuple[int, int, int] | None:
    """What the text is drawn on: the commonest colour of its box, leaving out the pixels of the
    text's own colour (the glyphs' cores)."""
    left, top = int(box["x"] * scale), int(box["y"] * scale)
    right, bottom = int((box["x"] + box["w"]) * scale), int((box["y"] + box["h"]) * scale)
    counts: Counter = Counter()
    for y in range(max(0, top), min(picture.height, bottom)):
        for x in range(max(0, left), min(picture.width, right)):
            p = picture.getpixel((x, y))
            # Only the glyphs' own colour is left out: text close to its ground must still be
            # measured against that ground.
            if sum(abs(p[i] - ink[i]) for i in range(3)) < 24:
                continue
            counts[(p[0] // 8 * 8 + 4, p[1] // 8 * 8 + 4, p[2] // 8 * 8 + 4)] += 1
    return counts.most_common(1)[0][0] if counts else None


# The read-outs' characters drawn in the segment font they name: each drawn with the segment face
# before a serif and before a monospace fallback must come out the same (a character the face
# lacks takes the fallback's shape), and the one's upright is one stroke (the two segments of a
# seven-segment one with their gap read as a broken bar).
SEGMENT_GLYPHS = """
const fields = [...document.querySelectorAll('.transport :is(.position-bar, .position-second, .position-time, .tempo input)')];
if (fields.length === 0 || !getComputedStyle(fields[0]).fontFamily.includes('Tunvale Segment')) return null;
await document.fonts.load('48px "Tunvale Segment"', '0123456789');
const text = fields.map((f) => f.value || f.textContent).join('');
const canvas = document.createElement('canvas');
canvas.width = 96; canvas.height = 120;
const ctx = canvas.getContext('2d', {willReadFrequently: true});
const draw = (c, fallback, size) => {
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.font = size + 'px "Tunvale Segment", ' + fallback;
  ctx.fillStyle = '#000';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText(c, 8, 100);
  return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
};
const missing = [];
for (const c of new Set(text.replace(/\s/g, ''))) {
  const a = draw(c, 'serif', 48), b = draw(c, 'monospace', 48);
  if (a.some((v, i) => v !== b[i])) missing.push(c);
}
const one = draw('1', 'monospace', 96);
let best = -1, most = -1;
for (let x = 0; x < canvas.width; x++) {
  let n = 0;
  for (let y = 0; y < canvas.height; y++) if (one[(y * canvas.width + x) * 4 + 3] > 128) n++;
  if (n > most) { most = n; best = x; }
}
let runs = 0, inside = false;
for (let y = 0; y < canvas.height; y++) {
  const lit = one[(y * canvas.width + best) * 4 + 3] > 128;
  if (lit && !inside) runs++;
  inside = lit;
}
return {text, missing, oneRuns: runs};
"""

# Each track header's box, its padding box inside the frame, the boxes of the controls it holds
# and, for the text the tab editor draws under it (number, name, string count and the tuning's
# letters), the theme's inks as the editor reads them.
HEADERS = """
const canvas = document.querySelector('.tab-viewport canvas');
if (!canvas) return null;
const style = getComputedStyle(canvas);
const inks = Object.fromEntries(['--ink', '--muted'].map((v) => [v, style.getPropertyValue(v).trim()]));
const probe = document.createElement('span');
document.body.append(probe);
const computed = Object.fromEntries(Object.entries(inks).map(([k, v]) => { probe.style.color = v; return [k, getComputedStyle(probe).color]; }));
probe.remove();
const shown = canvas.getBoundingClientRect();
const blocks = [...document.querySelectorAll('.track-header-block:not(.folded)')].filter((b) => {
  const r = b.getBoundingClientRect();
  return r.height > 40 && r.top >= shown.top && r.bottom <= shown.bottom;
});
return {inks: computed, ratio: devicePixelRatio, left: canvas.getBoundingClientRect().left, blocks: blocks.map((b) => {
  const r = b.getBoundingClientRect();
  const cs = getComputedStyle(b);
  const px = (v) => parseFloat(v) || 0;
  const parts = [...b.querySelectorAll('button, select, input, output, [role=slider], [role=meter]')].map((e) => {
    const q = e.getBoundingClientRect();
    return {x: q.left, y: q.top, w: q.width, h: q.height, what: e.getAttribute('aria-label') || e.textContent.trim().slice(0, 12) || e.className};
  }).filter((q) => q.w > 0 && q.h > 0);
  const controls = b.querySelector('.track-header-controls');
  return {lane: b.getAttribute('data-lane'), x: r.left, y: r.top, w: r.width, h: r.height,
          inner: {x: r.left + px(cs.borderLeftWidth), y: r.top + px(cs.borderTopWidth), r: r.right - px(cs.borderRightWidth), b: r.bottom - px(cs.borderBottomWidth)},
          controlsTop: controls ? controls.getBoundingClientRect().top : r.bottom, parts};
})};
"""

# The tuning's letters are drawn right-aligned at 182 px into the header column (bold 11 px).
LETTER_STRIP = (166, 186)
LETTER_BOX = (172, 183)
SIZES = [(1600, 1000), (1280, 800)]


def hidden_headers(app, hide: bool) -> None:
    app.js("for (const e of document.querySelectorAll('.track-header-overlay')) e.style.visibility = arguments[0] ? 'hidden' : '';", hide)


def letter_boxes(picture, block: dict, origin: float, ratio: float, ink) -> list[tuple[float, float]]:
    """The vertical extents of the tuning's letters in a header, found in a shot taken with the
    header controls hidden: the rows of the letters' strip holding pixels of the ink."""
    left, right = int((origin + LETTER_STRIP[0]) * ratio), int((origin + LETTER_STRIP[1]) * ratio)
    rows = []
    for y in range(int(block["y"] * ratio), min(picture.height, int((block["y"] + block["h"]) * ratio))):
        if any(sum(abs(picture.getpixel((x, y))[i] - ink[i]) for i in range(3)) < 90 for x in range(left, right)):
            rows.append(y)
    boxes: list[list[int]] = []
    for y in rows:
        if boxes and y - boxes[-1][1] <= 1:
            boxes[-1][1] = y
        else:
            boxes.append([y, y])
    return [(a / ratio, (b + 1) / ratio) for a, b in boxes if b - a >= 3]


def commonest(picture, box: tuple[float, float, float, float], ratio: float):
    left, top, right, bottom = (int(v * ratio) for v in box)
    counts: Counter = Counter()
    for y in range(max(0, top), min(picture.height, bottom)):
        for x in range(max(0, left), min(picture.width, right)):
            p = picture.getpixel((x, y))
            counts[(p[0] // 4 * 4 + 2, p[1] // 4 * 4 + 2, p[2] // 4 * 4 + 2)] += 1
    return counts.most_common(1)[0][0] if counts else None


def texts_legible(theme: str, found: dict, picture) -> list[str]:
    failures = []
    for box in found["texts"]:
        ink = rgb(box["color"])
        if ink is None or ink[3] < 0.2:
            continue
        ground = behind(picture, box, found["ratio"], ink)
        if ground is None:
            continue
        large = box["size"] >= 24 or (box["size"] >= 18.66 and box["weight"] >= 700)
        need = 3.0 if large else 4.5
        ratio = contrast(over(ink, ground), ground)
        if ratio < need:
            failures.append(f"{theme}: {box['text']!r} ({box['cls']}) {box['color']} on rgb{ground} is {ratio:.2f}:1, needs {need}:1")
    return failures


def headers_sound(theme: str, headers: dict, bare, picture) -> list[str]:
    """The editor's header texts against their ground, and the tuning's letters uncovered."""
    failures = []
    ratio = headers["ratio"]
    inks = {k: rgb(v) for k, v in headers["inks"].items()}
    for block in headers["blocks"]:
        inner = block["inner"]
        ground = commonest(picture, (inner["x"] + 2, inner["y"] + 2, headers["left"] + LETTER_STRIP[0] - 4, block["controlsTop"] - 2), ratio)
        if ground is None:
            continue
        for name, ink in inks.items():
            measured = contrast(over(ink, ground), ground)
            if measured < 4.5:
                failures.append(f"{theme}: the header text in {name} {headers['inks'][name]} on rgb{ground} ({block['lane']}) is {measured:.2f}:1, needs 4.5:1")
        letters = letter_boxes(bare, block, headers["left"], ratio, inks["--ink"])
        for top, bottom in letters:
            letter = (headers["left"] + LETTER_BOX[0], top, headers["left"] + LETTER_BOX[1], bottom)
            if not (inner["x"] <= letter[0] and letter[2] <= inner["r"] and inner["y"] <= top and bottom <= inner["b"]):
                failures.append(f"{theme}: the header's frame covers a tuning letter at y {top:.0f}–{bottom:.0f} ({block['lane']})")
            for part in block["parts"]:
                if part["x"] < letter[2] and letter[0] < part["x"] + part["w"] and part["y"] < bottom and top < part["y"] + part["h"]:
                    failures.append(f"{theme}: {part['what']!r} covers a tuning letter at y {top:.0f}–{bottom:.0f} ({block['lane']})")
        if not letters:
            failures.append(f"{theme}: no tuning letter found in {block['lane']}")
    return failures


@pytest.mark.backend
def test_every_theme_keeps_the_control_bar_status_bar_and_track_headers_legible(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    failures = []
    for theme in BUILT_IN + FRONT_END:
        choose_theme(app, theme)
        app.wait_for("return document.querySelector('.transport .position') !== null;", 20)
        glyphs = app.js("return (async () => {" + SEGMENT_GLYPHS + "})();")
        if glyphs is not None:
            if glyphs["missing"]:
                failures.append(f"{theme}: the read-out font has no {''.join(glyphs['missing'])!r} of {glyphs['text']!r}")
            if glyphs["oneRuns"] != 1:
                failures.append(f"{theme}: the read-out's 1 is {glyphs['oneRuns']} strokes, not one")
        for width, height in SIZES:
            app.driver.set_window_rect(width=width, height=height)
            settle(app)
            # The boxes are read on both sides of the shot and must agree, so that a layout still
            # changing (a late font, the song's own view settling) is not measured against pixels
            # drawn for another layout.
            for _ in range(5):
                found = app.js(TEXTS, [".transport", ".bottom-bar", ".track-header-block"])
                headers = app.js(HEADERS)
                assert found and found["texts"] and headers and headers["blocks"], f"{theme}: no text in the control bar, status bar or track headers"
                hidden_headers(app, True)
                bare = Image.open(fresh_shot(app, f"theme-{theme}-{width}x{height}-bare.png")).convert("RGB")
                hidden_headers(app, False)
                picture = Image.open(fresh_shot(app, f"theme-{theme}-{width}x{height}.png")).convert("RGB")
                if app.js(TEXTS, [".transport", ".bottom-bar", ".track-header-block"]) == found and app.js(HEADERS) == headers:
                    break
            else:
                raise AssertionError(f"{theme}: the studio's text kept moving")
            (ARTIFACTS / f"theme-{theme}-{width}x{height}-bare.png").unlink(missing_ok=True)
            size = f"{theme} at {width} × {height}"
            failures += texts_legible(size, found, picture)
            failures += headers_sound(size, headers, bare, picture)
    assert not failures, "\n".join(failures)


# ---- the tab canvas

# Each colour the canvas draws with, the contrast its marks need against what is drawn behind
# them and what it draws: the accent draws the technique letters and the cursor, which holds a
# fret number, so it is held to the text's 4.5:1 everywhere.
CANVAS_ROLES = [
    ("--string", 3.0, "string lines"),
    ("--bar", 3.0, "bar lines and the ruler's ticks"),
    ("--ink", 4.5, "fret numbers and the ruler's bar numbers"),
    ("--accent", 4.5, "technique letters and the cursor"),
    ("--muted", 4.5, "the ruler's beat numbers"),
]
# Pure colours to draw the canvas's roles in for the marked shot: none near another, and each
# role given one far from every colour the theme draws with.
MARKERS = [(255, 0, 255), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 0)]
TILE = 16

# The canvas's box, the left edge of what it draws beside the track headers, and each role's
# colour as the canvas reads it.
CANVAS = """
const canvas = document.querySelector('.tab-viewport > canvas');
if (!canvas) return null;
const r = canvas.getBoundingClientRect();
const style = getComputedStyle(canvas);
const probe = document.createElement('span');
document.body.append(probe);
const colours = Object.fromEntries(arguments[0].map((v) => { probe.style.color = style.getPropertyValue(v).trim(); return [v, getComputedStyle(probe).color]; }));
probe.remove();
const headers = [...document.querySelectorAll('.track-header-block')].map((b) => b.getBoundingClientRect()).filter((b) => b.width > 0);
const left = headers.length ? Math.max(...headers.map((b) => b.right)) : r.left;
return {x: Math.max(left, r.left), y: Math.max(0, r.top), r: Math.min(r.right, innerWidth), b: Math.min(r.bottom, innerHeight), colours, ratio: devicePixelRatio};
"""

# Draws the canvas again with its colours replaced as the map says (a null puts one back).
RECOLOUR = """
const canvas = document.querySelector('.tab-viewport > canvas');
for (const [name, value] of Object.entries(arguments[0])) {
  if (value === null) canvas.style.removeProperty(name);
  else canvas.style.setProperty(name, value);
}
window.dispatchEvent(new Event('ortle-theme'));
"""


def markers_for(colours: dict) -> dict:
    """Each role's marker: of the pure colours not yet taken, the one farthest from all the
    theme's."""
    own = [rgb(c)[:3] for c in colours.values()]
    free = list(MARKERS)
    chosen = {}
    for role in colours:
        marker = max(free, key=lambda m: min(sum(abs(m[i] - c[i]) for i in range(3)) for c in own))
        free.remove(marker)
        chosen[role] = marker
    return chosen


def _commonest(pixels):
    import numpy as np

    colours, counts = np.unique(pixels.reshape(-1, 3), axis=0, return_counts=True)
    return tuple(int(v) for v in colours[counts.argmax()])


def canvas_marks(base, marked, box, markers: dict):
    """What each role draws: the pixels the marked shot shows wholly in the role's marker (whose
    colour in the normal shot is the role's own, not a glyph's soft edge), and the pixels within
    2 px of them that no role changed (what they are drawn on). Per role, per tile of the canvas
    holding some: (tile, the role's colour, the ground's colour)."""
    import numpy as np

    a = np.asarray(base.crop(box), dtype=np.int16)
    b = np.asarray(marked.crop(box), dtype=np.int16)
    changed = np.abs(a - b).sum(axis=2) > 8
    padded = np.pad(changed, 2)
    near = np.zeros_like(changed)
    for dy in range(5):
        for dx in range(5):
            near |= padded[dy : dy + changed.shape[0], dx : dx + changed.shape[1]]
    ground = near & ~changed
    out = {}
    for role, marker in markers.items():
        full = changed & (np.abs(b - np.array(marker, dtype=np.int16)).sum(axis=2) <= 6)
        tiles = []
        for ty, tx in {(y // TILE, x // TILE) for y, x in zip(*np.nonzero(full))}:
            window = (slice(ty * TILE, (ty + 1) * TILE), slice(tx * TILE, (tx + 1) * TILE))
            ink, behind = full[window], ground[window]
            if ink.sum() < 3 or behind.sum() < 8:
                continue
            tiles.append(((tx, ty), _commonest(a[window][ink]), _commonest(a[window][behind])))
        out[role] = (tiles, full)
    return out, a, changed


def cursor_cell(a, changed, full) -> tuple[tuple, tuple] | None:
    """The cursor's box (the widest run of columns the accent fills in the rows it fills for at
    least 18 px) and the fret number in it: the box's colour and the commonest colour inside it
    that no role changed."""
    import numpy as np

    rows = np.nonzero(full.sum(axis=1) >= 18)[0]
    if len(rows) < 4:
        return None
    top, bottom = int(rows.min()), int(rows.max())
    filled = full[top : bottom + 1].sum(axis=0) >= 4
    best, run, end = 0, 0, 0
    for x, v in enumerate(filled):
        run = run + 1 if v else 0
        if run > best:
            best, end = run, x
    if best < 18:
        return None
    window = (slice(top + 2, bottom - 1), slice(end - best + 3, end - 1))
    inside = ~changed[window]
    if inside.sum() < 4:
        return None
    return _commonest(a[window][full[window]]), _commonest(a[window][inside])


def canvas_sound(theme: str, app, name: str) -> list[str]:
    """Every colour the canvas draws, measured on the screen against what it is drawn on."""
    found = app.js(CANVAS, [role for role, _, _ in CANVAS_ROLES])
    assert found, f"{theme}: no tab canvas"
    scale = found["ratio"]
    box = tuple(int(v * scale) for v in (found["x"], found["y"], found["r"], found["b"]))
    base = Image.open(fresh_shot(app, f"canvas-{name}.png")).convert("RGB")
    markers = markers_for(found["colours"])
    app.js(RECOLOUR, {role: "rgb(%d, %d, %d)" % m for role, m in markers.items()})
    try:
        marked = Image.open(fresh_shot(app, f"canvas-{name}-marked.png")).convert("RGB")
    finally:
        app.js(RECOLOUR, {role: None for role in markers})
    (ARTIFACTS / f"canvas-{name}-marked.png").unlink(missing_ok=True)
    marks, pixels, changed = canvas_marks(base, marked, box, markers)
    failures = []
    for role, need, what in CANVAS_ROLES:
        tiles, full = marks[role]
        if not tiles:
            failures.append(f"{theme}: nothing on the canvas is drawn in {role} ({what})")
            continue
        tile, ink, ground = min(tiles, key=lambda t: contrast(t[1], t[2]))
        measured = contrast(ink, ground)
        if measured < need:
            x, y = (box[0] + tile[0] * TILE) / scale, (box[1] + tile[1] * TILE) / scale
            failures.append(f"{theme}: {what} in {role}: rgb{ink} on rgb{ground} near ({x:.0f}, {y:.0f}) is {measured:.2f}:1, needs {need}:1")
        if role == "--accent":
            cell = cursor_cell(pixels, changed, full)
            if cell is None:
                failures.append(f"{theme}: no cursor with a fret number in it found")
            elif contrast(cell[1], cell[0]) < 4.5:
                failures.append(f"{theme}: the cursor's fret number rgb{cell[1]} on rgb{cell[0]} is {contrast(cell[1], cell[0]):.2f}:1, needs 4.5:1")
    return failures


def type_techniques(app) -> None:
    """Types a run of hammer-ons and pull-offs from the third space of the cursor's string (the
    first track's lowest), "5h7p5h12", clear of the bar line, unless the song has it already (a theme chosen as the
    current one opens the song again), and puts the cursor back on its first note."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    notes = app.call("current_document")["value"]["song"]["tracks"][0]["notes"]
    if not any(n["s"] == 2 and n["g"] == 0 and n.get("fret") == 5 for n in notes):
        scroll = app.driver.find_element("css selector", ".tab-scroll")
        app.js("arguments[0].focus();", scroll)
        keys = first_space(ActionChains(app.driver))
        for text in TECHNIQUE_RUN:
            keys = keys.send_keys(text).pause(0.05).send_keys(Keys.ARROW_RIGHT).pause(0.05)
        keys.perform()
        wait_until(lambda: any(n["s"] == 8 and n["g"] == 0 and n.get("fret") == 12 for n in app.call("current_document")["value"]["song"]["tracks"][0]["notes"]))
    scroll = app.driver.find_element("css selector", ".tab-scroll")
    app.js("arguments[0].focus();", scroll)
    first_space(ActionChains(app.driver)).perform()
    settle(app)


TECHNIQUE_RUN = ["5", "h", "7", "p", "5", "h", "12"]


def first_space(keys):
    """The keys that put the cursor on the run's first space (the third of the song)."""
    from selenium.webdriver.common.keys import Keys

    return keys.key_down(Keys.CONTROL).send_keys(Keys.HOME).key_up(Keys.CONTROL).pause(0.05).send_keys(Keys.ARROW_RIGHT).send_keys(Keys.ARROW_RIGHT).pause(0.05)


@pytest.mark.backend
def test_every_theme_keeps_the_tab_canvas_legible(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    failures = []
    for theme in BUILT_IN + FRONT_END:
        choose_theme(app, theme)
        app.wait_for("return document.querySelector('.tab-viewport > canvas') !== null;", 20)
        type_techniques(app)
        for width, height in SIZES:
            app.driver.set_window_rect(width=width, height=height)
            settle(app)
            failures += canvas_sound(f"{theme} at {width} × {height}", app, f"{theme}-{width}x{height}")
    assert not failures, "\n".join(failures)


# ---- the badges and the control bar's overflow

BADGES = [".latency-badge", ".plugin-badge", ".pack-badge", ".slot-badge", ".slot-best", ".section-best", ".section-rig", ".section-lesson"]


def show_browser_and_more(app) -> None:
    """Shows the sound browser on its Tunvale instruments (whose rows carry a badge where the
    program has its own instruments built) and opens the control bar's More panel where the bar
    has one."""
    if not app.js("return document.querySelector('.sound-browser') !== null;"):
        app.js("[...document.querySelectorAll('.transport button')].find((b) => b.textContent.trim() === 'Browser').click();")
        app.wait_for("return document.querySelector('.sound-browser .browser-categories') !== null;", 10)
    app.js("[...document.querySelectorAll('.browser-categories button')].find((e) => e.textContent === 'Tunvale instruments').click();")
    app.wait_for("return [...document.querySelectorAll('.browser-categories button')].some((e) => e.textContent === 'Tunvale instruments' && e.getAttribute('aria-pressed') === 'true');", 10)
    app.js(
        "const more = document.querySelector('.bar-more');"
        "const button = document.querySelector('.bar-more-button');"
        "if (more && !more.hidden && button.getAttribute('aria-expanded') !== 'true') button.click();"
    )
    settle(app)


def steady(found: dict) -> list:
    """The texts' places and words, the engine load's figure left out: it changes while the
    audio runs, and its place with it by a digit's width."""
    return [(t["cls"], round(t["y"])) if "cpu-value" in t["cls"] else (t["cls"], t["text"], round(t["x"]), round(t["y"])) for t in found["texts"]]


@pytest.mark.backend
@pytest.mark.jack
def test_every_theme_keeps_its_badges_and_the_control_bar_overflow_legible(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    # The audio running on JACK: the latency badge shows its figure.
    app.wait_for("const b = document.querySelector('.latency-badge'); return !!b && /^~?\\d+ ms$/.test(b.textContent);", 30)
    failures = []
    for theme in BUILT_IN + FRONT_END:
        choose_theme(app, theme)
        app.wait_for("const b = document.querySelector('.latency-badge'); return !!b && /^~?\\d+ ms$/.test(b.textContent);", 30)
        for width, height in SIZES:
            app.driver.set_window_rect(width=width, height=height)
            settle(app)
            show_browser_and_more(app)
            for _ in range(5):
                found = app.js(TEXTS, [".bar-more-panel:not([hidden])", *BADGES])
                assert found and found["texts"], f"{theme}: no badge shows"
                picture = Image.open(fresh_shot(app, f"badges-{theme}-{width}x{height}.png")).convert("RGB")
                if steady(app.js(TEXTS, [".bar-more-panel:not([hidden])", *BADGES])) == steady(found):
                    break
            else:
                raise AssertionError(f"{theme}: the badges kept moving")
            if not any("latency-badge" in b["cls"].split() for b in found["texts"]):
                failures.append(f"{theme} at {width} × {height}: the latency badge was not measured")
            failures += texts_legible(f"{theme} at {width} × {height}", found, picture)
            app.js("const b = document.querySelector('.bar-more-button'); if (b && b.getAttribute('aria-expanded') === 'true') b.click();")
    assert not failures, "\n".join(failures)
