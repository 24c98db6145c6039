"""The chosen theme in the real program: with "current.txt" naming a theme in the test's data
folder, the main window starts in that theme, and the tab area's background on the screen is the
theme's editor colour (with the demo song open, so that the tab area is there)."""

from pathlib import Path

import pytest
from PIL import Image

from conftest import CommandNeeds, open_demo, shot
from tunvale_e2e import private_home

_needs = CommandNeeds({"test_the_program_starts_in_the_chosen_theme": ("theme_current", "demo_song", "open_document")})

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
    picture = Image.open(shot(app, "midnight-start.png")).convert("RGB")
    # A few points inside the element, away from its edges and whatever it draws in its middle.
    ratio = box["ratio"]
    points = [(box["x"] + box["w"] * fx, box["y"] + box["h"] * fy) for fx, fy in ((0.05, 0.9), (0.95, 0.9), (0.5, 0.97))]
    pixels = [picture.getpixel((int(x * ratio), int(y * ratio))) for x, y in points]
    assert MIDNIGHT_EDITOR in pixels, (box, pixels)
