"""The chosen theme in the real program: with "current.txt" naming a theme in the test's data
folder, the main window starts in that theme, and the tab area's background on the screen is the
theme's editor colour (with the demo song open, so that the tab area is there). Then the contrast
of every text of the transport and its read-outs, in each of the ten built-in themes and the four
front end's own schemes, measured against what the screen shows behind it."""

from collections import Counter
from pathlib import Path

import pytest
from PIL import Image

from conftest import CommandNeeds, choose_theme, open_demo, fresh_shot, settle, shot
from tunvale_e2e import private_home

_needs = CommandNeeds(
    {
        "test_the_program_starts_in_the_chosen_theme": ("theme_current", "demo_song", "open_document"),
        "test_every_theme_keeps_the_transport_and_its_read_outs_legible": ("theme_set_current", "demo_song", "open_document"),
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
const root = document.querySelector('.transport');
if (!root) return null;
const out = [];
const seen = new Set();
const shown = (el) => {
  const cs = getComputedStyle(el);
  return cs.visibility === 'visible' && !el.closest('[disabled], [aria-disabled=true], .visually-hidden, [hidden]');
};
const push = (el, r, text) => {
  if (r.width < 2 || r.height < 4 || r.right <= 0 || r.bottom <= 0 || r.left >= innerWidth || r.top >= innerHeight) return;
  const cs = getComputedStyle(el);
  out.push({text: text.slice(0, 40), color: cs.color, size: parseFloat(cs.fontSize), weight: parseInt(cs.fontWeight, 10),
            x: r.left, y: r.top, w: r.width, h: r.height, cls: String(el.className)});
};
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


@pytest.mark.backend
def test_every_theme_keeps_the_transport_and_its_read_outs_legible(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    app.driver.set_window_rect(width=1600, height=1000)
    failures = []
    for theme in BUILT_IN + FRONT_END:
        choose_theme(app, theme)
        app.wait_for("return document.querySelector('.transport .position') !== null;", 20)
        settle(app)
        # The boxes are read on both sides of the shot and must agree, so that a layout still
        # changing (a late font, the song's own view settling) is not measured against pixels
        # drawn for another layout.
        for _ in range(5):
            found = app.js(TEXTS)
            assert found and found["texts"], f"{theme}: no text in the transport"
            picture = Image.open(fresh_shot(app, f"theme-transport-{theme}.png")).convert("RGB")
            if app.js(TEXTS) == found:
                break
        else:
            raise AssertionError(f"{theme}: the transport's text kept moving")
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
    assert not failures, "\n".join(failures)
