"""The studio root in the real program: started with a song, its menus, control bar, layout and
Practice mode, with a screenshot of each. Flows that need commands the program does not have yet
skip, naming what they wait for."""

import json
import shutil
import time
from pathlib import Path

import pytest

from conftest import TIMEOUT_SCALE, CommandNeeds, settle, shot, wait_until

SONG = Path(__file__).resolve().parents[2] / "fuzz" / "corpus" / "kve" / "one_track_105.kve"


def song_copy(tmp_path: Path) -> str:
    target = tmp_path / "song.kve"
    shutil.copyfile(SONG, target)
    return str(target)


# What each test waits for.
NEEDS = {
    "test_the_studio_root_shows_the_song_with_its_menus_control_bar_and_layout": ("startup_path", "open_document", "current_document",),
    "test_the_song_menu_and_practice_mode": ("startup_path", "open_document", "current_document",),
    "test_narrowing_moves_cpu_then_link_then_tap_into_more": ("startup_path", "open_document", "current_document",),
    "test_play_and_stop_move_the_position": ("demo_song", "open_document", "transport_play", "transport_stop", "audio_status",),
    "test_the_metronome_item_flips_the_setting": ("startup_path", "open_document", "transport_settings",),
    "test_undo_and_redo_from_keys_and_the_edit_menu": ("startup_path", "open_document", "current_document", "edit", "undo", "redo",),
    "test_record_with_nothing_armed_shows_its_sentence": ("get_arrangement", "armed_tracks", "audio_status", "open_document",),
    "test_an_imported_take_sounds_on_play": ("new_document", "add_audio_track", "import_audio", "audio_status",),
    "test_ctrl_s_saves_and_the_fret_is_there_after_opening_again": ("startup_path", "open_document", "current_document", "edit", "save",),
    "test_exit_with_unsaved_changes_asks_and_cancel_stays": ("startup_path", "open_document", "current_document", "edit",),
    "test_typing_in_the_popped_out_score_marks_the_main_window_unsaved": ("startup_path", "open_document", "current_document", "edit",),
    "test_pop_out_moves_the_score_into_its_own_window": ("startup_path", "open_document", "current_document",),
    "test_go_to_bar_and_the_practice_log": ("startup_path", "open_document", "current_document",),
}


_needs = CommandNeeds(NEEDS)


def need(app) -> None:
    """Skips the running test, naming the commands of NEEDS the program does not have yet."""
    _needs.need(app)


def studio(app):
    app.wait_for("return document.querySelector('main.app .studio-header .menu-bar') !== null;", 20)
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)
    settle(app)


def open_menu(app, title: str):
    app.js(
        "const b = [...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]); b.click();",
        title,
    )
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;")


def choose(app, label: str):
    """Clicks the open menu's item whose label (without a check mark) is label."""
    found = app.js(
        "const items = [...document.querySelectorAll('.menu-bar .menu .menu-item')];"
        "const it = items.find((e) => e.firstElementChild && e.firstElementChild.textContent.replace(/^✓ /, '') === arguments[0]);"
        "if (!it) return false; it.click(); return true;",
        label,
    )
    assert found, f"no menu item {label}"


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_studio_root_shows_the_song_with_its_menus_control_bar_and_layout(app):
    need(app)
    studio(app)
    title = app.js("return document.querySelector('.header-title strong').textContent;")
    assert title != "" and "No song open" not in title
    groups = app.js("return [...document.querySelectorAll('.transport .bar-group')].map((g) => g.className);")
    assert any("bar-transport" in g for g in groups)
    assert app.js("return document.querySelector('.studio-layout.full .bottom-bar .detail-tabs') !== null;")
    assert app.js("return document.querySelector('footer.status').textContent.includes('Track 1');")
    shot(app, "studio-root.png")
    open_menu(app, "View")
    settle(app)
    shot(app, "studio-menu-view.png")
    choose(app, "Status Bar")
    app.wait_for("return document.querySelector('footer.status') === null;")
    open_menu(app, "Help")
    choose(app, "Keyboard shortcuts…")
    app.wait_for("return document.querySelector('.scrim .dialog') !== null;")
    settle(app)
    shot(app, "studio-shortcuts.png")


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_song_menu_and_practice_mode(app):
    need(app)
    studio(app)
    open_menu(app, "Song")
    settle(app)
    shot(app, "studio-menu-song.png")
    app.js("document.querySelector('.menu-bar .menu-button').click();")
    app.js("document.body.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true}));")
    open_menu(app, "View")
    choose(app, "Practice Mode")
    app.wait_for("return document.querySelector('.practice-mode') !== null;")
    settle(app)
    lines = app.js("return [...document.querySelectorAll('.practice-line.current .practice-row')].map((r) => r.textContent);")
    assert len(lines) >= 4 and all(line.endswith("|") for line in lines)
    shot(app, "practice-mode.png")
    from selenium.webdriver.common.keys import Keys

    app.driver.find_element("css selector", ".practice-mode").send_keys(Keys.ESCAPE)
    app.wait_for("return document.querySelector('.practice-mode') === null;")


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_narrowing_moves_cpu_then_link_then_tap_into_more(app):
    need(app)
    studio(app)
    # Wide enough for every control bar item, the practice controls included.
    app.set_inner_width(2600)
    settle(app)
    app.wait_for("return document.querySelectorAll('.bar-more-panel .bar-item').length === 0;", 10)
    moved_order: list[str] = []
    width = 2600
    while width >= 720 and len(moved_order) < 3:
        width -= 20
        app.set_inner_width(width)
        settle(app)
        moved = app.js("return [...document.querySelectorAll('.bar-more-panel .bar-item')].map((e) => e.dataset.id);")
        for item in moved:
            if item not in moved_order:
                moved_order.append(item)
    assert moved_order[:3] == ["cpu", "link", "tap"]
    app.js("document.querySelector('.bar-more-button').click();")
    settle(app)
    shot(app, "studio-control-bar-more.png")
    app.js("document.querySelector('.bar-more-button').click();")
    app.set_inner_width(2600)
    settle(app)
    app.wait_for("return document.querySelectorAll('.bar-more-panel .bar-item').length === 0;", 10)


@pytest.mark.backend
def test_the_start_card_without_a_song(app):
    app.wait_for("return document.querySelector('.start-cards') !== null;", 20)
    settle(app)
    cards = app.js("return [...document.querySelectorAll('.start-card strong')].map((e) => e.textContent);")
    assert cards == ["Open a song", "Start with my guitar", "Play along with a recording"]
    shot(app, "studio-start-card.png")


def position(app) -> str:
    return app.js("return document.querySelector('.position .position-time').textContent;")


# The quietest output that still counts as sound (about -50 dBFS), and the loudest that counts as
# silence once the notes have died away after Stop (a 16-bit recording's last bit).
SOUND = 0.003
SILENCE = 1 / 32768


@pytest.mark.backend
@pytest.mark.jack
def test_play_and_stop_move_the_position(app):
    """The program's demo song (five tracks playing from the first bar to the last) through the
    test's JACK server: silent before Play, sounding while the position moves, silent and still
    after Stop."""
    need(app)
    demo = app.call("demo_song")
    assert demo["ok"], demo
    opened = app.call("open_document", {"path": demo["value"]})
    assert opened["ok"], opened
    studio(app)
    try:
        app.wait_for("return !document.querySelector('.transport .play').disabled;", 20)
    except AssertionError:
        status = app.call("audio_status")
        pytest.fail(f"the program did not start its audio on the test's JACK server: {status}")
    assert app.jack.record(1).peak < SOUND, "the program sounds before Play"

    app.js("document.querySelector('.transport .play').click();")
    app.wait_for("return document.querySelector('.transport .play').classList.contains('active');", 10)
    first = position(app)
    app.wait_for(f"return document.querySelector('.position .position-time').textContent !== {json.dumps(first)};", 10)
    playing = app.jack.record(2)
    shot(app, "studio-playing.png")
    assert playing.frames >= 2 * playing.rate
    assert playing.peak > SOUND, f"two seconds of playback on {app.jack.name} were silent (peak {playing.peak})"

    app.js("document.querySelector('.transport .stop').click();")
    app.wait_for("return !document.querySelector('.transport .play').classList.contains('active');", 10)
    # The last notes' releases die away; then a whole second of the output is silent.
    end = time.monotonic() + 15 * TIMEOUT_SCALE
    stopped = position(app)
    while (after := app.jack.record(1)).peak > SILENCE:
        assert time.monotonic() < end, f"the output still sounds after Stop (peak {after.peak})"
        stopped = position(app)
    assert position(app) == stopped, "the position moved on after Stop"


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_the_metronome_item_flips_the_setting(app):
    need(app)
    studio(app)
    before = app.call("transport_settings", {"settings": {}})["value"]["metronome"]
    open_menu(app, "Playback")
    choose(app, "Metronome")
    for _ in range(50):
        if app.call("transport_settings", {"settings": {}})["value"]["metronome"] != before:
            break
        time.sleep(0.1)
    assert app.call("transport_settings", {"settings": {}})["value"]["metronome"] != before


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_undo_and_redo_from_keys_and_the_edit_menu(app):
    need(app)
    studio(app)
    scroll = app.driver.find_element("css selector", ".tab-scroll")
    scroll.click()
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    def fret():
        notes = app.call("current_document")["value"]["song"]["tracks"][0]["notes"]
        cell = next((n for n in notes if n["s"] == 0 and n["g"] == 0), None)
        return cell.get("fret") if cell else None

    def wait_fret(value):
        for _ in range(50):
            if fret() == value:
                return
            time.sleep(0.1)
        assert fret() == value

    before = fret()
    ActionChains(app.driver).send_keys("7").perform()
    wait_fret(7)
    ActionChains(app.driver).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
    wait_fret(before)
    ActionChains(app.driver).key_down(Keys.CONTROL).send_keys("y").key_up(Keys.CONTROL).perform()
    wait_fret(7)
    open_menu(app, "Edit")
    choose(app, "Undo")
    wait_fret(before)
    open_menu(app, "Edit")
    choose(app, "Redo")
    wait_fret(7)


# The audio lamp lights only with a running engine, so the program plays through a JACK server of
# the test's own (a machine without a sound card has no ALSA "default").
@pytest.mark.backend
@pytest.mark.jack
def test_record_with_nothing_armed_shows_its_sentence(app):
    need(app)
    app.call("open_document", {"path": str(SONG)})
    studio(app)
    app.wait_for("return !!document.querySelector('.audio-status .lamp.on');", 20)
    app.js("document.querySelector('.transport .record').click();")
    app.wait_for("return (document.querySelector('.record-status') || {}).textContent === 'Nothing is armed. Arm an audio track (Arrangement › Audio recording) or connect a MIDI keyboard to a track, then press Record.';")


@pytest.mark.backend
@pytest.mark.jack
def test_an_imported_take_sounds_on_play(app, tmp_path):
    """A new song without notes and an audio track with an imported 440 Hz sine: silent before
    Play, the sine on the test's JACK server while it plays."""
    import math
    import struct
    import wave

    need(app)
    sine = tmp_path / "sine.wav"
    with wave.open(str(sine), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(48000)
        out.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(2 * math.pi * 440 * i / 48000)))
                                 for i in range(48000 * 8)))
    assert app.call("new_document", {"bars": 8, "spaces": 16})["ok"]
    added = app.call("add_audio_track", {"name": "Sine", "linkedTrack": None})
    assert added["ok"], added
    imported = app.call("import_audio", {"track": "a-1", "path": str(sine), "start": 0})
    assert imported["ok"], imported
    studio(app)
    app.wait_for("return !document.querySelector('.transport .play').disabled;", 20)
    assert app.jack.record(1).peak < SOUND, "the program sounds before Play"
    app.js("document.querySelector('.transport .play').click();")
    app.wait_for("return document.querySelector('.transport .play').classList.contains('active');", 10)
    playing = app.jack.record(2)
    shot(app, "studio-imported-take.png")
    assert playing.peak > 0.1, f"the imported sine did not sound on {app.jack.name} (peak {playing.peak})"
    app.js("document.querySelector('.transport .stop').click();")


def type_in_editor(app, text: str):
    from selenium.webdriver.common.action_chains import ActionChains

    app.driver.find_element("css selector", ".tab-scroll").click()
    ActionChains(app.driver).send_keys(text).perform()


def first_fret(app):
    notes = app.call("current_document")["value"]["song"]["tracks"][0]["notes"]
    cell = next((n for n in notes if n["s"] == 0 and n["g"] == 0), None)
    return cell.get("fret") if cell else None




@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_ctrl_s_saves_and_the_fret_is_there_after_opening_again(app, tmp_path):
    need(app)
    studio(app)
    type_in_editor(app, "5")
    wait_until(lambda: first_fret(app) == 5)
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    ActionChains(app.driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
    wait_until(lambda: app.call("current_document")["value"]["status"]["dirty"] is False)
    app.driver.refresh()
    studio(app)
    assert app.call("open_document", {"path": str(tmp_path / "song.kve")})["ok"] is True
    assert first_fret(app) == 5


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_exit_with_unsaved_changes_asks_and_cancel_stays(app):
    need(app)
    studio(app)
    type_in_editor(app, "4")
    wait_until(lambda: first_fret(app) == 4)
    app.wait_for("return document.querySelector('.header-title').textContent.includes('unsaved');")
    app.answer_dialog("Cancel")
    open_menu(app, "File")
    choose(app, "Exit")
    time.sleep(1)
    assert app.js("return document.querySelector('.header-title').textContent.includes('unsaved');")
    assert app.call("current_document")["value"]["status"]["dirty"] is True


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_typing_in_the_popped_out_score_marks_the_main_window_unsaved(app):
    need(app)
    studio(app)
    main = app.driver.current_window_handle
    open_menu(app, "View")
    choose(app, "Pop Out Score & Arrangement")
    wait_until(lambda: len(app.driver.window_handles) > 1, 20)
    score = next(h for h in app.driver.window_handles if h != main)
    app.driver.switch_to.window(score)
    studio(app)
    type_in_editor(app, "6")
    wait_until(lambda: first_fret(app) == 6)
    app.driver.switch_to.window(main)
    app.wait_for("return document.querySelector('.header-title').textContent.includes('unsaved');")
    shot(app, "studio-panels-popped-out.png")


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_pop_out_moves_the_score_into_its_own_window(app):
    need(app)
    studio(app)
    main = app.driver.current_window_handle
    open_menu(app, "View")
    choose(app, "Pop Out Score & Arrangement")
    app.wait_for("return document.querySelector('.studio-layout.panels') !== null;", 20)
    settle(app)
    shot(app, "studio-panels.png")
    wait_until(lambda: len(app.driver.window_handles) > 1, 20)
    app.driver.switch_to.window(next(h for h in app.driver.window_handles if h != main))
    studio(app)
    assert app.js("return document.querySelector('.studio-layout.score') !== null;")
    assert "Score & Arrangement · " in app.driver.title
    shot(app, "studio-score-window.png")
    app.js("document.querySelector('[aria-label=\"Dock back\"]').click();")
    app.driver.switch_to.window(main)
    app.wait_for("return document.querySelector('.studio-layout.full') !== null;", 20)


@pytest.mark.backend
@pytest.mark.program_args.with_args(song_copy)
def test_go_to_bar_and_the_practice_log(app):
    need(app)
    studio(app)
    app.js("document.querySelector('.transport .position').click();")
    app.wait_for("return document.querySelector('.go-to-bar') !== null;")
    settle(app)
    shot(app, "studio-go-to-bar.png")
    app.js(
        "const f = document.querySelector('.go-to-bar input');"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, '3');"
        "f.dispatchEvent(new Event('input', {bubbles: true}));"
        "document.querySelector('.go-to-bar').requestSubmit();"
    )
    app.wait_for("return document.querySelector('footer.status').textContent.includes('Bar 3');")
    app.js(
        "localStorage.setItem('tunvale.practiceLog', JSON.stringify(["
        "{day: new Date().toLocaleDateString('sv'), song: '/s/a.kve', title: 'Blues in A', part: 'Verse', speed: 80, seconds: 754},"
        "{day: new Date().toLocaleDateString('sv'), song: '/s/a.kve', title: 'Blues in A', part: 'Whole song', speed: 100, seconds: 95}]));"
    )
    open_menu(app, "Playback")
    choose(app, "Practice log…")
    app.wait_for("return document.querySelector('.practice-log') !== null;")
    settle(app)
    assert app.js("return document.querySelector('.practice-log h3').textContent;").startswith("Today")
    shot(app, "practice-log.png")
