"""The hardware skins of the six skinned themes and the drawn hardware faces, in the real program:
each skinned theme chosen through "current.txt" and started with a small song, its computed styles
read through WebDriver on the studio and on markup the test adds for the views that are not in the
studio yet (rig tiles of every family, mixer strips, session cells, the sound browser and the
hardware controls), with a screenshot of each kept among the artifacts; the two tweed themes
compared; the frame's corners letting clicks through; and the drawn knob's accent ring measured on
a screenshot in a flat theme."""

import colorsys
import json
import math
import re
from pathlib import Path

import pytest
from PIL import Image

from conftest import CommandNeeds, fresh_shot, settle, shot, wait_until
from tunvale_e2e import private_home

SKINNED = ["blackface-65", "tweed-57", "brownface-tweed", "walnut-brass", "synthwave", "sherbet-fade"]
BITMAP_SET = {"blackface-65": "blackface", "tweed-57": "tweed", "brownface-tweed": "tweed", "walnut-brass": "walnut", "synthwave": "synthwave", "sherbet-fade": "sherbet"}
STUDIO = ("new_document", "add_audio_track", "add_midi_track", "get_arrangement")

_needs = CommandNeeds({f"test_the_studio_in_each_skinned_theme[{theme}]": STUDIO for theme in SKINNED})

FAMILIES = ["drive", "delay", "mod", "reverb", "amp", "util"]


def tile(family: str, on: bool = True) -> str:
    return (
        f'<li class="rig-tile{"" if on else " off"}" data-family="{family}" aria-label="{family}">'
        '<span class="rig-bar"></span>'
        f'<button type="button" class="rig-name">{family.title()}</button>'
        '<span class="rig-kind">Effect</span>'
        '<div class="rig-knobs"><label class="rig-tile-knob"><input type="range" min="0" max="1" step="0.01" value="0.4">'
        '<span class="rig-knob-label">Level</span><output>40%</output></label></div>'
        f'<button type="button" class="rig-switch" aria-pressed="{"true" if on else "false"}"></button>'
        "</li>"
    )


def knob(value: float, kind: str = "knob", ident: str = "") -> str:
    angle, sweep = -135 + value * 270, value * 270
    pointer = " hardware-pointer" if kind != "knob" else ""
    return (
        f'<div class="hardware-control" data-kind="{kind}" role="slider" tabindex="0" aria-label="{kind} {value}"{f" id={ident!r}" if ident else ""}>'
        f'<span class="hardware-knob{pointer}" data-size="medium" data-css="--knob-angle: {angle:g}deg; --knob-sweep: {sweep:g}deg">'
        '<span class="hardware-scale"></span><span class="hardware-ring"></span>'
        '<span class="hardware-grip"><span class="hardware-cap"></span><span class="hardware-index"></span></span>'
        "</span></div>"
    )


def face(kind: str, value: float, ident: str = "") -> str:
    if kind == "meter":
        parts = "".join(f'<span class="hardware-segment" data-lit="{"true" if value > d / 12 else "false"}"></span>' for d in range(12))
    else:
        parts = '<span class="hardware-track"></span><span class="hardware-handle"></span><span class="hardware-jewel"></span>'
    return (
        f'<div class="hardware-control" data-kind="{kind}" tabindex="0"{f" id={ident!r}" if ident else ""}>'
        f'<span class="hardware-face hardware-{kind}" data-active="{"true" if value >= 0.5 else "false"}" data-size="medium" data-css="--hardware-position: {value}">'
        f"{parts}</span></div>"
    )


def strip(name: str, selected: bool = False) -> str:
    return (
        f'<div class="mixer-strip{" selected" if selected else ""}">'
        f'<button type="button" class="strip-name">{name}</button>'
        '<div class="mix-slots"><button type="button" class="mix-slot"><span class="mix-slot-name">Drive</span></button>'
        '<button type="button" class="mix-slot empty"><span class="mix-slot-name">Empty</span></button></div>'
        '<button type="button" class="mute">M</button><button type="button" class="solo" aria-pressed="true">S</button>'
        '<input type="range" min="0" max="1" step="0.01" value="0.7"><span>0.0 dB</span>'
        "</div>"
    )


GALLERY = (
    '<div id="skin-gallery" data-css="position: fixed; left: 300px; right: 0; bottom: 30px; height: 560px; z-index: 50;'
    ' display: flex; flex-direction: column; gap: 8px; padding: 8px; overflow: hidden; background: var(--editor)">'
    '<div class="device-pane" data-css="display: flex; gap: 10px; align-items: flex-start; height: 250px; overflow: hidden; padding: 6px">'
    f'<ol class="rig-board" data-css="flex: 0 0 auto">{"".join(tile(f, f != "reverb") for f in FAMILIES)}</ol>'
    '<div class="source-device" data-css="width: 180px"><h3>Source</h3><label>Instrument</label></div>'
    "</div>"
    '<div data-css="display: flex; gap: 12px; align-items: flex-start">'
    '<div data-css="display: flex; flex-direction: column; gap: 6px; width: 330px">'
    f'<div data-css="display: flex; gap: 4px">{knob(0.0)}{knob(0.5, ident="mid-knob")}{knob(1.0, "pointer")}</div>'
    f'<div data-css="display: flex; gap: 4px">{face("toggle", 0)}{face("toggle", 1)}{face("button", 1)}</div>'
    f'<div data-css="display: flex; gap: 4px">{face("fader", 0.3)}{face("button", 0)}</div>'
    f'{face("meter", 0, "meter-off")}{face("meter", 11 / 12 + 0.001, "meter-full")}{face("meter", 0.6)}'
    "</div>"
    f'<div class="mixer-strips" data-css="display: flex; gap: 6px">{strip("Guitar", True)}{strip("Bass")}</div>'
    '<div class="session-view" data-css="width: 260px; height: 260px; padding: 6px"><div class="session-grid">'
    '<div class="session-column"><div class="session-title">Guitar</div>'
    '<div class="session-slot filled playing" data-css="--clip: #c0563a"><button type="button">Riff</button></div>'
    '<div class="session-slot filled"><button type="button">Verse</button></div>'
    '<div class="session-slot"><button type="button"></button></div></div>'
    '<div class="session-column"><div class="session-title">Bass</div>'
    '<div class="session-slot filled"><button type="button">Root</button></div>'
    '<div class="session-slot"><button type="button"></button></div>'
    '<div class="session-slot"><button type="button"></button></div></div></div>'
    '<div class="session-foot">Scene 1 playing</div></div>'
    '<aside class="sound-browser" data-css="width: 260px; height: 280px; display: flex; flex-direction: column">'
    '<header class="browser-header">Sounds</header>'
    '<div class="browser-categories"><button type="button" aria-pressed="true">Rigs</button><button type="button">Drums</button></div>'
    '<div class="browser-results"><h3 class="browser-heading">Favourites</h3>'
    '<button type="button" class="browser-item">Clean Twin <small>amp</small></button>'
    '<button type="button" class="browser-item">Crunch</button></div>'
    "</aside>"
    "</div></div>"
)


def insert(app, html: str) -> None:
    """Adds markup at the end of the page. The page's policy refuses style attributes in markup,
    so each element's `data-css` becomes its inline style through the style object."""
    app.js(
        "document.body.insertAdjacentHTML('beforeend', arguments[0]);"
        "for (const el of document.querySelectorAll('[data-css]')) { el.style.cssText += ';' + el.dataset.css; el.removeAttribute('data-css'); }",
        html,
    )


def theme_home(tmp_path, theme: str | None) -> dict:
    folders = private_home(tmp_path)
    if theme:
        themes = Path(folders["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "themes"
        themes.mkdir(parents=True)
        (themes / "current.txt").write_text(theme + "\n")
    return folders


@pytest.fixture
def home(tmp_path, request):
    """A private HOME whose themes folder chooses the test's theme."""
    params = getattr(request.node, "callspec", None)
    return theme_home(tmp_path, params.params.get("theme") if params else None)


def wear(app, theme: str) -> None:
    """Puts the theme on: the program starts in it when it ships the theme's document; for a theme
    it does not ship yet, the theme's state goes on the root as applying a theme puts it there."""
    if app.js("return document.documentElement.getAttribute('data-theme');") != theme:
        app.set_root_theme(theme, "light" if theme == "sherbet-fade" else "dark")
    assert app.js("return document.documentElement.getAttribute('data-theme');") == theme


def slices(text: str) -> tuple[list[int], bool]:
    """A computed border-image-slice as its four insets (the shorthand expanded) and its fill."""
    numbers = [int(float(v)) for v in re.findall(r"[\d.]+", text)]
    while len(numbers) < 4:
        numbers.append(numbers[len(numbers) - 2] if len(numbers) >= 2 else numbers[0])
    return numbers, "fill" in text


def number(text: str) -> float:
    return float(re.match(r"-?[\d.]+", text).group(0))


def rotation(matrix: str) -> float:
    """The angle in degrees of a computed transform (a matrix or none)."""
    if matrix in ("none", ""):
        return 0.0
    a, b = (float(v) for v in re.match(r"matrix\(([^,]+),\s*([^,]+)", matrix).groups())
    return math.degrees(math.atan2(b, a))


def lit_segments(app, ident: str) -> int:
    """How many of a meter's segments are painted in a meter colour."""
    return app.js(
        "const segs = [...document.querySelectorAll(`#${arguments[0]} .hardware-segment`)];"
        "const off = getComputedStyle(segs[0]).getPropertyValue('--editor');"
        "const unlit = getComputedStyle(document.querySelector('#meter-off .hardware-segment')).backgroundColor;"
        "return segs.filter((s) => getComputedStyle(s).backgroundColor !== unlit).length;",
        ident,
    )


@pytest.mark.backend
@pytest.mark.parametrize("theme", SKINNED)
def test_the_studio_in_each_skinned_theme(app, theme):
    wear(app, theme)
    _needs.need(app)
    app.driver.set_window_rect(width=1600, height=1000)
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    assert app.call("add_audio_track", {"name": "Voice", "linkedTrack": None})["ok"]
    assert app.call("add_midi_track", {"name": "Keys", "program": 0, "drums": False})["ok"]
    app.wait_for("return document.querySelector('.arrange-row-header') !== null && document.querySelector('.transport') !== null;", 20)
    insert(app, GALLERY)
    settle(app)
    kit = BITMAP_SET[theme]

    # The transport on the panel bitmap with its 11px borders.
    assert f"{kit}-panel" in app.style(".transport", "border-image-source")
    assert [app.style(".transport", f"border-{side}-width") for side in ("top", "right", "bottom", "left")] == ["11px"] * 4
    assert number(app.style(".transport", "border-image-slice")) == 24
    assert app.js("return document.querySelector('.transport').getBoundingClientRect().height;") >= 54

    # Families choose their face; any other family gets the rack.
    faces = {f: app.style(f'.rig-tile[data-family="{f}"]', "border-image-source") for f in FAMILIES}
    for family in ("drive", "delay", "mod", "reverb"):
        assert f"{kit}-pedal-{family}" in faces[family], faces
    assert f"{kit}-amp-head" in faces["amp"]
    assert f"{kit}-rack" in faces["util"]
    assert slices(app.style('.rig-tile[data-family="amp"]', "border-image-slice")) == ([84, 22, 18, 22], True)
    assert slices(app.style('.rig-tile[data-family="util"]', "border-image-slice")) == ([22, 32, 22, 32], True)
    assert app.style('.rig-tile[data-family="amp"]', "border-image-width") == "44px 11px 9px"
    assert app.style('.rig-tile[data-family="amp"]', "padding-top") == "44px"
    # A switched-off tile is darkened, not faded.
    assert app.style('.rig-tile[data-family="reverb"]', "opacity") == "1"
    assert "brightness(0.6)" in app.style('.rig-tile[data-family="reverb"]', "filter")

    # Meters: nothing lit at 0, all twelve just above 11/12.
    assert lit_segments(app, "meter-off") == 0
    assert lit_segments(app, "meter-full") == 12

    # The knob at 0.5 points up, and the skirted bitmap carries the rotation.
    assert app.style("#mid-knob .hardware-knob", "--knob-angle") == "0deg"
    assert f"{kit}-knob-skirted" in app.style("#mid-knob .hardware-knob", "background-image")
    assert abs(rotation(app.style("#mid-knob .hardware-knob", "transform"))) < 0.01
    assert abs(rotation(app.style('.hardware-control[aria-label="pointer 1.0"] .hardware-knob', "transform")) - 135) < 0.01
    assert app.style("#mid-knob .hardware-ring", "display") == "none"

    # The VU needle turns −48° + √level × 96°.
    header_meter = ".arrange-row-header .mix-button:not(.master-gain-button) .header-meter"
    assert app.js(f"return document.querySelector({json.dumps(header_meter)}) !== null;"), "no mix button on the row headers"
    needle = (
        f"const m = document.querySelector({json.dumps(header_meter)});"
        "const s = getComputedStyle(m, '::after'); return [s.transform, s.transitionDuration, s.backgroundImage];"
    )
    for level, angle in ((0, -48), (0.25, 0), (1, 48)):
        # What the meter writes for a level (the needle eases there in 0.18 s).
        app.js(f"document.querySelector({json.dumps(header_meter)}).style.setProperty('--needle', String(Math.sqrt(arguments[0])));", level)
        # The ease is brought to its end rather than waited for: a loaded machine can hold the
        # window's frames back, and the transition with them (its duration is checked below).
        app.js("document.getAnimations().forEach((a) => a.finish());")
        wait_until(lambda: abs(rotation(app.js(needle)[0]) - angle) < 0.01, 5)
    turned = app.js(needle)
    assert turned[1] == "0.18s"
    assert "vu-needle" in turned[2] or turned[2].startswith('url("data:image/png'), turned

    shot(app, f"skin-{theme}.png")


@pytest.mark.backend
def test_tweed_57_and_brownface_tweed_differ_only_in_the_frame_cloth_and_warm_restyle(app):
    """The style-sheet rules alone (no theme document's inline tokens), compared element by
    element over the studio and the added views."""
    insert(app, GALLERY)
    props = ["border-image-source", "border-image-slice", "border-image-width", "background-image", "background-color", "transform", "filter", "box-shadow", "padding-top", "outline-style", "color"]
    read = (
        "const props = arguments[0]; const out = {};"
        "const els = [...document.querySelectorAll('.app-shell, main.app, .transport, .transport button, .transport .bar-label, .arrange-row-header,"
        " .rig-tile, .rig-switch, .hardware-knob, .hardware-handle, .hardware-segment, .mixer-strip, .mixer-strip button, .session-view, .session-slot,"
        " .sound-browser, .browser-categories button, .browser-results, .bottom-bar, .destination-bar, .studio-shell, .device-pane')];"
        "els.forEach((e, i) => { const s = getComputedStyle(e); const key = i + ' ' + e.tagName.toLowerCase() + '.' + String(e.className).split(' ').join('.');"
        "  out[key] = Object.fromEntries(props.map((p) => [p, s.getPropertyValue(p)]));"
        "  out[key].parentColor = e.parentElement ? getComputedStyle(e.parentElement).color : '';"
        "});"
        "return out;"
    )

    # Both themes are read in one script, with transitions off while it runs: the page cannot
    # change between the two readings (a loaded machine used to let a late render add or restyle
    # an element there), and no colour is read halfway through its transition.
    both = app.js(
        "const root = document.documentElement; const calm = document.createElement('style');"
        "calm.textContent = '*, *::before, *::after { transition: none !important; animation: none !important; }';"
        "document.head.appendChild(calm);"
        "const read = (theme) => { root.setAttribute('data-theme', theme); root.style.setProperty('color-scheme', 'dark'); return (() => {" + read + "})(); };"
        "const out = [read('tweed-57'), read('brownface-tweed')]; calm.remove(); return out;",
        props,
    )
    tweed, brown = both
    assert tweed.keys() == brown.keys()
    differing = {}
    for key in tweed:
        for prop in props:
            # A colour only where the element sets its own: text inherited from the root areas
            # takes the warm restyle's ink.
            if prop == "color" and any(side[key]["color"] == side[key]["parentColor"] for side in (tweed, brown)):
                continue
            if tweed[key][prop] != brown[key][prop]:
                differing.setdefault(key.split(" ", 1)[1], set()).add(prop)
    # The frame: the shell's tolex padding, ring and glow, the frame's chrome over it, and the
    # outlined shells; the grille cloth under the main column and the device pane; the warm
    # restyle: text on the root areas, and the faces' own metal and switch; and tweed-57's own
    # legibility fix of the session's text.
    allowed = {
        "div.session-view": {"color"},
        "div.app-shell": {"padding-top", "background-image", "background-color", "box-shadow", "color"},
        "main.app": {"background-image", "background-color", "color"},
        "div.device-pane": {"background-image", "background-color"},
        "div.studio-shell": {"outline-style", "box-shadow", "color"},
        "nav.destination-bar": {"outline-style", "box-shadow"},
        "header.destination-bar": {"outline-style", "box-shadow"},
        "span.hardware-handle": {"background-image"},
    }
    unexpected = {k: sorted(v - allowed.get(k, set())) for k, v in differing.items() if v - allowed.get(k, set())}
    assert unexpected == {}, differing
    # The frame is there in the one and not the other.
    assert {"padding-top", "box-shadow"} <= differing.get("div.app-shell", set()), differing


@pytest.mark.backend
@pytest.mark.parametrize("theme", ["blackface-65", "brownface-tweed"])
def test_the_chrome_frame_lets_clicks_through_at_its_corners(app, theme):
    wear(app, theme)
    frame = app.js(
        "const s = getComputedStyle(document.querySelector('.app-shell'), '::after');"
        "return [s.zIndex, s.pointerEvents, s.borderImageSource.slice(0, 27), s.borderImageSlice, s.position, s.borderTopWidth];"
    )
    assert frame == ["100", "none", 'url("data:image/png;base64,', "36", "fixed", "36px"], frame
    assert app.style(".app-shell", "padding-top") == "18px"
    # A button under the top-left corner cap takes the click.
    app.js(
        "const b = document.createElement('button'); b.id = 'under-corner'; b.textContent = 'x';"
        "Object.assign(b.style, {position: 'fixed', left: '4px', top: '4px', width: '24px', height: '24px', zIndex: '60'});"
        "b.onclick = () => { b.dataset.clicked = 'yes'; }; document.body.append(b);"
    )
    settle(app)
    app.js("document.elementFromPoint(12, 12).click();")
    assert app.js("return document.getElementById('under-corner').dataset.clicked === 'yes';")


def ring_extent(picture: Image.Image, box: dict) -> float:
    """The angular extent, in degrees, of the accent-hued part of a knob's ring: the ring at 75 % of
    the radius sampled every degree from the knob's start (225° clockwise from the top)."""
    ratio = box["ratio"]
    cx, cy = (box["x"] + box["w"] / 2) * ratio, (box["y"] + box["h"] / 2) * ratio
    # The ring is the outer band of its element (inset 9 %), from 65 % of the gradient's
    # farthest-corner radius out: 0.377 to 0.41 of the knob's width from the centre.
    radii = [f * box["w"] * ratio for f in (0.386, 0.393, 0.400)]
    lit = 0
    for step in range(360):
        # Clockwise from the top, starting at the lower left.
        a = math.radians(225 + step)
        for radius in radii:
            x, y = cx + radius * math.sin(a), cy - radius * math.cos(a)
            r, g, b = (v / 255 for v in picture.getpixel((int(round(x)), int(round(y))))[:3])
            h, s, v = colorsys.rgb_to_hsv(r, g, b)
            # The accent #70c5ca: a cyan hue, well saturated.
            if 0.45 < h < 0.56 and s > 0.3 and v > 0.5:
                lit += 1
                break
    return lit


@pytest.mark.parametrize("value,extent", [(0, 0), (0.5, 135), (1, 270)])
def test_the_drawn_knob_ring_sweeps_with_the_value(app, value, extent):
    app.set_root_theme("studio-dark", "dark", {"accent": "#70c5ca", "border": "#43474d"})
    insert(
        app,
        '<div id="lone" data-css="position: fixed; left: 100px; top: 100px; padding: 20px; z-index: 90; background: #1c1c1e">'
        + knob(value).replace('data-size="medium"', 'data-size="large"')
        + "</div>",
    )
    settle(app)
    box = app.js("const r = document.querySelector('#lone .hardware-knob').getBoundingClientRect(); return {x: r.left, y: r.top, w: r.width, h: r.height, ratio: window.devicePixelRatio};")
    assert box["w"] == 94
    picture = Image.open(fresh_shot(app, f"knob-{value}.png")).convert("RGB")
    assert abs(ring_extent(picture, box) - extent) <= 5


FLAT = ["studio-dark", "studio-light", "midnight", "sunburst-studio", "fernhollow", "high-contrast"]
FACES = (
    '<div id="faces" data-css="position: fixed; left: 40px; top: 120px; z-index: 90; display: flex; flex-wrap: wrap; gap: 10px;'
    ' width: 760px; padding: 16px; background: var(--panel); border: 1px solid var(--border)">'
    f'{knob(0.0)}{knob(0.35)}{knob(0.5, "pointer")}{knob(1.0, "selector")}'
    f'{face("toggle", 0)}{face("toggle", 1)}{face("button", 0)}{face("button", 1, "lit-button")}{face("fader", 0)}{face("fader", 1, "full-fader")}'
    f'{face("meter", 0.3)}{face("meter", 1)}'
    '<div class="plugin-panel-control" data-kind="knob" data-css="width: 160px"><span class="plugin-control-label">Disabled</span>'
    + knob(0.7).replace('tabindex="0"', 'tabindex="-1" aria-disabled="true"')
    + "</div></div>"
)


def test_the_drawn_faces_in_every_other_theme(app):
    """The faces are drawn in the themes without skins too: the four knob layers are shown, the
    lit button sinks 2px, the full fader's handle stops 8px from the right and a disabled control
    in a plug-in panel fades its face alone; a screenshot of each."""
    insert(app, FACES)
    for flat in FLAT:
        app.set_root_theme(flat, "light" if flat == "studio-light" else "dark")
        settle(app)
        assert app.style("#faces .hardware-knob .hardware-ring", "display") == "block"
        assert "conic-gradient" in app.style("#faces .hardware-knob .hardware-ring", "background-image")
        assert app.style("#faces .hardware-knob", "background-image") == "none"
        assert app.style("#lit-button .hardware-handle", "transform") == "matrix(1, 0, 0, 1, 0, 2)"
        handle = app.js(
            "const f = document.querySelector('#full-fader .hardware-face').getBoundingClientRect();"
            "const h = document.querySelector('#full-fader .hardware-handle').getBoundingClientRect(); return f.right - h.right;"
        )
        assert abs(handle - 8) < 0.5
        assert app.style('.plugin-panel-control .hardware-control[aria-disabled="true"]', "opacity") == "1"
        assert app.style('.plugin-panel-control .hardware-control[aria-disabled="true"] .hardware-knob', "opacity") == "0.5"
        shot(app, f"faces-{flat}.png")
