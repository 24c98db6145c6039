"""The Hub pages in the real program against the loopback Hub (hub_double with hub_catalog's
songs, artists, forums, reviews, reports and uploads), started before the program and named in
hub.json, with a verified player and a moderator; the session is kept in GNOME Keyring on the
test's own bus. One program start walks the catalog's four pages and the Bass filter, opens a
song page, publishes a review and reports it, edits the player's own artist page, starts a
discussion and replies in it, uploads a package made with share_package (a first registration
fails and is retried with the same key; the Hub double answers "ready" after two status polls)
and publishes it, then signs in as the moderator and hides the reported review. The double's
request log is kept as hub-requests.json beside the screenshots of every page kind."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

from conftest import ARTIFACTS, DESKTOP, CommandNeeds, settle, shot
from hub_catalog import ALL_CAPABILITIES, Catalog
from hub_double import Hub
from test_library import click, go, hub_checked, keyring_bus, program, type_into  # noqa: F401 (keyring_bus is a fixture)

NEEDS = {
    "test_hub_pages_browse_review_report_edit_post_upload_and_moderate": (
        "hub_status", "hub_session", "hub_login", "hub_logout", "hub_songs", "hub_song", "hub_artists", "hub_artist",
        "hub_forums", "hub_threads", "hub_thread", "hub_call", "hub_upload", "package_info", "share_package",
        "demo_song", "open_document",
    ),
}
_needs = CommandNeeds(NEEDS)

# The visible page of the shown Hub destination.
TOP = ".hub-shell:not([hidden]) main.hub > .hub-page:not([hidden])"


def text_of(app, selector: str) -> str | None:
    return app.js("return document.querySelector(arguments[0])?.textContent ?? null;", selector)


def texts_of(app, selector: str) -> list[str]:
    return app.js("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector)


def wait_text(app, selector: str, want: str, timeout: float = 20) -> None:
    app.wait_for(
        "return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent === arguments[1]);".replace(
            "arguments[0]", json.dumps(selector)).replace("arguments[1]", json.dumps(want)),
        timeout,
    )


def choose_option(app, selector: str, label: str) -> None:
    from selenium.webdriver.support.ui import Select

    Select(app.driver.find_element("css selector", selector)).select_by_visible_text(label)


def fill(app, selector: str, text: str) -> None:
    """Types into a field as a person does, once it has been scrolled into view; WebKit's driver
    now and then fails a send while the page is still laying out, so a failed send is tried
    again after the page has settled."""
    from selenium.common.exceptions import WebDriverException

    for attempt in range(3):
        try:
            app.js("document.querySelector(arguments[0])?.scrollIntoView({block: 'center'});", selector)
            type_into(app, selector, text)
            return
        except WebDriverException:
            if attempt == 2:
                raise
            settle(app)


def sign_in(app, email: str, name: str) -> None:
    assert hub_checked(app) == "HUB CONNECTED"
    click(app, ".hub-status button", "Account")
    app.wait_for("return document.querySelector('#hub-account-panel form') !== null;", 20)
    type_into(app, "#hub-account-panel input[type=email]", email)
    type_into(app, "#hub-account-panel input[type=password]", "a password")
    click(app, "#hub-account-panel button", "Sign in")
    app.wait_for(f"return document.querySelector('.hub-status button')?.textContent === {json.dumps(name)};", 30)
    click(app, "#hub-account-panel button", "Close")


def sign_out(app, name: str) -> None:
    click(app, ".hub-status button", name)
    app.wait_for("return document.querySelector('#hub-account-panel') !== null;", 10)
    click(app, "#hub-account-panel button", "Sign out")
    app.wait_for("return document.querySelector('.hub-status button')?.textContent === 'Account';", 30)
    click(app, "#hub-account-panel button", "Close")


def last_request(catalog: Catalog, method: str, path: str) -> dict:
    return [e for e in catalog.log if e["method"] == method and e["path"] == path][-1]


def look(app, name: str, into_view: str | None = None) -> None:
    if into_view is not None:
        app.js("document.querySelector(arguments[0])?.scrollIntoView({block: 'start'});", into_view)
    settle(app)
    shot(app, name)


@pytest.mark.backend
def test_hub_pages_browse_review_report_edit_post_upload_and_moderate(keyring_bus, home, tmp_path):
    if not DESKTOP.exists():
        pytest.skip(f"{DESKTOP} is not built yet")
    hub = Hub()
    player = hub.account("ann@example.com", "Ann Tester", verified=True, roles=["member"])
    hub.account("mo@example.com", "Mo Derator", verified=True, roles=["moderator"])
    catalog = Catalog.seeded(owner_id=player.id)
    hub.capabilities = list(ALL_CAPABILITIES)
    hub.catalog = catalog
    hub.start()
    try:
        folder = Path(home["XDG_DATA_HOME"]) / "com.nadrel.tunvale"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "hub.json").write_text(json.dumps({"url": hub.url}), encoding="utf-8")
        with program(home, tmp_path, "hub-pages") as app:
            _needs.need(app)
            # The package to upload, made by Share from the demo song.
            song = app.call("demo_song")
            assert song["ok"] and app.call("open_document", {"path": song["value"]})["ok"], song
            package = tmp_path / "Demo Song.tnvpkg"
            made = app.call("share_package", {"dest": str(package), "info": {"description": "A demo to upload.", "difficulty": 2,
                                                                              "tags": ["demo"], "original": True}, "audioFiles": []})
            assert made["ok"], made

            # ---- the catalog: four pages by 12, then the Bass filter back on page 1
            go(app, "Library")
            cards = f"{TOP} .hub-catalog .hub-song-card"
            app.wait_for(f"return document.querySelectorAll({json.dumps(cards)}).length === 12;", 30)
            assert text_of(app, f"{TOP} .hub-catalog .hub-section-title") == "Explore the catalog40 songs"
            first = last_request(catalog, "GET", "/v1/songs")
            # An empty query is not sent on to the Hub.
            assert first["query"] == {"sort": "newest", "offset": "0", "limit": "12"}, first
            pager = f"{TOP} .hub-catalog nav[aria-label='Song pages'] span"
            ranges = [text_of(app, pager)]
            for want in ("13–24 of 40", "25–36 of 40", "37–40 of 40"):
                click(app, f"{TOP} .hub-catalog nav[aria-label='Song pages'] button", "Next page")
                wait_text(app, pager, want)
                ranges.append(want)
            assert ranges == ["1–12 of 40", "13–24 of 40", "25–36 of 40", "37–40 of 40"]
            assert len(texts_of(app, cards)) == 4
            look(app, "hub-catalog-page-4.png", f"{TOP} .hub-browse")
            choose_option(app, f"{TOP} .hub-sidebar label:nth-of-type(1) select", "Bass")
            wait_text(app, f"{TOP} .hub-catalog .hub-section-caption", "13 songs")
            bass = last_request(catalog, "GET", "/v1/songs")
            assert bass["query"] == {"sort": "newest", "offset": "0", "limit": "12", "instrument": "Bass"}, bass
            assert text_of(app, pager) == "1–12 of 13"
            look(app, "hub-catalog-bass.png", f"{TOP} .hub-browse")

            # ---- a song page, signed in as the player
            sign_in(app, "ann@example.com", "Ann Tester")
            click(app, f"{TOP} .hub-sidebar button", "Clear filters")
            choose_option(app, f"{TOP} .hub-toolbar select", "Title A–Z")
            app.wait_for(f"return document.querySelector({json.dumps(cards)})?.getAttribute('aria-label') === 'View Amber Song 01';", 20)
            assert last_request(catalog, "GET", "/v1/songs")["query"]["sort"] == "title"
            click(app, cards, "View Amber Song 01")
            wait_text(app, f"{TOP} .hub-detail h1", "Amber Song 01")
            assert text_of(app, f"{TOP} .hub-detail .eyebrow") == "SONG DETAILS · VERSION 1"
            facts = texts_of(app, f"{TOP} .hub-facts > div")
            assert "DifficultyUnrated" in facts and "AI verificationNot checked" in facts, facts
            tracks = texts_of(app, f"{TOP} .hub-track-list li span")
            assert tracks[2] == "03" and tracks[9] == "10", tracks
            assert "palette-amber" not in app.js(f"return document.querySelector('{TOP} .hub-cover').className;")
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' .hub-reviews form h3')})?.textContent === 'Write your review';", 30)
            look(app, "hub-song-page.png")

            # ---- a review published and shown, then reported
            fill(app, f"{TOP} .hub-reviews form textarea", "Tight riffs.\ue007The bridge is a workout.")  # ENTER between
            click(app, f"{TOP} .hub-reviews form button", "Publish review")
            wait_text(app, f"{TOP} .hub-review h3", "Ann Tester · 3/5", 30)
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' .hub-reviews form h3')})?.textContent === 'Edit your review';", 30)
            saved = last_request(catalog, "PUT", "/v1/songs/song-1/reviews/me")
            assert saved["body"] == {"accuracy": 3, "playability": 3, "overall": 3, "body": "Tight riffs.\nThe bridge is a workout.", "revision": None}, saved
            click(app, f"{TOP} .hub-review .hub-report-toggle", "Report this review…")
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' .hub-review .hub-report-form textarea')}) !== null;", 20)
            fill(app, f"{TOP} .hub-review .hub-report-form textarea", "This review copies another one.")
            look(app, "hub-report-form.png", f"{TOP} .hub-review")
            click(app, f"{TOP} .hub-review .hub-report-form button", "Send report")
            wait_text(app, f"{TOP} .hub-review p", "Reported. A moderator will look at this review.", 30)
            report = last_request(catalog, "POST", "/v1/reports")
            assert report["key"] and report["body"]["targetType"] == "review" and report["body"]["reason"] == "spam", report
            look(app, "hub-review-reported.png", f"{TOP} .hub-track-list")

            # ---- the player's own artist page, edited
            click(app, f"{TOP} .hub-artist-link", "Mara Quill →")
            wait_text(app, f"{TOP} .hub-artist-heading h1", "Mara Quill")
            app.wait_for(f"return [...document.querySelectorAll({json.dumps(TOP + ' .hub-manage button')})].some((b) => b.textContent === 'Edit artist page');", 30)
            click(app, f"{TOP} .hub-manage button", "Edit artist page")
            form = f"{TOP} .hub-manage form"
            fill(app, f"{form} label:nth-of-type(2) input", "Folk noir")
            fill(app, f"{form} label:nth-of-type(5) textarea", "Site | http://example.com/mq")
            save_disabled = f"return [...document.querySelectorAll({json.dumps(form + ' button')})].find((b) => b.textContent === 'Save artist page').disabled;"
            assert app.js(save_disabled) is True
            fill(app, f"{form} label:nth-of-type(5) textarea", "Site | https://example.com/mq")
            assert app.js(save_disabled) is False
            look(app, "hub-artist-edit.png")
            click(app, f"{form} button", "Save artist page")
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' .hub-artist-heading p.muted')})?.textContent === 'Folk noir';", 30)
            app.wait_for(f"return document.querySelector({json.dumps(form)}) === null;", 20)
            patch = last_request(catalog, "PATCH", "/v1/artists/art-1")
            assert patch["body"]["revision"] == 1 and patch["body"]["links"] == [{"label": "Site", "url": "https://example.com/mq"}], patch
            app.wait_for(f"return document.querySelectorAll({json.dumps(TOP + ' .hub-song-card')}).length === 8;", 20)
            look(app, "hub-artist-page.png")

            # ---- the artists home
            go(app, "Artists")
            app.wait_for(f"return document.querySelectorAll({json.dumps(TOP + ' .hub-artist-card')}).length === 5;", 30)
            assert text_of(app, f"{TOP} .hub-section-caption") == "5 artists"
            look(app, "hub-artists.png")

            # ---- a discussion started and opened, and a reply posted
            go(app, "Community")
            app.wait_for(f"return document.querySelectorAll({json.dumps(TOP + ' .hub-forum-group')}).length === 2;", 30)
            assert texts_of(app, f"{TOP} .hub-forum-group > header h2") == ["Playing", "Tunvale"]
            assert text_of(app, f"{TOP} .hub-forum-row .hub-forum-count") == "2 threads"
            look(app, "hub-forums.png")
            click(app, f"{TOP} .hub-forum-row", "☷Gear talkAmps, pedals and strings.2 threads→")
            wait_text(app, f"{TOP} .hub-forum-row strong", "Pinned · Rules of this forum")
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' form.hub-write-form h3')})?.textContent === 'Start a discussion';", 30)
            fill(app, f"{TOP} form.hub-write-form input", "Capo or retune?")
            fill(app, f"{TOP} form.hub-write-form textarea", "Which do you reach for first?")
            look(app, "hub-forum.png")
            click(app, f"{TOP} form.hub-write-form button", "Create discussion")
            wait_text(app, f"{TOP} .hub-thread-page h1", "Capo or retune?", 30)
            created = last_request(catalog, "POST", "/v1/forums/gear/threads")
            assert created["key"] and created["body"] == {"title": "Capo or retune?", "body": "Which do you reach for first?"}, created
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' form.hub-write-form h3')})?.textContent === 'Write a reply';", 30)
            fill(app, f"{TOP} form.hub-write-form textarea", "Capo, every time.")
            click(app, f"{TOP} form.hub-write-form button", "Post reply")
            app.wait_for(f"return document.querySelectorAll({json.dumps(TOP + ' .hub-post')}).length === 2;", 30)
            assert texts_of(app, f"{TOP} .hub-post .hub-body-text") == ["Which do you reach for first?", "Capo, every time."]
            look(app, "hub-thread.png")

            # ---- an upload: a failed registration retried with the same key, validation, publishing
            go(app, "Library")
            click(app, ".hub-shell:not([hidden]) .hub-breadcrumb button", "Library")
            app.wait_for(f"return document.querySelector({json.dumps(TOP + ' .hub-upload')}) !== null;", 20)
            click(app, f"{TOP} .hub-upload > button", "Upload a song…")
            upload = f"{TOP} .hub-upload-form"
            app.wait_for(f"return document.querySelector({json.dumps(upload)}) !== null;", 30)
            app.answer_dialog(str(package))
            click(app, f"{upload} button", "Choose package…")
            wait_text(app, f"{upload} p", "Original song", 30)
            assert [d["title"] for d in app.dialogs()][-1] == "Choose song package"
            catalog.fail_next_upload = True
            click(app, f"{upload} button", "Upload package")
            wait_text(app, f"{upload} p[role=alert]", "The Hub is busy. Try again.", 30)
            click(app, f"{upload} button", "Upload package")
            app.wait_for(f"return /^Upload: (validating|ready) · [0-9,]+ bytes$/.test(document.querySelector({json.dumps(upload + ' .hub-upload-item p')})?.textContent ?? '');", 60)
            look(app, "hub-upload-validating.png", f"{TOP} .hub-browse")
            wait_text(app, f"{upload} button", "Publish song", 30)
            size = package.stat().st_size
            assert text_of(app, f"{upload} .hub-upload-item p") == f"Upload: ready · {size:,} bytes"
            click(app, f"{upload} button", "Publish song")
            wait_text(app, f"{upload} .hub-upload-item p", f"Upload: published · {size:,} bytes", 30)
            look(app, "hub-upload-published.png", f"{TOP} .hub-browse")
            registrations = [e for e in catalog.log if e["method"] == "POST" and e["path"] == "/v1/uploads"]
            assert len(registrations) == 2 and registrations[0]["key"] == registrations[1]["key"], registrations
            polls = [e for e in catalog.log if e["method"] == "GET" and e["path"] == "/v1/uploads/upl-1"]
            assert len(polls) == 2, polls
            publishes = [e for e in catalog.log if e["path"] == "/v1/uploads/upl-1/publish"]
            assert [p["body"] for p in publishes] == [{"revision": 2}] and publishes[0]["key"], publishes

            # ---- the moderator hides the reported review
            go(app, "Community")
            sign_out(app, "Ann Tester")
            sign_in(app, "mo@example.com", "Mo Derator")
            click(app, ".hub-shell:not([hidden]) .hub-breadcrumb button", "Community")
            app.wait_for(f"return [...document.querySelectorAll({json.dumps(TOP + ' .hub-toolbar button')})].some((b) => b.textContent === 'Moderation queue');", 30)
            click(app, f"{TOP} .hub-toolbar button", "Moderation queue")
            row = f"{TOP} .hub-report-row"
            app.wait_for(f"return document.querySelector({json.dumps(row)}) !== null;", 30)
            assert text_of(app, f"{row} strong") == "review · spam"
            fill(app, f"{row} input", "Copied text, hidden.")
            look(app, "hub-moderation.png")
            click(app, f"{row} button", "Hide")
            wait_text(app, f"{TOP} .hub-moderation p", "No open reports.", 30)
            action = last_request(catalog, "POST", "/v1/moderation/reports/rep-1/actions")
            assert action["key"] and action["body"] == {"action": "hide", "note": "Copied text, hidden.", "revision": 1}, action
            assert catalog.reports[0]["state"] == "resolved" and catalog.reviews["song-1"][0].get("hidden") is True
            choose_option(app, f"{TOP} .hub-moderation select", "Resolved (hidden)")
            app.wait_for(f"return document.querySelector({json.dumps(row + ' .hub-report-actions')})?.textContent === 'hide by acc-2: Copied text, hidden.';", 30)
            assert app.js(f"return [...document.querySelectorAll({json.dumps(row + ' button')})].map((b) => b.textContent + ':' + b.disabled);") == [
                "Hide:true", "Restore:true", "Dismiss:true"]  # no note typed yet
            look(app, "hub-moderation-resolved.png")
    finally:
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        catalog.save_log(ARTIFACTS / "hub-requests.json")
        hub.stop()
