"""The support notices and the export dialog in the real program: a program killed with SIGKILL
is followed by the crash notice at the next start; the diagnostics ZIP saved from it lists the
files the message counts; clearing the reports leaves the next start without a notice. Export
audio writes a 48 kHz, 24-bit stereo WAV whose duration, loudness and true peak agree with
soxi and ffmpeg's ebur128 filter; MP3 and FLAC read with ffprobe. Flows whose commands the
program lacks skip, naming them."""

from __future__ import annotations

import contextlib
import json
import os
import re
import subprocess
from pathlib import Path

import pytest

from conftest import ARTIFACTS, DESKTOP, HEADLESS_ENV, PAGE_START, TIMEOUT_SCALE, App, CommandNeeds, click_button, end_programs_of, end_session, open_demo, settle, shot, new_session, start_driver, wait_for_clean_exit, wait_until

NEEDS = {
    "test_crash_notice_diagnostics_and_clearing": ("crash_state", "save_diagnostics", "clear_crash_reports", "recovery_list", "unfinished_takes"),
    "test_export_audio_writes_measured_files": ("demo_song", "open_document", "export_audio", "cancel_export"),
    "test_export_cancelled_mid_render": ("demo_song", "open_document", "export_audio", "cancel_export"),
    "test_song_recovered_after_sigkill": ("demo_song", "open_document", "edit", "current_document", "recovery_list", "recovery_restore"),
    "test_training_dialog_lists_and_opens_an_exercise": ("training_exercises", "training_open_exercise", "training_examples", "get_arrangement", "current_document"),
}
_needs = CommandNeeds(NEEDS)

NOTICE = ".crash-notice"


@contextlib.contextmanager
def program(home: dict, folder: Path, name: str):
    """One run of the program in `home`; the driven main window."""
    from selenium import webdriver as _wd  # noqa: F401 (the driver module start_driver returns)
    from selenium.webdriver.webkitgtk.options import Options

    folder.mkdir(parents=True, exist_ok=True)
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    answers = folder / "dialog-answers.jsonl"
    answers.touch()
    log_file = folder / "dialog-log.jsonl"
    env = dict(os.environ, **home, **HEADLESS_ENV, TUNVALE_AUTOMATION_DIALOGS=str(answers), TUNVALE_AUTOMATION_DIALOG_LOG=str(log_file))
    proc, log, url, webdriver = start_driver(env, ARTIFACTS / f"{name}.driver.log")
    options = Options()
    options.set_capability("browserName", "Tunvale")
    options.binary_location = str(DESKTOP)
    options.add_argument("--automation")
    driver = None
    try:
        driver = new_session(webdriver, url, options, ARTIFACTS / f"{name}.driver.log")
        driver.set_script_timeout(20 * TIMEOUT_SCALE)
        a = App(driver, False, answers, None, log_file)
        a.wait_for("return document.querySelector('#root > *') !== null;", PAGE_START)
        a.wait_for("return document.documentElement.hasAttribute('data-theme');", PAGE_START)
        yield a
    finally:
        end_session(driver, proc, log, ARTIFACTS / f"{name}.png")


def menu(app, title: str, label: str) -> None:
    app.js("[...document.querySelectorAll('.menu-bar .menu-button')].find((e) => e.textContent === arguments[0]).click();", title)
    app.wait_for("return document.querySelector('.menu-bar .menu') !== null;")
    found = app.js(
        "const it = [...document.querySelectorAll('.menu-bar .menu .menu-item')].find((e) => e.firstElementChild && e.firstElementChild.textContent === arguments[0]);"
        "if (!it || it.disabled) return false; it.click(); return true;",
        label,
    )
    assert found, f"no enabled {title} menu item {label}"


def notice_text(app) -> str | None:
    return app.js(f"const n = document.querySelector('{NOTICE} span'); return n ? n.textContent : null;")


@pytest.mark.backend
def test_crash_notice_diagnostics_and_clearing(home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    with program(home, tmp_path / "run1", "support-crash-1") as app:
        _needs.need(app)
        app.wait_for("return document.querySelector('main.app') !== null;", 20)
        settle(app)
        # The program dies without its clean exit: the crash marker stays.
        ended = end_programs_of(home)
        assert ended
    with program(home, tmp_path / "run2", "support-crash-2") as app:
        text = wait_until(lambda: notice_text(app), 30)
        assert text.startswith("Tunvale closed unexpectedly last time. "), text
        assert text.endswith("Save a diagnostics file to share manually? Nothing is uploaded automatically."), text
        assert app.js(f"return [...document.querySelectorAll('{NOTICE} button')].map((b) => b.textContent);") == ["Save diagnostics…", "Tell us what happened", "Not now"]
        shot(app, "support-crash-notice.png")
        zip_path = tmp_path / "Tunvale diagnostics.zip"
        app.answer_dialog(str(zip_path))
        click_button(app, "Save diagnostics…", NOTICE)
        message = wait_until(lambda: app.js("const n = document.querySelector('.diagnostics-notice span'); return n ? n.textContent : null;"), 30)
        shot(app, "support-diagnostics-saved.png")
        m = re.fullmatch(r"Saved diagnostics \((\d+) files\) to (.+)\. Nothing was uploaded\.", message)
        assert m, message
        assert m.group(2) == str(zip_path)
        listing = subprocess.run(["unzip", "-Z1", str(zip_path)], capture_output=True, text=True, check=True).stdout.split()
        assert len([n for n in listing if not n.endswith("/")]) == int(m.group(1)), listing
        app.answer_dialog(True)
        click_button(app, "Clear crash reports…", ".diagnostics-notice")
        wait_until(lambda: app.js("const n = document.querySelector('.diagnostics-notice span'); return n && n.textContent.startsWith('Local crash reports cleared.');"), 30)
        asked = [d for d in app.dialogs() if d.get("title") == "Clear crash reports"]
        assert asked, app.dialogs()
        # The notice reads the state again once the reports were cleared.
        wait_until(lambda: notice_text(app) is None, 30)
        shot(app, "support-diagnostics-cleared.png")
    assert wait_for_clean_exit(home)
    with program(home, tmp_path / "run3", "support-crash-3") as app:
        app.wait_for("return document.querySelector('main.app') !== null;", 20)
        settle(app)
        settle(app)
        assert notice_text(app) is None
    assert wait_for_clean_exit(home)


def ebur128(path: Path) -> tuple[float, float]:
    """Integrated loudness (LUFS) and true peak (dBTP) as ffmpeg's ebur128 filter measures them."""
    out = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", str(path), "-af", "ebur128=peak=true", "-f", "null", "-"], capture_output=True, text=True).stderr
    summary = out[out.rindex("Summary:"):]
    lufs = float(re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary).group(1))
    peak = float(re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return lufs, peak


def export(app, folder: Path, fmt: str) -> dict:
    """Runs the export dialog for one format; the result's text and first file's measurements."""
    menu(app, "File", "Export audio…")
    app.wait_for("return document.querySelector('.audio-export') !== null;", 10)
    app.js(
        "const s = document.querySelector('.audio-export select');"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[0]);"
        "s.dispatchEvent(new Event('change', {bubbles: true}));",
        fmt,
    )
    app.answer_dialog(str(folder))
    click_button(app, "Choose output folder…", ".audio-export")
    app.wait_for(f"return document.querySelector('.audio-export fieldset .export-path')?.textContent === {json.dumps(str(folder))};", 20)
    click_button(app, "Export mix", ".audio-export")
    app.wait_for("return document.querySelector('.audio-export .export-result, .audio-export [role=alert]') !== null;", 120)
    shot(app, f"support-export-{fmt}.png")
    result = app.js(
        "const r = document.querySelector('.audio-export .export-result');"
        "if (!r) return {error: document.querySelector('.audio-export [role=alert]').textContent};"
        "return {heading: r.querySelector('h3').textContent, paths: [...r.querySelectorAll('.export-path')].map((p) => p.textContent),"
        " values: [...r.querySelectorAll('.export-measurements dd')].map((d) => d.textContent)};"
    )
    click_button(app, "Close", ".audio-export .dialog-actions")
    return result


@pytest.mark.backend
def test_export_audio_writes_measured_files(app, tmp_path):
    open_demo(app, _needs, "main.app .studio-header .menu-bar", ".tab-scroll")
    out = ARTIFACTS / "export"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    result = export(app, out, "wav")
    assert "error" not in result, result
    assert result["heading"] == "Export complete"
    wav = Path(result["paths"][0].split(": ", 1)[1])
    assert wav.parent == out and wav.suffix == ".wav", result
    # The read-outs write negative figures with a true minus sign.
    seconds, lufs, peak = (float(v.split(" ")[0].replace("\u2212", "-")) for v in result["values"][:3])
    info = {k: subprocess.run(["soxi", k, str(wav)], capture_output=True, text=True, check=True).stdout.strip() for k in ("-c", "-r", "-b", "-D")}
    assert (info["-c"], info["-r"], info["-b"]) == ("2", "48000", "24"), info
    assert abs(float(info["-D"]) - seconds) < 0.06, (info, seconds)
    measured_lufs, measured_peak = ebur128(wav)
    assert abs(measured_lufs - lufs) <= 0.5, (measured_lufs, lufs)
    assert abs(measured_peak - peak) <= 0.5, (measured_peak, peak)
    for fmt, codec in (("mp3", "mp3"), ("flac", "flac")):
        r = export(app, out, fmt)
        assert "error" not in r, r
        path = Path(r["paths"][0].split(": ", 1)[1])
        probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", str(path)], capture_output=True, text=True, check=True).stdout)
        stream = probe["streams"][0]
        assert (stream["codec_name"], stream["channels"], stream["sample_rate"]) == (codec, 2, "48000"), stream


@pytest.mark.backend
def test_export_cancelled_mid_render(app, tmp_path):
    open_demo(app, _needs, "main.app .studio-header .menu-bar", ".tab-scroll")
    # A quarter of the demo's tempo makes its render four times as long (about half a minute),
    # so that the click on Cancel reaches the render before it ends however slow the page is.
    slowed = app.call("set_tempo_at", {"space": 0, "bpm": 30})
    assert slowed["ok"], slowed
    menu(app, "File", "Export audio…")
    app.wait_for("return document.querySelector('.audio-export') !== null;", 10)
    app.answer_dialog(str(tmp_path))
    click_button(app, "Choose output folder…", ".audio-export")
    app.wait_for("return document.querySelector('.audio-export fieldset .export-path') !== null;", 20)
    click_button(app, "Export mix", ".audio-export")
    # Cancel once the subscription is in place (the button is enabled) and rendering has begun.
    app.wait_for("return [...document.querySelectorAll('.audio-export button')].some((b) => b.textContent === 'Cancel export' && !b.disabled);", 30)
    click_button(app, "Cancel export", ".audio-export")
    app.wait_for("return document.querySelector('.audio-export .export-result h3') !== null;", 120)
    shot(app, "support-export-cancelled.png")
    heading = app.js("return document.querySelector('.audio-export .export-result h3').textContent;")
    assert heading == "Export cancelled"


@pytest.mark.backend
def test_training_dialog_lists_and_opens_an_exercise(app):
    _needs.need(app)
    app.wait_for("return document.querySelector('main.app .menu-bar') !== null;", 20)
    menu(app, "Tools", "Training session…")
    app.wait_for("return document.querySelector('.training-session .training-exercises li') !== null;", 30)
    shot(app, "support-training-exercises.png")
    title = app.js("return document.querySelector('.training-exercises li strong').textContent;")
    click_button(app, f"Open {title}", ".training-session")
    app.wait_for("return document.querySelector('.training-session') === null;", 30)
    doc = app.call("current_document")
    assert doc["ok"], doc
    app.wait_for("return document.querySelector('.tab-scroll') !== null;", 20)
    settle(app)
    shot(app, "support-training-opened.png")


def first_track(doc: dict):
    """The first track of a document reply as JSON text (where an edit of its first note shows), or None."""
    song = doc.get("song", doc)
    try:
        return json.dumps(song["tracks"][0])
    except (KeyError, IndexError, TypeError):
        return None


@pytest.mark.backend
def test_song_recovered_after_sigkill(home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    with program(home, tmp_path / "run1", "support-recovery-1") as app:
        _needs.need(app)
        opened = open_demo(app, _needs, "main.app .studio-header .menu-bar", ".tab-scroll")
        edited = app.call("edit", {"edits": [{"op": "setNote", "track": 0, "space": 0, "string": 0, "value": {"fret": 9}}], "merge": False})
        assert edited["ok"], edited
        after = first_track(edited["value"])
        assert after != first_track(opened)
        # The autosave writes a snapshot of this run once the song has been quiet for a while
        # (this run's own snapshots are offered only at the next start): the song first, then
        # its "meta.json", each by a rename, and a later start lists only a folder with both.
        wait_until(lambda: any((s.parent / "meta.json").is_file() for s in Path(home["HOME"]).rglob("snapshot.ortle")), 90)
        assert end_programs_of(home)
    with program(home, tmp_path / "run2", "support-recovery-2") as app:
        wait_until(lambda: app.js("return document.querySelector('.recovery-notice') !== null;"), 30)
        text = app.js("return document.querySelector('.recovery-notice span').textContent;")
        assert text.startswith("Unsaved changes to ") and text.endswith(". Recover this song?"), text
        shot(app, "support-song-recovery.png")
        # No recording check runs while a snapshot is offered.
        click_button(app, "Recover song", ".recovery-notice")
        wait_until(lambda: app.js("return document.querySelector('.recovery-notice') === null;"), 30)
        doc = app.call("current_document")
        assert doc["ok"], doc
        assert first_track(doc["value"]) == after
        settle(app)
        shot(app, "support-song-recovered.png")
