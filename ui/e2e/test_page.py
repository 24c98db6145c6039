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


@pytest.mark.backend
def test_native_dialogs_answer_from_the_queue(app):
    app.answer_dialog(True)
    app.answer_dialog(False)
    app.answer_dialog("/tmp/song.kve")
    message = {"title": "Tunvale", "message": "Replace the song?", "kind": "warning", "buttons": "ok_cancel", "okLabel": "Yes", "cancelLabel": "No"}
    assert app.call("dialog.message", message, kind="shell") == {"ok": True, "value": True}
    assert app.call("dialog.message", message, kind="shell") == {"ok": True, "value": False}
    assert app.call("dialog.open", {"title": "Open", "filters": [{"name": "Songs", "extensions": ["kve"]}]}, kind="shell") == {"ok": True, "value": "/tmp/song.kve"}


@pytest.mark.backend
def test_a_window_the_front_end_opens_is_driven_too(app):
    main = app.driver.current_window_handle
    created = app.call("webview.create", {"label": "mixer", "url": "index.html#mixer", "title": "Mixer · Tunvale", "width": 1100, "height": 460, "minWidth": 480, "minHeight": 260, "visible": True, "dragDrop": True}, kind="shell")
    assert created == {"ok": True, "value": None}
    app.wait_for("return true;")
    handles = [h for h in app.driver.window_handles if h != main]
    assert len(handles) == 1
    app.driver.switch_to.window(handles[0])
    app.wait_for("return document.querySelector('main.app.mixer-window') !== null;")
    assert app.driver.title == "Mixer · Tunvale"
    app.driver.switch_to.window(main)
