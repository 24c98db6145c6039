"""The studio in a window of 1280 × 800 in the real program, with the demo song: the mixer with
the master loudness, Help > Keyboard shortcuts… and the device pane's pedalboard each fit, by
scrolling inside themselves or wrapping, in a flat and a skinned theme and in both densities;
nothing of them is cut off unseen, and what closes a dialog is in view. Then, at 1280 × 800 and
1600 × 1000 in a flat and a skinned theme: the mixer opened under the editor leaves it track 1's
whole lane, and track 1's lane is as tall as before once the mixer closes; and the browser's
Plug-ins list shows its first rows without scrolling. A screenshot of each."""

import pytest

from conftest import choose_theme, CommandNeeds, fresh_shot, menu_item, open_demo, settle, shot, show_plugin_list, view_option

_needs = CommandNeeds(
    {
        "test_panels_and_dialogs_fit_at_1280_by_800": ("demo_song", "open_document", "theme_set_current"),
        "test_the_mixer_leaves_the_editor_a_whole_track_and_gives_it_back": ("demo_song", "open_document", "theme_set_current"),
        "test_the_plugin_list_starts_in_view": ("demo_song", "open_document", "theme_set_current", "plugin_list"),
    }
)

# Elements whose own text is cut by their box (a clipped or ellipsised text the user cannot scroll
# to), below a root; each with its text.
CUT_TEXT = """
const root = document.querySelector(arguments[0]);
if (!root) return null;
const cut = [];
for (const el of [root, ...root.querySelectorAll('*')]) {
  const cs = getComputedStyle(el);
  if (cs.display === 'none' || cs.visibility !== 'visible') continue;
  const clips = cs.overflowX !== 'visible' && cs.overflowX !== 'auto' && cs.overflowX !== 'scroll';
  const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
  if (clips && own && el.scrollWidth > el.clientWidth + 1) cut.push(el.textContent.trim().slice(0, 40));
}
return cut;
"""

# Whether the root's content fits its box or the box scrolls to it (on both axes), and its box
# inside the window.
FITS = """
const el = document.querySelector(arguments[0]);
if (!el) return null;
const cs = getComputedStyle(el);
const r = el.getBoundingClientRect();
const scrolls = (axis) => ['auto', 'scroll'].includes(axis === 'x' ? cs.overflowX : cs.overflowY);
return {
  inWindow: r.left >= -1 && r.top >= -1 && r.right <= innerWidth + 1 && r.bottom <= innerHeight + 1,
  x: el.scrollWidth <= el.clientWidth + 1 || scrolls('x'),
  y: el.scrollHeight <= el.clientHeight + 1 || scrolls('y'),
  rect: [r.left, r.top, r.right, r.bottom], window: [innerWidth, innerHeight],
};
"""


def in_view(app, selector: str) -> bool:
    return app.js(
        "const e = document.querySelector(arguments[0]); if (!e) return false;"
        "const r = e.getBoundingClientRect();"
        "return r.width > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;",
        selector,
    )


def put_on(app, theme: str, density: str) -> None:
    """The theme chosen, and the density put on the root as a theme's density puts it."""
    choose_theme(app, theme)
    app.js("document.documentElement.setAttribute('data-density', arguments[0]);", density)
    settle(app)


@pytest.mark.backend
def test_panels_and_dialogs_fit_at_1280_by_800(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    app.driver.set_window_rect(width=1280, height=800)
    app.wait_for("return innerWidth <= 1280 && innerHeight <= 800;", 10)
    problems = []
    for theme, density in (("studio-dark", "compact"), ("studio-dark", "comfortable"), ("blackface-65", "compact"), ("tweed-57", "comfortable")):
        put_on(app, theme, density)
        name = f"{theme}-{density}"

        # The mixer in the device pane, with the master loudness at the end of its row.
        view_option(app, "Mixer")
        app.wait_for("return document.querySelector('.mixer-view .master-loudness') !== null;", 20)
        app.js("const v = document.querySelector('.mixer-view'); v.scrollLeft = v.scrollWidth;")
        settle(app)
        cut = app.js(CUT_TEXT, ".mixer-view .master-loudness")
        if cut:
            problems.append(f"{name}: the loudness panel cuts {cut}")
        fits = app.js(FITS, ".device-pane")
        if not (fits["x"] and fits["y"]):
            problems.append(f"{name}: the mixer's pane neither fits nor scrolls: {fits}")
        if not in_view(app, ".master-loudness button"):
            problems.append(f"{name}: the loudness panel's button is out of view")
        shot(app, f"small-mixer-{name}.png")

        # The device pane's pedalboard.
        view_option(app, "Devices")
        app.wait_for("return document.querySelector('.device-pane .devices-view') !== null;", 20)
        settle(app)
        fits = app.js(FITS, ".device-pane")
        if not (fits["x"] and fits["y"]):
            problems.append(f"{name}: the device pane neither fits nor scrolls: {fits}")
        cut = app.js(CUT_TEXT, ".device-pane")
        if cut:
            problems.append(f"{name}: the device pane cuts {cut}")
        shot(app, f"small-devices-{name}.png")

        # Help > Keyboard shortcuts…: inside the window, its list scrolling, its button in view.
        menu_item(app, "Help", "Keyboard shortcuts…", 10)
        app.wait_for("return document.querySelector('.dialog.shortcut-list') !== null;", 10)
        settle(app)
        fits = app.js(FITS, ".dialog.shortcut-list")
        if not fits["inWindow"] or not fits["y"]:
            problems.append(f"{name}: the shortcuts dialog does not fit: {fits}")
        if not in_view(app, ".dialog.shortcut-list > div:last-child button"):
            problems.append(f"{name}: the shortcuts dialog's button is out of view")
        shot(app, f"small-shortcuts-{name}.png")
        app.js("[...document.querySelectorAll('.dialog.shortcut-list button')].find((b) => b.textContent === 'Back to score').click();")
        app.wait_for("return document.querySelector('.dialog.shortcut-list') === null;", 10)
    assert not problems, "\n".join(problems)


THEMES = ["studio-dark", "sherbet-fade"]
SIZES = [(1280, 800), (1600, 1000)]

# Track 1's lane (its header block) and the tab viewport it is drawn in.
LANE = """
const viewport = document.querySelector('.tab-viewport');
const block = document.querySelector('.track-header-block');
if (!viewport || !block) return null;
const v = viewport.getBoundingClientRect(), b = block.getBoundingClientRect();
return {viewport: [v.top, v.bottom], lane: [b.top, b.bottom], height: b.height};
"""


def sized(app, theme: str, width: int, height: int) -> None:
    choose_theme(app, theme)
    app.driver.set_window_rect(width=width, height=height)
    app.wait_for(f"return innerWidth <= {width} && innerHeight <= {height};", 10)
    settle(app)


@pytest.mark.backend
def test_the_mixer_leaves_the_editor_a_whole_track_and_gives_it_back(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    problems = []
    for theme in THEMES:
        for width, height in SIZES:
            sized(app, theme, width, height)
            name = f"{theme}-{width}x{height}"
            app.js("const s = document.querySelector('.tab-scroll'); if (s) s.scrollTop = 0;")
            settle(app)
            before = app.js(LANE)
            assert before, f"{name}: no track lane"
            view_option(app, "Mixer")
            app.wait_for("return document.querySelector('.mixer-view') !== null;", 20)
            settle(app)
            fresh_shot(app, f"small-mixer-room-{name}.png")
            shown = app.js(LANE)
            if shown["lane"][0] < shown["viewport"][0] or shown["lane"][1] > shown["viewport"][1] + 1:
                problems.append(f"{name}: with the mixer open track 1's lane {shown['lane']} is not inside the editor {shown['viewport']}")
            if abs(shown["height"] - before["height"]) > 1:
                problems.append(f"{name}: the mixer squeezed track 1's lane from {before['height']} to {shown['height']} px")
            view_option(app, "Mixer")
            app.wait_for("return document.querySelector('.mixer-view') === null;", 20)
            settle(app)
            fresh_shot(app, f"small-mixer-closed-{name}.png")
            after = app.js(LANE)
            if abs(after["height"] - before["height"]) > 1:
                problems.append(f"{name}: after the mixer track 1's lane is {after['height']} px, was {before['height']}")
    assert not problems, "\n".join(problems)


# A row's first line, with the row's padding.
FIRST_LINE = 24

# The browser's column, its scrolling results and the Plug-ins list's first rows.
PLUGIN_ROWS = """
const results = document.querySelector('.sound-browser .browser-results');
const rows = [...document.querySelectorAll('.sound-browser .plugin-tree .tree-toggle, .sound-browser .plugin-tree .plugin-row')].slice(0, 2);
if (!results || rows.length === 0) return null;
const r = results.getBoundingClientRect();
return {results: [r.top, Math.min(r.bottom, innerHeight)], scrolled: results.scrollTop,
        rows: rows.map((e) => { const q = e.getBoundingClientRect(); return [q.top, q.bottom, e.textContent.trim().slice(0, 30)]; })};
"""


@pytest.mark.backend
def test_the_plugin_list_starts_in_view(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    show_plugin_list(app)
    problems = []
    for theme in THEMES:
        for width, height in SIZES:
            sized(app, theme, width, height)
            if not app.js("return document.querySelector('.sound-browser .plugin-tree') !== null;"):
                app.js("[...document.querySelectorAll('.browser-categories button')].find((e) => e.textContent === 'Plug-ins').click();")
            app.wait_for("return document.querySelector('.sound-browser .plugin-tree .tree-toggle') !== null;", 60)
            app.js("document.querySelector('.sound-browser .browser-results').scrollTop = 0;")
            settle(app)
            found = app.js(PLUGIN_ROWS)
            fresh_shot(app, f"small-plugin-list-{theme}-{width}x{height}.png")
            top, bottom = found["results"]
            # Each row's first line at least: a plug-in's row may run on below with its blurb.
            for row_top, row_bottom, text in found["rows"]:
                if row_top < top - 1 or min(row_bottom, row_top + FIRST_LINE) > bottom + 1:
                    problems.append(f"{theme} at {width} × {height}: the list's row {text!r} at {row_top:.0f}–{row_bottom:.0f} is out of the column's view {top:.0f}–{bottom:.0f}")
    assert not problems, "\n".join(problems)
