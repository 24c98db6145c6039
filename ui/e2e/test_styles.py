"""The style sheet in the real web view: themes, dark islands, the primary button, breakpoints and
the studio views' rules, on markup each test adds."""

import re

import pytest

DARK_ISLANDS = ["transport", "device-pane", "dialog", "hub"]


def rgb(text):
    """The red, green and blue bytes of a computed colour (rgb() or a mixed color(srgb …))."""
    m = re.match(r"rgba?\((\d+),\s*(\d+),\s*(\d+)", text)
    if m:
        return tuple(int(v) for v in m.groups())
    m = re.match(r"color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)", text)
    assert m, text
    return tuple(round(float(v) * 255) for v in m.groups())


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def test_an_unknown_theme_gets_its_inline_tokens_the_default_logo_and_nothing_else(app):
    default_logo = app.style(":root", "--tunvale-logo")
    app.set_root_theme("my-own-theme", "dark", {"editor": "#102030", "accent": "#ff8800"})
    app.build({"class": "dialog", "children": [{"tag": "select"}]})
    assert app.style(":root", "--editor") == "#102030"
    assert app.style(":root", "--tunvale-logo") == default_logo
    assert app.style(":root", "--ri-key-up") == ""
    # High contrast's select border does not apply to another theme.
    assert app.style(".dialog select", "border-top-color") != app.style(":root", "color")
    app.set_root_theme("blackface-65", "dark")
    assert app.style(":root", "--tunvale-logo") != default_logo
    assert "blackface-key-up" in app.style(":root", "--ri-key-up")


@pytest.mark.parametrize("island", DARK_ISLANDS)
def test_light_themes_keep_dark_islands_until_a_dark_theme_comes(app, island):
    app.build({"class": island, "text": "island"})
    app.set_root_theme("studio-light", "light", {"editor": "#fafafa", "ink": "#111111"})
    assert app.style(f".{island}", "color-scheme") == "dark"
    assert app.style(f".{island}", "--editor") == "#1c1c1e"
    assert near(rgb(app.style(f".{island}", "color")), (0xE5, 0xE5, 0xE2))
    app.set_root_theme("midnight", "dark", {"editor": "#0a0f1e"})
    assert app.style(f".{island}", "--editor") == "#0a0f1e"
    assert app.style(f".{island}", "color-scheme") != "dark" or app.style(":root", "color-scheme") == "dark"


def test_sherbet_fade_has_no_dark_islands(app):
    app.build({"class": "dialog", "text": "dialog"})
    app.set_root_theme("sherbet-fade", "light", {"editor": "#ffffff"})
    assert app.style(".dialog", "--editor") == "#ffffff"


def test_a_dialog_in_a_light_theme_is_dark(app):
    app.set_root_theme("studio-light", "light", {"panel": "#f0f0f0"})
    app.build({"class": "scrim", "children": [{"tag": "section", "class": "dialog", "text": "Dialog"}]})
    assert rgb(app.style(".dialog", "background-color")) == (0x25, 0x2A, 0x2D)
    assert app.style(".dialog", "--panel") == "#212225"


@pytest.mark.parametrize("accent,dark_text", [("#f2e98a", True), ("#9fe7ec", True), ("#1f3a8a", False), ("#a61865", False)])
def test_the_primary_button_prints_dark_text_on_a_pale_accent_and_white_on_a_deep_one(app, accent, dark_text):
    app.set_root_theme("studio-dark", "dark", {"accent": accent})
    app.build({"tag": "button", "class": "primary", "text": "OK"})
    colour = app.style("button.primary", "color")
    r, g, b = rgb(colour) if colour.startswith("rgb") else _oklch_to_rgb(app, colour)
    brightness = (r + g + b) / 3
    assert (brightness < 80) if dark_text else (brightness > 200), colour


def _oklch_to_rgb(app, colour):
    # Resolves any colour the engine reports through a canvas.
    return tuple(app.js(
        "const c = document.createElement('canvas').getContext('2d'); c.fillStyle = arguments[0]; c.fillRect(0, 0, 1, 1);"
        "return Array.from(c.getImageData(0, 0, 1, 1).data.slice(0, 3));",
        colour,
    ))


@pytest.mark.parametrize("width,shown", [(1350, False), (1351, True)])
def test_the_header_toolbar_hides_at_1350_pixels(app, width, shown):
    app.build({"tag": "main", "class": "app", "children": [{"tag": "header", "class": "studio-header", "children": [{"class": "header-toolbar", "children": [{"tag": "button", "text": "+"}]}]}]})
    app.set_inner_width(width)
    assert (app.style(".header-toolbar", "display") != "none") is shown


def test_the_studio_column_keeps_700_pixels_in_a_narrow_window(app):
    if not app.page_only:
        pytest.skip("the program's main window is never narrower than its minimum of 720 pixels")
    app.build({"class": "app-shell", "attrs": {"id": "narrow"}, "children": [{"tag": "main", "class": "app"}]})
    app.set_inner_width(640)
    assert app.js("return document.querySelector('#narrow main.app').getBoundingClientRect().width;") == 700


def test_a_clip_without_a_colour(app):
    app.set_root_theme("studio-dark", "dark", {"editor": "#1c1c1e"})
    app.build({"class": "arrange-row audio", "children": [
        {"class": "arrange-row-clips", "children": [{"class": "arrange-clip", "attrs": {"id": "plain"}}]},
        {"class": "arrange-row-body clip-lane", "children": [{"class": "arrange-row-clips", "children": [{"class": "arrange-clip", "attrs": {"id": "laned"}}]}]},
    ]})
    assert rgb(app.style("#plain", "background-color")) == (0x3B, 0x6F, 0x74)
    # 55 % of #6b7c93 mixed into #1c1c1e.
    expected = tuple(round(0.55 * a + 0.45 * b) for a, b in zip((0x6B, 0x7C, 0x93), (0x1C, 0x1C, 0x1E)))
    assert near(rgb(app.style("#laned", "background-color")), expected, 2)
    assert rgb(app.style("#laned", "border-top-color")) == (0x6B, 0x7C, 0x93)


@pytest.mark.parametrize("theme", ["studio-dark", "high-contrast", "synthwave", "brownface-tweed", "sherbet-fade"])
def test_an_armed_track_is_red_in_every_theme(app, theme):
    app.set_root_theme(theme, "light" if theme == "sherbet-fade" else "dark")
    app.build({"class": "arrange-row audio", "children": [{"class": "arrange-row-header", "children": [
        {"tag": "button", "class": "arm", "attrs": {"aria-pressed": "true"}, "text": "●"},
    ]}]})
    assert rgb(app.style(".arm", "background-color")) == (0xC2, 0x3B, 0x3B)
    assert rgb(app.style(".arm", "color")) == (255, 255, 255)


def test_a_folded_row_keeps_mute_and_solo_and_hides_the_rest(app):
    app.build({"class": "arrange-row audio folded", "children": [{"class": "arrange-row-header", "children": [
        {"class": "arrange-row-name-line", "children": [{"class": "arrange-row-name", "text": "Guitar"}]},
        {"class": "mute-solo small", "children": [{"tag": "button", "class": "mute", "text": "M"}, {"tag": "button", "class": "solo", "text": "S"}]},
        {"tag": "button", "class": "input-button", "text": "In"},
        {"class": "track-sends", "text": "Sends"},
        {"class": "header-mixer", "text": "Mixer"},
    ]}]})
    visible = {sel: app.style(f".arrange-row.folded {sel}", "display") != "none" for sel in (".mute", ".solo", ".input-button", ".track-sends", ".header-mixer", ".arrange-row-name-line")}
    assert visible == {".mute": True, ".solo": True, ".input-button": False, ".track-sends": False, ".header-mixer": False, ".arrange-row-name-line": False}
    assert app.js("return document.querySelector('.arrange-row.folded').getBoundingClientRect().height;") == 26
