"""Help topics and Ask in the real program, in one start with a song: F1 opens "Getting started"
and "Recording" shows its two headings; Ask, with the assistant's fake model server installed in
the test's data folder (a loopback process whose every chat answers "3"), says the model is
installed and shows the third candidate it was offered; "Remove it" brings back the download
offer, after which "How do I record my guitar?" shows the closest answer with its steps, and a
"Show me" button runs its palette entry (the metronome switch). The destination bar's Ask button
opens Ask too. Help, the model panel and an answer (ask-answer.png) are kept as screenshots.
Without the fake server's script the model part skips."""

import json
import shutil
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from conftest import CommandNeeds, click_button, settle, shot, wait_until

ROOT = Path(__file__).resolve().parents[2]
SONG = ROOT / "fuzz" / "corpus" / "kve" / "one_track_105.kve"
FAKE_SERVER = ROOT / "apps" / "desktop" / "tests" / "ask" / "fake_llama_server.py"
BASE = ("startup_path", "open_document", "current_document", "transport_settings")
# The assistant's commands looked up among the program's (ask_remove, ask_install and ask_cancel
# came with these).
ASK = ("ask_status", "ask_chat", "ask_install_file")
NEEDS = {"test_help_topics_and_ask": BASE + ASK}
_needs = CommandNeeds(NEEDS)

SET = (
    "const set = (el, v) => { Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, v);"
    " el.dispatchEvent(new Event('input', {bubbles: true})); };"
)


def song_copy(tmp_path: Path) -> str:
    target = tmp_path / "song.kve"
    shutil.copyfile(SONG, target)
    return str(target)


@pytest.fixture
def model(home):
    """The fake model server installed where the program keeps Ask's AI: its program as
    "llama-server" and its script (every chat answers "3") as "model.gguf"."""
    if not FAKE_SERVER.exists():
        pytest.skip(f"no fake model server at {FAKE_SERVER}")
    folder = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale" / "Ask"
    folder.mkdir(parents=True)
    program = folder / "llama-server"
    program.write_text("#!/usr/bin/python3\n" + FAKE_SERVER.read_text(), encoding="utf-8")
    program.chmod(0o755)
    reply = {"choices": [{"message": {"role": "assistant", "content": "3"}}]}
    (folder / "model.gguf").write_text(json.dumps({"chat": {"body": json.dumps(reply)}}), encoding="utf-8")
    return folder


def menu(app, title: str, label: str) -> None:
    app.js("document.querySelector('.tab-scroll').focus();")
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", title)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;", 10)
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled {title} menu item {label}"


def ask(app, question: str) -> None:
    assert app.js(SET + "const f = document.querySelector('.ask-form textarea'); if (!f) return false; set(f, arguments[0]); return true;", question)
    app.js("document.querySelector('.ask-form textarea').focus();")
    ActionChains(app.driver).send_keys(Keys.ENTER).perform()


def text(app, selector: str):
    return app.js("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", selector)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_help_topics_and_ask(model, app):
    _needs.need(app)
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 30)
    wait_until(lambda: app.call("transport_settings", {"settings": {}})["ok"], 30)
    settle(app)

    # F1 opens the Help at its first topic; Recording shows its headings.
    app.js("document.querySelector('.tab-scroll').focus();")
    ActionChains(app.driver).send_keys(Keys.F1).perform()
    app.wait_for("return document.querySelector('.dialog.help-topics') !== null;", 10)
    assert text(app, ".help-topics h2") == "Getting started"
    assert text(app, ".help-topics [aria-pressed=true]") == "Getting started"
    click_button(app, "Recording", ".help-topics nav")
    app.wait_for("return document.querySelector('.help-topics h2').textContent === 'Recording';", 10)
    headings = app.js("return [...document.querySelectorAll('.help-topics-content h4')].map((h) => h.textContent);")
    assert headings == ["Your guitar or a microphone", "A MIDI keyboard or e-drums"]
    settle(app)
    shot(app, "help-topics.png")
    click_button(app, "Close help", ".help-topics")
    app.wait_for("return document.querySelector('.dialog.help-topics') === null;", 10)

    # With the model installed it picks the third of the candidates it was offered.
    menu(app, "Help", "Ask about Tunvale…")
    app.wait_for("return document.querySelector('.ask-model-installed') !== null;", 20)
    assert text(app, ".ask-model-installed").startswith("Ask's AI is installed on this computer (")
    ask(app, "How do I record my guitar?")
    app.wait_for("return document.querySelector('.ask-title') !== null;", 60)
    chats = [json.loads(line) for line in (model / "chats.log").read_text().splitlines()]
    assert len(chats) == 1
    messages = json.loads(chats[0]["body"])["messages"]
    user = next(m["content"] for m in messages if m["role"] == "user")
    offered = [line.split(". ", 1)[1].split(": ", 1)[0] for line in user.split("\n") if line[:1].isdigit()]
    assert len(offered) == 8, user
    assert text(app, ".ask-title") == offered[2]
    assert text(app, ".ask-closest") is None
    settle(app)
    shot(app, "ask-model.png")

    # Removed, the panel offers the download again and Ask answers by its ranking alone.
    click_button(app, "Remove it", ".ask-model-installed")
    app.wait_for("return [...document.querySelectorAll('.ask-model[role=group] button')].some((b) => b.textContent.startsWith(\"Download Ask's AI (\"));", 20)
    assert text(app, ".ask-model-installed") is None
    assert not (model / "model.gguf").exists()
    ask(app, "How do I record my guitar?")
    app.wait_for("return document.querySelector('.ask-closest') !== null;", 20)
    assert text(app, ".ask-closest") == "Closest answer:"
    assert text(app, ".ask-title") == "Record my guitar"
    steps = app.js("return [...document.querySelectorAll('.ask-answer li')].map((li) => li.textContent);")
    assert steps[0] == "Add a track to record on: + Track > Audio.", steps
    assert len(steps) == 3
    assert text(app, ".ask-read-more button") == "Recording"
    settle(app)
    shot(app, "ask-answer.png")

    # Show me runs the palette entry the answer names, and Ask closes.
    before = app.call("transport_settings", {"settings": {}})["value"]["metronome"]
    ask(app, "How do I turn on the metronome?")
    app.wait_for("return [...document.querySelectorAll('.ask-showme button')].some((b) => b.textContent.startsWith('Show me: Metronome'));", 20)
    app.js("[...document.querySelectorAll('.ask-showme button')].find((b) => b.textContent.startsWith('Show me: Metronome')).click();")
    app.wait_for("return document.querySelector('.ask-panel') === null;", 10)
    assert wait_until(lambda: app.call("transport_settings", {"settings": {}})["value"]["metronome"] != before), "the metronome did not flip"

    # The destination bar's Ask button sends tunvale-ask, which opens Ask; Escape closes it.
    app.js("window.dispatchEvent(new Event('tunvale-ask'));")
    app.wait_for("return document.querySelector('.ask-panel') !== null;", 10)
    ActionChains(app.driver).send_keys(Keys.ESCAPE).perform()
    app.wait_for("return document.querySelector('.ask-panel') === null;", 10)
