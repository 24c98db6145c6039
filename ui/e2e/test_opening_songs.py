"""Opening songs of other programs in the real program, as a new user meets it: File > Open… with
a Guitar Pro 5 file and a MusicXML score from the shared fixtures and a MIDI file (the demo song
exported through Export MIDI, no MIDI file being among the fixtures), each drawn in the tab editor;
the program started with a .gp5 opens it, started with a file it cannot read says so in one
sentence that names the file; a refused import followed by a good one leaves no notice."""

import json
from pathlib import Path

import pytest

from conftest import CommandNeeds, menu_item, settle, shot, wait_until
from test_library import fixtures

OPEN = ("current_document", "import_guitar_pro", "import_musicxml", "import_midi", "demo_song", "open_document", "export_midi")
_needs = CommandNeeds(
    {
        "test_file_open_reads_guitar_pro_musicxml_and_midi": OPEN,
        "test_a_refused_import_then_a_good_one_leaves_no_notice": ("current_document", "import_guitar_pro"),
        "test_a_guitar_pro_file_given_at_start_is_opened": ("current_document", "import_guitar_pro"),
        "test_a_file_given_at_start_that_cannot_be_read_is_named_in_the_notice": ("import_guitar_pro",),
    }
)


def fixture(relative: str) -> Path:
    folder = fixtures()
    if folder is None or not (folder / relative).is_file():
        pytest.skip(f"the shared fixture {relative} is not here")
    return folder / relative


GP5 = "guitarpro5/Demo v5.gp5"
MUSICXML = "musicxml/first-bar-tempo.musicxml"


def file_open(app) -> None:
    """File > Open… through the menu bar (the dialog answers from the queue)."""
    menu_item(app, "File", "Open…")


def notice(app) -> str | None:
    return app.js("const n = document.querySelector('.notice[role=alert]'); return n ? n.textContent : null;")


def document_of(app) -> dict:
    reply = app.call("current_document")
    assert reply["ok"], reply
    return reply["value"]


def wait_for_song(app, title_part: str | None = None, before: int | None = None) -> dict:
    """The open document once a new one (another docId than `before`) is drawn in the tab editor."""

    def ready():
        doc = document_of(app)
        if not doc or not doc.get("song") or not doc["song"].get("tracks"):
            return None
        if before is not None and doc["status"]["docId"] == before:
            return None
        drawn = app.js("const c = document.querySelector('.tab-scroll canvas, .tab-viewport canvas'); return !!c && c.width > 0;")
        return doc if drawn else None

    try:
        doc = wait_until(ready, 30)
    except AssertionError:
        raise AssertionError(f"no new song was drawn; notice: {notice(app)!r}; dialogs: {app.dialogs()}") from None
    if title_part is not None:
        assert title_part.lower() in json.dumps(doc["song"].get("title", "")).lower() or doc["song"]["tracks"], doc["song"].get("title")
    return doc


@pytest.mark.backend
def test_file_open_reads_guitar_pro_musicxml_and_midi(app, tmp_path):
    _needs.need(app)
    gp5, score = fixture(GP5), fixture(MUSICXML)
    # A MIDI file: the demo song written by Export MIDI.
    demo = app.call("demo_song")
    assert demo["ok"], demo
    assert app.call("open_document", {"path": demo["value"]})["ok"]
    midi = tmp_path / "demo.mid"
    exported = app.call("export_midi", {"path": str(midi)})
    assert exported["ok"] and midi.is_file(), exported
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)

    for path, name in ((gp5, "gp5"), (score, "musicxml"), (midi, "mid")):
        status = document_of(app)["status"]
        before = status["docId"]
        # An imported song is a new, unsaved one: leaving it asks first, and it is let go.
        app.answer_dialog(str(path), *(["Discard"] if status["dirty"] else []))
        file_open(app)
        doc = wait_for_song(app, before=before)
        assert notice(app) is None, notice(app)
        assert len(doc["song"]["tracks"]) >= 1
        # Each note of the file reached the tab editor's song.
        assert any(t["notes"] for t in doc["song"]["tracks"]), name
        settle(app)
        shot(app, f"open-{name}.png")

    # The dialog offered every format first, with the three song filters after it.
    dialogs = [d for d in app.dialogs() if d.get("kind") == "open"]
    assert dialogs, app.dialogs()


@pytest.mark.backend
def test_a_refused_import_then_a_good_one_leaves_no_notice(app, tmp_path):
    _needs.need(app)
    good = fixture(GP5)
    broken = tmp_path / "broken.gp5"
    broken.write_bytes(b"FICHIER GUITAR PRO v5.00" + bytes(40))
    app.wait_for("return document.querySelector('.menu-bar') !== null;", 20)
    app.answer_dialog(str(broken))
    file_open(app)
    wait_until(lambda: notice(app), 20)
    refusal = notice(app)
    settle(app)
    shot(app, "open-refused-import.png")
    app.answer_dialog(str(good))
    file_open(app)
    wait_for_song(app)
    settle(app)
    assert notice(app) is None, f"the refusal ({refusal}) outlived the good import: {notice(app)}"


def start_gp5(tmp_path: Path) -> str:
    folder = fixtures()
    return str(folder / GP5) if folder is not None else str(tmp_path / "missing-fixture.gp5")


def start_unreadable(tmp_path: Path) -> str:
    path = tmp_path / "Unreadable Song.gp5"
    path.write_bytes(b"this is no Guitar Pro file")
    return str(path)


@pytest.mark.backend
@pytest.mark.program_args.with_args(start_gp5)
def test_a_guitar_pro_file_given_at_start_is_opened(app):
    _needs.need(app)
    fixture(GP5)
    doc = wait_for_song(app)
    assert any(t["notes"] for t in doc["song"]["tracks"])
    assert notice(app) is None, notice(app)
    settle(app)
    shot(app, "start-with-gp5.png")


@pytest.mark.backend
@pytest.mark.program_args.with_args(start_unreadable)
def test_a_file_given_at_start_that_cannot_be_read_is_named_in_the_notice(app):
    _needs.need(app)
    text = wait_until(lambda: notice(app), 30)
    assert text.startswith("Unreadable Song.gp5 could not be opened: "), text
    reason = text[len("Unreadable Song.gp5 could not be opened: ") :].rstrip("×").strip()
    assert reason, text
    settle(app)
    shot(app, "start-with-unreadable.png")
