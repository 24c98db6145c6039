"""The main window on a screen smaller than its first size (1280 × 800, with no window manager to
fit it): it opens within the screen, so the control bar's right end (the status and the audio
badge) is in view, with the demo song open. A screenshot of the screen-sized window.

The CMake of the end-to-end tests gives this file the screen its marker line below names."""
# Xvfb screen: 1280x800

import pytest

from conftest import CommandNeeds, open_demo, settle, shot

_needs = CommandNeeds({"test_the_window_opens_within_a_small_screen": ("demo_song", "open_document")})

# The rightmost edge of what the control bar shows, against the page's width.
RIGHT_EDGE = """
let right = 0;
for (const el of document.querySelectorAll('.transport *')) {
  const r = el.getBoundingClientRect();
  if (r.width > 0 && r.height > 0) right = Math.max(right, r.right);
}
return {right: right, width: window.innerWidth, screen: [screen.width, screen.height]};
"""


@pytest.mark.backend
def test_the_window_opens_within_a_small_screen(app):
    open_demo(app, _needs, ".transport", ".tab-viewport")
    settle(app)
    rect = app.driver.get_window_rect()
    seen = app.js(RIGHT_EDGE)
    shot(app, "small-screen-1280x800.png")
    assert seen["screen"] == [1280, 800], seen
    assert rect["x"] + rect["width"] <= 1280 and rect["y"] + rect["height"] <= 800, rect
    assert seen["right"] <= seen["width"] + 1, seen
