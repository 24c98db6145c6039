"""The hints beside the document view in the real program: 50 random edits (frets, tracks added,
moved and deleted, set-up names beyond ASCII, undo and redo) through the page's bridge, each reply
text as WebKit hands it to the page. Every reply that carries the view has hints, each track's place
and length in the page's string hold that track's text (JSON.parse of it is the track JSON.parse of
the whole reply gives), the head ends where the track list begins, and a key never names two texts.
A text the page's call listed as held (the document client's calls) stands as its stand-in.
"""

import json
import random

import pytest

from test_tab_editor import need

# Keeps the text of every reply to a page's command, as the page's string holds it.
CAPTURE = """
const handler = window.webkit.messageHandlers.tunvale;
if (!window.__hintReplies) {
  window.__hintReplies = [];
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    const reply = post(text);
    reply.then((r) => { if (typeof r === 'string') window.__hintReplies.push(r); }, () => {});
    return reply;
  };
}
"""

# The checks of each kept reply against JSON.parse of the whole text; the first failure, or null.
CHECK = """
const keys = new Map();
let hinted = 0;
for (const text of window.__hintReplies.splice(0)) {
  const whole = JSON.parse(text);
  const value = whole.ok;
  const view = value && typeof value === 'object' ? (value.update ?? value) : null;
  const carries = !!view && typeof view === 'object' && 'song' in view && 'status' in view;
  if (!carries) continue;
  if (!text.startsWith('{"hints":')) return 'a view without hints: ' + text.slice(0, 80);
  hinted++;
  const h = whole.hints;
  const okAt = text.indexOf(',"ok":') + 6;
  if (JSON.stringify(JSON.parse(text.slice(9, okAt - 6))) !== JSON.stringify(h)) return 'the hints are not the first member';
  if (h.stamp !== view.status.stamp) return 'stamp ' + h.stamp + ' for ' + view.status.stamp;
  // Texts the page's call listed as held are left out: a stand-in in their place, listed in "held".
  const held = new Map((h.held ?? []).map(([k, n]) => [k, n]));
  const [hk, ha, hl] = h.head;
  const head = text.slice(okAt + ha, okAt + ha + hl);
  if (!text.startsWith(',"tracks":[', okAt + ha + hl)) return 'the head does not end at the track list';
  if (held.has(hk)) {
    if (head !== '{"":0') return 'the head left out without its stand-in';
    if (keys.has(hk) && keys.get(hk).length !== held.get(hk)) return 'head key ' + hk + ' left out with another length';
  } else {
    if (keys.has(hk) && keys.get(hk) !== head) return 'head key ' + hk + ' names two texts';
    keys.set(hk, head);
  }
  if (h.tracks.length !== view.song.tracks.length) return h.tracks.length + ' hints for ' + view.song.tracks.length + ' tracks';
  for (let i = 0; i < h.tracks.length; i++) {
    const [k, at, len, parts] = h.tracks[i];
    const own = text.slice(okAt + at, okAt + at + len);
    if (JSON.stringify(JSON.parse(own)) !== JSON.stringify(view.song.tracks[i])) return 'track ' + i + ' is not at its place';
    if (held.has(k)) {
      if (own !== '0') return 'track ' + i + ' left out without its stand-in';
      if (keys.has(k) && keys.get(k).length !== held.get(k)) return 'track key ' + k + ' left out with another length';
      continue;
    }
    // Each part of the track (its grid, its runs of notes) in it; one left out is its stand-in.
    let partsLeftOut = false;
    for (const [pk, pat, plen] of parts ?? []) {
      if (pat < at || pat + plen > at + len) return 'a part of track ' + i + ' outside it';
      const part = text.slice(okAt + pat, okAt + pat + plen);
      if (held.has(pk)) {
        if (part !== '0') return 'a part of track ' + i + ' left out without its stand-in';
        partsLeftOut = true;
      } else {
        if (keys.has(pk) && keys.get(pk) !== part) return 'part key ' + pk + ' names two texts';
        keys.set(pk, part);
      }
    }
    if (partsLeftOut) continue;
    if (keys.has(k) && keys.get(k) !== own) return 'track key ' + k + ' names two texts';
    keys.set(k, own);
  }
  for (const part of ['project', 'arrangement', 'session']) if (!Number.isSafeInteger(h.parts[part])) return 'no ' + part + ' revision';
}
return hinted;
"""

NAMES = ["Lead", "Gítar – 2", "Bass 🎸", "Ünter", ""]


def random_edit(rng: random.Random, tracks: int) -> tuple[str, dict]:
    pick = rng.randrange(100)
    t = rng.randrange(max(tracks, 1))
    if pick < 45:
        return "edit", {"edits": [{"op": "setNote", "track": t, "space": rng.randrange(48), "string": rng.randrange(6), "value": {"fret": rng.randrange(25)}}], "merge": rng.random() < 0.3}
    if pick < 53:
        return "edit", {"edits": [{"op": "addTrack", "kind": {"type": "guitar", "strings": 6}, "after": None}]}
    if pick < 61:
        return "edit", {"edits": [{"op": "moveTrack", "from": t, "to": rng.randrange(max(tracks, 1))}]}
    if pick < 65 and tracks > 1:
        return "edit", {"edits": [{"op": "deleteTrack", "track": t}]}
    if pick < 75:
        return "set_track_setup", {"track": t, "setup": {"name": rng.choice(NAMES)}}
    if pick < 88:
        return "undo", {}
    return "redo", {}


@pytest.mark.backend
def test_fifty_random_edits_carry_hints_the_page_can_check(app):
    need(app, "new_document", "edit", "undo", "redo", "set_track_setup", "current_document")
    app.js(CAPTURE)
    assert app.call("new_document", {"bars": 4, "spaces": 16})["ok"]
    rng = random.Random(173)
    tracks = len(app.call("current_document")["value"]["song"]["tracks"])
    done = []
    for _ in range(50):
        name, args = random_edit(rng, tracks)
        answer = app.call(name, args)
        done.append(f"{name} {json.dumps(args, ensure_ascii=False)}: {'ok' if answer['ok'] else answer['reason']}")
        if answer["ok"] and isinstance(answer["value"], dict) and "song" in answer["value"]:
            tracks = len(answer["value"]["song"]["tracks"])
    outcome = app.js(CHECK)
    assert isinstance(outcome, int), f"{outcome} after {done}"
    assert outcome >= 40, f"only {outcome} replies carried the view: {done}"
