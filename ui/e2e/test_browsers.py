"""The sound browser, the plug-in browser window and the sampling dialog in the real program:
a sound chosen for track 1, an effect dragged onto it, a library song and a TabArea tab opened,
a plug-in sent from its own window, and an instrument sampled from plucked WAVs. Each keeps a
screenshot; flows that need commands the program does not have yet skip, naming them."""

import json
import shutil
import subprocess
import time
import zipfile
from pathlib import Path

import pytest

from conftest import ARTIFACTS, CommandNeeds
from test_studio import SONG, choose, open_menu, settle, shot, studio

# What each test waits for.
NEEDS = {
    "test_a_sound_plays_track_one_and_the_category_stays": ("demo_song", "open_document", "current_document", "edit", "set_track_setup"),
    "test_an_effect_dragged_onto_track_one": ("demo_song", "open_document", "effect_catalog", "set_track_effects", "project_settings"),
    "test_a_library_folder_lists_a_song_that_opens": ("library_add_folder", "library_scan", "open_document", "current_document"),
    "test_a_tabarea_hit_opens": ("tabarea_status", "tabarea_search", "tabarea_open", "open_document", "current_document"),
    "test_the_plugin_window_adds_a_real_lv2_effect": ("demo_song", "open_document", "plugin_list", "rescan_plugins", "theme_current", "set_track_effects"),
    "test_the_sampling_dialog_opens_with_a_card_per_string": ("demo_song", "open_document", "current_document"),
    "test_the_sampling_dialog_builds_my_guitar": ("demo_song", "open_document", "list_instruments", "analyze_take", "build_instrument"),
}


_needs = CommandNeeds(NEEDS)


def need(app) -> None:
    _needs.need(app)


def keep(path: Path, name: str) -> None:
    """Keeps a file the test saved among the artifacts."""
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(path, ARTIFACTS / name)


def demo(app) -> None:
    song = app.call("demo_song")
    assert song["ok"], song
    opened = app.call("open_document", {"path": song["value"]})
    assert opened["ok"], opened
    show_browser(app)


def show_browser(app) -> None:
    studio(app)
    app.wait_for("return document.querySelector('.studio-layout') !== null;", 20)
    if not app.js("return document.querySelector('.sound-browser') !== null;"):
        open_menu(app, "View")
        choose(app, "Browser")
    app.wait_for("return document.querySelector('.sound-browser') !== null;", 10)


def category(app, name: str) -> None:
    app.js(
        "const b = [...document.querySelectorAll('.browser-categories button')].find((e) => e.textContent === arguments[0]); b.click();",
        name,
    )
    app.wait_for("return [...document.querySelectorAll('.browser-categories button')].some((e) => e.textContent === arguments[0] && e.getAttribute('aria-pressed') === 'true');".replace("arguments[0]", json.dumps(name)))


def click_item(app, selector: str, text: str, timeout: float = 10) -> None:
    find = f"return [...document.querySelectorAll({json.dumps(selector)})].find((e) => e.textContent.includes({json.dumps(text)}) && !e.disabled)"
    app.wait_for(f"{find} !== undefined;", timeout)
    app.js(f"{find}.click();".replace("return ", "", 1))


def document_song(app) -> dict:
    reply = app.call("current_document")
    assert reply["ok"], reply
    return reply["value"]["song"]


@pytest.mark.backend
def test_a_sound_plays_track_one_and_the_category_stays(app):
    need(app)
    demo(app)
    category(app, "Tunvale instruments")
    app.wait_for("return document.querySelector('.browser-results .browser-item') !== null;", 10)
    settle(app)
    shot(app, "browser-tunvale-instruments.png")
    category(app, "Sounds")
    click_item(app, ".browser-folder-toggle", "Guitar")
    click_item(app, ".browser-leaf", "Overdriven Guitar")
    app.wait_for(
        "return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && r.value.song.tracks[0].settings.program === 29);",
        10,
    )
    settle(app)
    shot(app, "browser-sounds.png")
    # The layout (browser shown) and the category are kept in the page's storage.
    app.driver.refresh()
    app.wait_for("return document.querySelector('.sound-browser .browser-categories') !== null;", 20)
    assert app.js("return [...document.querySelectorAll('.browser-categories button')].find((e) => e.getAttribute('aria-pressed') === 'true').textContent;") == "Sounds"


@pytest.mark.backend
def test_an_effect_dragged_onto_track_one(app):
    need(app)
    demo(app)
    before = app.call("project_settings")["value"]["tracks"][0].get("effects", [])
    category(app, "Audio Effects")
    app.wait_for("return document.querySelector('.browser-results .browser-item[draggable=true]') !== null;", 10)
    # WebDriver cannot start an HTML5 drag: the drag is dispatched from script with a DataTransfer.
    kind = app.js(
        "const item = document.querySelector('.browser-results .browser-item[draggable=true]');"
        "const target = document.querySelector('.score-column');"
        "const data = new DataTransfer();"
        "item.dispatchEvent(new DragEvent('dragstart', {bubbles: true, cancelable: true, dataTransfer: data}));"
        "const box = target.getBoundingClientRect();"
        "const at = {clientX: box.left + box.width / 2, clientY: box.top + 60, bubbles: true, cancelable: true, dataTransfer: data};"
        "target.dispatchEvent(new DragEvent('dragenter', at));"
        "target.dispatchEvent(new DragEvent('dragover', at));"
        "target.dispatchEvent(new DragEvent('drop', at));"
        "item.dispatchEvent(new DragEvent('dragend', {bubbles: true, dataTransfer: data}));"
        "return data.getData('text/ortle-effect');"
    )
    assert kind
    app.wait_for(
        f"return window.__tunvaleAutomation.call('command', 'project_settings', {{}}).then((r) => r.ok && (r.value.tracks[0].effects || []).length === {len(before) + 1});",
        10,
    )
    after = app.call("project_settings")["value"]["tracks"][0]["effects"]
    assert after[-1]["kind"] == kind
    settle(app)
    shot(app, "browser-effect-dropped.png")


@pytest.mark.backend
def test_a_library_folder_lists_a_song_that_opens(app, tmp_path):
    need(app)
    folder = tmp_path / "library"
    folder.mkdir()
    shutil.copyfile(SONG, folder / "Library Song.kve")
    song = app.call("demo_song")
    assert song["ok"], song
    assert app.call("open_document", {"path": song["value"]})["ok"]
    show_browser(app)
    category(app, "Songs & tabs")
    app.wait_for("return !document.querySelector('.browser-results').textContent.includes('Reading your library…');", 10)
    added = app.call("library_add_folder", {"path": str(folder)})
    assert added["ok"], added
    # The Your Library view announces its change; the browser reads the library again.
    app.js("window.dispatchEvent(new Event('tunvale-library-changed'));")
    # Listed by the song's title; its path is in the preview text.
    find = "[...document.querySelectorAll('.browser-results .browser-item')].find((e) => (e.dataset.previewText || '').endsWith('Library Song.kve'))"
    app.wait_for(f"return {find} !== undefined;", 10)
    app.js(f"{find}.click();")
    app.wait_for(
        "return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && (r.value.song.path || '').endsWith('Library Song.kve'));",
        20,
    )
    settle(app)
    shot(app, "browser-library-song.png")


def make_collection(root: Path) -> None:
    """A two-tab TabArea collection: its index and its archive."""
    folder = root / "tunvale" / "tabarea"
    folder.mkdir(parents=True)
    tabs = [{"f": 0, "n": "Harbour Lights", "a": "The Testers", "e": "tabs/0.kve"}, {"f": 0, "n": "Quiet Field", "a": "Other Band", "e": "tabs/1.kve"}]
    index = {"format": 1, "credit": "Tabs made for this test.", "archive": "tabarea.zip", "folders": [["Rock"]], "tabs": tabs}
    (folder / "index.json").write_text(json.dumps(index))
    with zipfile.ZipFile(folder / "tabarea.zip", "w", zipfile.ZIP_DEFLATED) as archive:
        for tab in tabs:
            archive.write(SONG, tab["e"])


@pytest.fixture
def tabarea_home(home, tmp_path):
    shared = tmp_path / "shared"
    make_collection(shared)
    (Path(home["HOME"]) / "Documents").mkdir(exist_ok=True)
    home["XDG_DATA_DIRS"] = f"{shared}:/usr/local/share:/usr/share"
    return home


@pytest.mark.backend
def test_a_tabarea_hit_opens(tabarea_home, app):
    need(app)
    status = app.call("tabarea_status")
    assert status["ok"] and status["value"]["available"], status
    song = app.call("demo_song")
    assert song["ok"] and app.call("open_document", {"path": song["value"]})["ok"]
    show_browser(app)
    category(app, "Songs & tabs")
    app.wait_for("return document.querySelector('.browser-results').textContent.includes('find a tab among 2.');", 10)
    field = app.driver.find_element("css selector", ".browser-search input")
    field.send_keys("harbour")
    click_item(app, ".tabarea-hit", "Harbour Lights")
    app.wait_for(
        "return window.__tunvaleAutomation.call('command', 'current_document', {}).then((r) => r.ok && (r.value.song.path || '').includes('TabArea'));",
        20,
    )
    copy = Path(document_song(app)["path"])
    assert copy.is_file() and str(copy).startswith(tabarea_home["HOME"])
    keep(copy, "browser-tabarea-copy.kve")
    settle(app)
    shot(app, "browser-tabarea.png")


@pytest.mark.backend
def test_the_plugin_window_adds_a_real_lv2_effect(app):
    need(app)
    demo(app)
    # The program scans the plug-in folders once at start; a rescan waits for that one to end.
    deadline = time.monotonic() + 180
    while True:
        scan = app.call("rescan_plugins", {"retrySkipped": False})
        if scan["ok"] or "already running" not in str(scan.get("reason", "")) or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    assert scan["ok"], scan
    category(app, "Plug-ins")
    main_handle = app.driver.current_window_handle
    app.js("document.querySelector('[aria-label=\"Pop out the plugin browser\"]').click();")
    app.wait_for("return true;")
    for _ in range(100):
        if len(app.driver.window_handles) > 1:
            break
        settle(app)
    popout = next(h for h in app.driver.window_handles if h != main_handle)
    app.driver.switch_to.window(popout)
    try:
        app.wait_for("return document.querySelector('.plugin-popout .plugin-tree') !== null;", 20)
        app.wait_for("return !document.querySelector('.plugin-status').textContent.includes('Scanning');", 60)
        field = app.driver.find_element("css selector", ".plugin-popout-header input")
        field.send_keys("lv2")
        app.wait_for("return document.querySelector('.plugin-row [aria-label^=\"Add effect: \"]') !== null;", 20)
        name = app.js(
            "const b = document.querySelector('.plugin-row [aria-label^=\"Add effect: \"]'); b.click();"
            "return b.getAttribute('aria-label').slice('Add effect: '.length);"
        )
        app.wait_for(f"return document.querySelector('.plugin-popout-status').textContent === {json.dumps(f'Added: {name} to track 1.')};", 20)
        settle(app)
        shot(app, "browser-plugin-window.png")
    finally:
        app.driver.switch_to.window(main_handle)


@pytest.mark.backend
def test_the_sampling_dialog_opens_with_a_card_per_string(app):
    need(app)
    demo(app)
    track = document_song(app)["tracks"][0]
    category(app, "Instruments")
    click_item(app, ".browser-results .browser-action", "Sample DI instrument")
    app.wait_for("return document.querySelector('.di-wizard') !== null;", 10)
    cards = app.js("return [...document.querySelectorAll('.di-string h3')].map((h) => h.textContent);")
    assert len(cards) == len(track["openKeys"])
    assert cards[0] == f"String 1 · {track['labels'][0]} (lowest)"
    assert app.js("return [...document.querySelectorAll('.di-actions button')].find((b) => b.textContent === 'Build instrument').disabled;")
    assert app.js("return document.querySelector('.di-status').textContent;") == f"0 of {len(cards)} strings imported"
    settle(app)
    shot(app, "browser-sampling-dialog.png")
    app.js("document.querySelector('.di-wizard').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
    app.wait_for("return document.querySelector('.di-wizard') === null;", 5)


def plucked_take(path: Path, open_key: int, layers: int) -> None:
    """A DI-like take: plucked notes at the suggested frets, each at every loudness, with gaps."""
    parts = []
    for fret in (0, 3, 6, 9, 12):
        for layer in range(layers):
            gain = -18 + 12 * layer
            freq = 440 * 2 ** ((open_key + fret - 69) / 12)
            part = path.with_name(f"{path.stem}-{fret}-{layer}.wav")
            subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "1", str(part), "synth", "0.7", "pluck", f"{freq:.3f}", "gain", str(gain), "pad", "0", "0.4"], check=True)
            parts.append(str(part))
    subprocess.run(["sox", *parts, str(path)], check=True)


@pytest.mark.backend
def test_the_sampling_dialog_builds_my_guitar(app, tmp_path):
    need(app)
    if shutil.which("sox") is None:
        pytest.skip("needs sox to make the plucked takes")
    demo(app)
    track = document_song(app)["tracks"][0]
    takes = []
    for s, key in enumerate(track["openKeys"]):
        take = tmp_path / f"string-{s + 1}.wav"
        plucked_take(take, key, 2)
        takes.append(str(take))
    app.answer_dialog(*takes)
    category(app, "Instruments")
    click_item(app, ".browser-results .browser-action", "Sample DI instrument")
    app.wait_for("return document.querySelector('.di-wizard') !== null;", 10)
    for s in range(len(takes)):
        app.js("document.querySelectorAll('.di-string')[arguments[0]].querySelector('button').click();", s)
        app.wait_for(f"return document.querySelector('.di-status').textContent === '{s + 1} of {len(takes)} strings imported';", 60)
    settle(app)
    shot(app, "browser-sampling-takes.png")
    field = app.driver.find_element("css selector", ".di-options input")
    field.send_keys("My guitar")
    click_item(app, ".di-actions button", "Build instrument")
    app.wait_for("return document.querySelector('.di-wizard').textContent.includes('My guitar is ready in My instruments.');", 120)
    shot(app, "browser-sampling-built.png")
    for take in takes:
        keep(Path(take), f"browser-sampling-{Path(take).name}")
    listed = app.call("list_instruments")
    assert any(i.get("name") == "My guitar" for i in listed["value"]), listed
