"""The page in the real program: it opens, and commands answer through the bridge."""

import pytest


@pytest.mark.backend
def test_the_page_opens_and_commands_answer(app):
    assert app.driver.title == "Tunvale"
    assert app.js("return document.querySelector('.app-shell .destination-bar') !== null;")
    assert app.call("startup_path") == {"ok": True, "value": None}
    assert app.call("no_such_command") == {"ok": False, "reason": "Command no_such_command not found"}


@pytest.mark.backend
def test_the_page_comes_from_the_app_and_not_from_disk(app):
    url = app.js("return location.href;")
    assert not url.startswith(("file:", "http:", "https:")), url
    assert app.js("return location.pathname;") in ("/", "/index.html")
