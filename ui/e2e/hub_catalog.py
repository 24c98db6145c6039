"""The catalog, community and upload half of the loopback Hub (hub_double.Hub): songs with their
reviews, artists their owners edit, forums with discussions and posts, reports and the
moderators' queue, and package uploads that validate over a few status polls before they can be
published. Writes that carry an Idempotency-Key are answered once per key: a retry with the same
key gets the first answer again. Every request it answers is kept in `log` (method, path, query,
key, body) for the test to read or save."""

from __future__ import annotations

import json
import threading
from dataclasses import dataclass, field
from pathlib import Path

INSTRUMENTS = ("Guitar", "Bass", "Drums")
TUNINGS = ("E standard", "Drop D", "DADGAD", "Eb standard")
COLORS = ("teal", "amber", "violet", "rust", "blue", "olive", "no-such-palette")
STAMP = "2026-03-{:02d}T1{}:30:00Z"

ALL_CAPABILITIES = ["accounts", "profiles", "uploads", "reviews", "moderation", "forum_writes", "shared_projects"]


@dataclass
class Upload:
    id: str
    owner: str
    bytes: int
    file_name: str
    state: str = "awaiting_file"
    revision: int = 1
    polls: int = 0
    received: int = 0


@dataclass
class Catalog:
    songs: list[dict] = field(default_factory=list)  # newest first
    artists: list[dict] = field(default_factory=list)
    forums: list[dict] = field(default_factory=list)
    threads: dict[str, dict] = field(default_factory=dict)
    reviews: dict[str, list[dict]] = field(default_factory=dict)  # song id to its reviews, newest first
    reports: list[dict] = field(default_factory=list)
    uploads: dict[str, Upload] = field(default_factory=dict)
    log: list[dict] = field(default_factory=list)
    # Writes answered by key: (method, path, key) to the answer first given.
    keyed: dict[tuple[str, str, str], tuple[int, dict]] = field(default_factory=dict)
    # The next upload registration fails once with a 503, so that the test can retry it.
    fail_next_upload: bool = False
    polls_until_ready: int = 2
    lock: threading.RLock = field(default_factory=threading.RLock)

    # ---- the data

    @classmethod
    def seeded(cls, owner_id: str, songs: int = 40) -> "Catalog":
        c = cls()
        names = [("Mara Quill", "Folk rock", "MQ"), ("Juno Fairweather", "Indie", "JF"), ("Otis Bramble", "Blues", "OB"),
                 ("The Low Tide", "Post-rock", "LT"), ("Iris Kettle", "Jazz", "IK")]
        for i, (name, genre, initials) in enumerate(names):
            c.artists.append({
                "id": f"art-{i + 1}", "name": name, "genre": genre, "initials": initials, "color": COLORS[i % 6],
                "bio": f"{name} writes {genre.lower()} songs\nfor players who like a story.",
                "instruments": ["Guitar", "Voice"] if i % 2 == 0 else ["Bass"],
                "links": [{"label": "Site", "url": f"https://example.com/{initials.lower()}"}],
                "ownerId": owner_id if i == 0 else f"someone-{i}", "revision": 1,
            })
        for n in range(songs):
            artist = c.artists[n % len(c.artists)]
            tracks = [f"Part {t + 1}" for t in range(10 if n == 0 else 3)]
            c.songs.insert(0, {
                "id": f"song-{n + 1}", "title": f"{['Amber', 'Cobalt', 'Drift', 'Ember', 'Fable'][n % 5]} Song {n + 1:02d}",
                "artist": artist["name"], "artistId": artist["id"], "tempo": 80 + n, "instrument": INSTRUMENTS[n % 3],
                "tuning": TUNINGS[n % 4], "difficulty": n % 6, "original": n % 4 != 1, "containsAi": n % 5 == 0,
                "color": COLORS[n % 7], "version": 1 + n % 3, "tags": ["practice", INSTRUMENTS[n % 3].lower()],
                "description": f"A song for the {INSTRUMENTS[n % 3].lower()}, with a bridge that climbs.",
                "aiVerification": "not_checked" if n % 10 == 0 else "", "packageAvailable": n % 2 == 0,
                "previewUrl": "" if n % 3 else f"https://example.com/preview/{n + 1}", "tracks": tracks,
            })
        c.forums = [
            {"id": "gear", "title": "Gear talk", "description": "Amps, pedals and strings.", "category": "Playing", "threadCount": 0},
            {"id": "help", "title": "Help and bug reports", "description": "Ask for help with Tunvale.", "category": "Tunvale", "threadCount": 0},
            {"id": "theory", "title": "Theory corner", "description": "Modes, voicings, rhythm.", "category": "Playing", "threadCount": 0},
        ]
        c.add_thread("gear", "Which strings for drop D?", "Mara Quill", "I want a heavier low E.\nAny tips?")
        c.add_thread("gear", "Rules of this forum", "Moderator", "Be kind.", pinned=True, locked=True)
        return c

    def add_thread(self, forum_id: str, title: str, author: str, body: str, pinned=False, locked=False) -> dict:
        thread = {"id": f"thr-{len(self.threads) + 1}", "forumId": forum_id, "title": title, "author": author, "pinned": pinned,
                  "locked": locked, "posts": [self._post(author, body)]}
        self.threads[thread["id"]] = thread
        return thread

    def _post(self, author: str, body: str, role: str = "Member") -> dict:
        n = sum(len(t["posts"]) for t in self.threads.values()) + 1
        return {"id": f"post-{n}", "author": author, "role": role, "createdAt": STAMP.format(1 + n % 27, n % 10), "body": body}

    def save_log(self, path: Path) -> None:
        path.write_text(json.dumps(self.log, indent=1), encoding="utf-8")

    # ---- answering

    def answer(self, method: str, path: str, query: dict, body, account, key: str | None, raw: bytes):
        parts = path.split("/")[2:]  # after "/v1"
        if not parts or parts[0] not in ("songs", "artists", "forums", "threads", "reports", "moderation", "uploads"):
            return None
        q = {k: v[0] for k, v in query.items()}
        with self.lock:
            entry = {"method": method, "path": path, "query": q, "key": key}
            if isinstance(body, dict):
                entry["body"] = body
            self.log.append(entry)
            if key is not None and (method, path, key) in self.keyed:
                return self.keyed[(method, path, key)]
            answered = self._route(method, parts, q, body or {}, account, raw)
            if answered is None:
                return 404, {"error": {"code": "not_found", "message": f"No {method} {path} here."}}
            if key is not None and answered[0] < 300:
                self.keyed[(method, path, key)] = answered
            return answered

    def _route(self, method, parts, q, body, account, raw):
        def signed_in():
            return account is not None

        def denied():
            return 401, {"error": {"code": "session_required", "message": "Sign in first."}}

        head = parts[0]
        if head == "songs":
            if len(parts) == 1 and method == "GET":
                return 200, self._page(self._songs(q), q, summary=SONG_SUMMARY)
            song = next((s for s in self.songs if s["id"] == parts[1]), None) if len(parts) > 1 else None
            if song is None:
                return None
            if len(parts) == 2 and method == "GET":
                return 200, {"item": song}
            if parts[2:] == ["reviews"] and method == "GET":
                shown = [r for r in self.reviews.get(song["id"], []) if not r.get("hidden")]
                return 200, self._page(shown, q)
            if parts[2:] == ["reviews", "me"] and method == "PUT":
                if not signed_in():
                    return denied()
                return self._save_review(song, body, account)
        if head == "artists":
            if len(parts) == 1 and method == "GET":
                text = q.get("q", "").lower()
                found = [a for a in self.artists if text in (a["name"] + " " + a["genre"] + " " + " ".join(a["instruments"])).lower()]
                return 200, self._page(found, q, summary=ARTIST_SUMMARY)
            artist = next((a for a in self.artists if a["id"] == parts[1]), None) if len(parts) > 1 else None
            if artist is None:
                return None
            if method == "GET":
                return 200, {"item": artist}
            if method == "PATCH":
                if not signed_in():
                    return denied()
                if artist["ownerId"] != account.id:
                    return 403, {"error": {"code": "forbidden", "message": "Only the owner edits this page."}}
                if body.get("revision") != artist["revision"]:
                    return 409, {"error": {"code": "conflict", "message": "This page changed since you opened it."}}
                for name in ("name", "genre", "bio", "instruments", "links"):
                    if name in body:
                        artist[name] = body[name]
                artist["revision"] += 1
                return 200, {"item": artist}
        if head == "forums":
            if len(parts) == 1 and method == "GET":
                forums = [dict(f, threadCount=sum(1 for t in self.threads.values() if t["forumId"] == f["id"])) for f in self.forums]
                return 200, self._page(forums, q)
            if len(parts) == 3 and parts[2] == "threads" and method == "POST":
                if not signed_in():
                    return denied()
                thread = self.add_thread(parts[1], body.get("title", ""), account.name, body.get("body", ""))
                return 201, {"item": {"id": thread["id"]}}
        if head == "threads":
            if len(parts) == 1 and method == "GET":
                text = q.get("q", "").lower()
                found = [t for t in self.threads.values() if t["forumId"] == q.get("forumId") and text in t["title"].lower()]
                found.sort(key=lambda t: not t["pinned"])
                rows = [{"id": t["id"], "title": t["title"], "author": t["author"], "pinned": t["pinned"], "locked": t["locked"],
                         "replyCount": len(t["posts"]) - 1} for t in found]
                return 200, self._page(rows, q)
            thread = self.threads.get(parts[1]) if len(parts) > 1 else None
            if thread is None:
                return None
            if len(parts) == 2 and method == "GET":
                return 200, {"item": {"id": thread["id"], "title": thread["title"], "locked": thread["locked"], "posts": thread["posts"]}}
            if parts[2:] == ["posts"] and method == "POST":
                if not signed_in():
                    return denied()
                if thread["locked"]:
                    return 403, {"error": {"code": "locked", "message": "This discussion is locked."}}
                post = self._post(account.name, body.get("body", ""))
                thread["posts"].append(post)
                return 201, {"item": post}
        if head == "reports" and len(parts) == 1 and method == "POST":
            if not signed_in():
                return denied()
            report = {"id": f"rep-{len(self.reports) + 1}", "targetType": body.get("targetType"), "targetId": body.get("targetId"),
                      "reason": body.get("reason"), "details": body.get("details", ""), "state": "open", "revision": 1,
                      "createdAt": STAMP.format(20, 4), "reporterId": account.id, "actions": []}
            self.reports.insert(0, report)
            return 201, {"item": report}
        if head == "moderation":
            if not signed_in():
                return denied()
            if not set(account.roles or ()) & {"moderator", "admin"}:
                return 403, {"error": {"code": "forbidden", "message": "Moderators only."}}
            if parts[1:] == ["reports"] and method == "GET":
                state = q.get("state", "open")
                return 200, self._page([r for r in self.reports if state == "all" or r["state"] == state], q)
            if len(parts) == 4 and parts[1] == "reports" and parts[3] == "actions" and method == "POST":
                report = next((r for r in self.reports if r["id"] == parts[2]), None)
                if report is None:
                    return None
                if body.get("revision") != report["revision"]:
                    return 409, {"error": {"code": "conflict", "message": "This report changed since you opened it."}}
                action = body.get("action")
                report["state"] = {"hide": "resolved", "dismiss": "dismissed", "restore": "open"}[action]
                report["revision"] += 1
                report["actions"].append({"action": action, "actorId": account.id, "note": body.get("note", "")})
                self._set_hidden(report, action == "hide")
                return 200, {"item": report}
        if head == "uploads":
            if not signed_in():
                return denied()
            return self._upload(method, parts, body, account, raw)
        return None

    def _songs(self, q: dict) -> list[dict]:
        text = q.get("q", "").lower()
        found = [s for s in self.songs
                 if (not q.get("instrument") or s["instrument"] == q["instrument"])
                 and (not q.get("difficulty") or str(s["difficulty"]) == q["difficulty"])
                 and (not q.get("artistId") or s["artistId"] == q["artistId"])
                 and text in " ".join([s["title"], s["artist"], s["tuning"], *s["tags"]]).lower()]
        if q.get("sort") == "title":
            found.sort(key=lambda s: s["title"].lower())
        return found

    def _page(self, items: list[dict], q: dict, summary: tuple[str, ...] | None = None) -> dict:
        offset = int(q.get("offset") or 0)
        limit = int(q.get("limit") or 12)
        shown = items[offset:offset + limit]
        if summary is not None:
            shown = [{k: i[k] for k in summary} for i in shown]
        after = offset + limit
        return {"items": shown, "total": len(items), "nextOffset": after if after < len(items) else None}

    def _save_review(self, song: dict, body: dict, account):
        reviews = self.reviews.setdefault(song["id"], [])
        own = next((r for r in reviews if r["authorId"] == account.id), None)
        if body.get("revision") != (own["revision"] if own else None):
            return 409, {"error": {"code": "conflict", "message": "Your review changed since you opened it."}}
        text = str(body.get("body", "")).strip()
        if not text:
            return 422, {"error": {"code": "invalid", "message": "Check the review.", "fieldErrors": {"body": "Write a few words."}}}
        if own is None:
            own = {"id": f"rev-{sum(len(r) for r in self.reviews.values()) + 1}", "author": account.name, "authorId": account.id,
                   "createdAt": STAMP.format(21, 5), "revision": 0}
            reviews.insert(0, own)
        own.update({k: body.get(k) for k in ("overall", "accuracy", "playability")}, body=text)
        own["revision"] += 1
        return 200, {"item": own}

    def _set_hidden(self, report: dict, hidden: bool) -> None:
        if report["targetType"] == "review":
            for reviews in self.reviews.values():
                for r in reviews:
                    if r["id"] == report["targetId"]:
                        r["hidden"] = hidden

    def _upload(self, method, parts, body, account, raw):
        if len(parts) == 1 and method == "POST":
            if self.fail_next_upload:
                self.fail_next_upload = False
                return 503, {"error": {"code": "unavailable", "message": "The Hub is busy. Try again."}}
            upload = Upload(f"upl-{len(self.uploads) + 1}", account.id, int(body.get("bytes", 0)), str(body.get("fileName", "")))
            self.uploads[upload.id] = upload
            return 201, {"item": self._upload_item(upload)}
        upload = self.uploads.get(parts[1]) if len(parts) > 1 else None
        if upload is None or upload.owner != account.id:
            return None
        rest = parts[2:]
        if rest == ["content"] and method == "PUT":
            upload.received = len(raw)
            upload.state = "validating" if upload.received == upload.bytes else "failed"
            return 200, {"item": self._upload_item(upload)}
        if rest == [] and method == "GET":
            if upload.state == "validating":
                upload.polls += 1
                if upload.polls >= self.polls_until_ready:
                    upload.state = "ready"
                    upload.revision += 1
            return 200, {"item": self._upload_item(upload)}
        if rest == ["publish"] and method == "POST":
            if upload.state != "ready" or body.get("revision") != upload.revision:
                return 409, {"error": {"code": "conflict", "message": "This upload is not ready at that revision."}}
            upload.state = "published"
            return 200, {"item": self._upload_item(upload)}
        if rest == [] and method == "DELETE":
            upload.state = "cancelled"
            return 200, {"item": self._upload_item(upload)}
        return None

    def _upload_item(self, upload: Upload) -> dict:
        issues = [{"message": "The preview audio is missing; the song is published without one."}] if upload.state == "ready" else []
        return {"id": upload.id, "state": upload.state, "bytes": upload.bytes, "issues": issues, "revision": upload.revision}


SONG_SUMMARY = ("id", "title", "artist", "tempo", "instrument", "tuning", "difficulty", "original", "containsAi", "color")
ARTIST_SUMMARY = ("id", "name", "genre", "bio", "color", "initials")
