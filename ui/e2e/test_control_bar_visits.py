"""The control bar after the other destinations and views, in the real program with the demo song:
at 1600 × 1000, 1400 × 860 and 1280 × 800, the Studio is left for Library, Artists and Community
and for the Session view and the mixer, and each time it comes back its groups (tempo, speed, the
transport, the position, Arrange/Session and the status) are all shown, none hidden for want of
room; a screenshot of the bar each time."""

import pytest

from conftest import CommandNeeds, open_demo, settle, shot, view_option, wait_until

_needs = CommandNeeds({"test_the_control_bar_keeps_its_groups_after_every_destination_and_view": ("demo_song", "open_document")})

GROUPS = ["bar-tempo", "bar-practice", "bar-transport", "bar-position", "bar-view", "bar-status"]
SIZES = [(1600, 1000), (1400, 860), (1280, 800)]

# Each group of the bar: whether it is marked empty, and the width of what it shows.
BAR = """
return [...document.querySelectorAll('.transport .bar-group')].map((g) => ({
  name: [...g.classList].find((c) => c.startsWith('bar-') && c !== 'bar-group' && c !== 'bar-empty'),
  empty: g.classList.contains('bar-empty'),
  width: g.getBoundingClientRect().width,
}));
"""


def go(app, destination: str) -> None:
    app.js(
        "[...document.querySelectorAll('.destinations .destination')].find((e) => e.textContent.trim() === arguments[0]).click();",
        destination,
    )
    app.wait_for(
        "return [...document.querySelectorAll('.destinations .destination')].some((e) => e.textContent.trim() === arguments[0] && e.getAttribute('aria-current') === 'page');".replace(
            "arguments[0]", repr(destination)
        ),
        10,
    )
    settle(app)


def view(app, name: str) -> None:
    """Chooses the view of the control bar's Arrangement / Session switch."""
    button = f".transport .view-switch button[data-view-drop={name!r}]"
    app.js(f"document.querySelector({button!r}).click();")
    app.wait_for(f"return document.querySelector({button!r}).getAttribute('aria-pressed') === 'true';", 10)
    settle(app)


def groups_shown(app) -> list[str]:
    """The groups of the bar that are missing, marked empty or drawn without width."""
    groups = {g["name"]: g for g in app.js(BAR)}
    return [name for name in GROUPS if name not in groups or groups[name]["empty"] or groups[name]["width"] < 8]


@pytest.mark.backend
def test_the_control_bar_keeps_its_groups_after_every_destination_and_view(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    problems = []
    for width, height in SIZES:
        app.driver.set_window_rect(width=width, height=height)
        settle(app)
        wait_until(lambda: not groups_shown(app), 10)
        visits = [("Library", "destination"), ("Artists", "destination"), ("Community", "destination"), ("session", "view"), ("Mixer", "pane")]
        for name, kind in visits:
            if kind == "destination":
                go(app, name)
                shot(app, f"bar-visit-{width}x{height}-{name.lower()}.png")
                go(app, "Studio")
            elif kind == "view":
                view(app, name)
                shot(app, f"bar-visit-{width}x{height}-{name}.png")
                view(app, "arrangement")
            else:
                view_option(app, name)
                app.wait_for("return document.querySelector('.mixer-view') !== null;", 20)
                settle(app)
                view_option(app, name)
                app.wait_for("return document.querySelector('.mixer-view') === null;", 20)
            settle(app)
            try:
                wait_until(lambda: not groups_shown(app), 5)
            except AssertionError:
                problems.append(f"{width} × {height}, back from {name}: {', '.join(groups_shown(app))} hidden")
            shot(app, f"bar-after-{name.lower()}-{width}x{height}.png")
    assert not problems, "\n".join(problems)
