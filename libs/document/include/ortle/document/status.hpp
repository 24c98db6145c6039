#pragma once
// What the front end learns about the open document: its status with the change stamp, the
// document view {song, status} that most commands answer with, the payload of
// `document-changed` (sent through app/document_events.hpp), and the writers of those answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/document/effect_info.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/view/song_view.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::document {

struct DocStatus {
    std::optional<std::string> path;
    std::string kind;  // "ortle" for a project path, else "kve"
    bool dirty = false;
    bool can_undo = false;
    bool can_redo = false;
    std::uint64_t revision = 0;
    std::optional<std::uint8_t> upgraded_from;
    std::uint64_t clipboard_tracks = 0;
    bool project_only = false;
    std::uint64_t doc_id = 0;
    std::string stamp;
    friend bool operator==(const DocStatus&, const DocStatus&) = default;
};

// The revisions of the parts of the document that the page reads apart from the view: the
// project (project_settings), the arrangement (get_arrangement) and the clip launcher's session
// (get_session). Each moves whenever its part's text may have changed.
struct PartRevisions {
    std::uint64_t project = 0;
    std::uint64_t arrangement = 0;
    std::uint64_t session = 0;
    friend bool operator==(const PartRevisions&, const PartRevisions&) = default;
};

// Where the texts of a view lie in an answer and what the hints beside it tell: the view's text
// starts `at` into the answer's value (what comes before it is ASCII, so that is bytes and UTF-16
// units alike), the keys of its head and tracks, its stamp and the part revisions.
struct ViewHints {
    std::size_t at = 0;
    std::string stamp;
    ViewKeys keys;
    PartRevisions parts;

    // What stands in an answer in place of a text the page holds (a track's, the head's).
    static constexpr std::string_view kHeldTrack = "0";
    static constexpr std::string_view kHeldHead = "{\"\":0";

    // The hints as a page gets them beside the whole answer (PROTOCOL.md):
    // {"stamp", "head": [serial, at, units], "tracks": [[serial, at, units, parts], …], "parts":
    // {"project", "arrangement", "session"}}, every `at` counted from the value's first character;
    // a track's parts are [[serial, at, units]] of its grid and [serial, at, units, notes] of
    // each run of its notes. With `held` (serials, sorted), beside the answer that leaves those
    // texts out (a head, a track, or a part of a track sent): each place and length is the
    // stand-in's, and the member "held" lists [serial, units] of each.
    std::string text(std::span<const std::uint64_t> held = {}) const;
    friend bool operator==(const ViewHints&, const ViewHints&) = default;
};

// The view the answers carry: the song view with each track written (kept between answers for
// the tracks that did not change) and the status.
struct DocumentView {
    WrittenSongView song;
    DocStatus status;
    std::optional<std::string> song_value;  // the song member's value form, written, when asked for (not an answer member)
    // Not answer members either: the keys of the song's written texts and the part revisions,
    // which the hints beside the answer carry.
    ViewKeys keys;
    PartRevisions parts;

    // The hints of the view whose text starts `at` characters into the reply's value, and
    // their text (ViewHints::text).
    ViewHints hints(std::size_t at) const { return {at, status.stamp, keys, parts}; }
    std::string hints_text(std::size_t at) const { return hints(at).text(); }

    friend bool operator==(const DocumentView&, const DocumentView&) = default;
};

// The payload of `document-changed`.
struct DocumentChanged {
    std::uint64_t doc_id = 0;
    std::string stamp;
    bool shared = false;
    friend bool operator==(const DocumentChanged&, const DocumentChanged&) = default;
};

// The part revisions of the document.
PartRevisions part_revisions(const OpenDocument& document);

// Whether the document differs from its state on disk: its change is not the saved one, or a
// change the history cannot take back happened.
bool is_dirty(const OpenDocument& document);

// The fields the change stamp is made of, compared as they are: the stamp guard takes them
// before a body and formats the stamp only for the `document-changed` it sends. Equal fields
// give equal stamps and unequal fields unequal stamps (the path, empty without one, comes last
// after fields that hold no ":").
struct StampFields {
    std::uint64_t doc_id = 0;
    bool shared = false;
    std::uint64_t change = 0;
    std::uint64_t revision = 0;
    bool dirty = false;
    std::size_t clipboard_tracks = 0;
    std::uint64_t touch_count = 0;
    std::string path;
    friend bool operator==(const StampFields&, const StampFields&) = default;
};
StampFields stamp_fields(const OpenDocument& document);

// The change stamp: doc id, shared, change, revision, dirty, clipboard tracks, touch count and
// path (empty without one), joined by ":". Equal stamps mean the front end's copy is current.
std::string document_stamp(const StampFields& fields);
std::string document_stamp(const OpenDocument& document);

// True when the document holds something a plain song file cannot store: a track set-up beyond
// its id, mix and velocities; per-note velocities in the song; lanes out of the default order;
// or anything else in the arrangement.
bool project_only(const OpenDocument& document);

// The status of the record. Pure.
DocStatus build_status(const OpenDocument& document);

// The view: the song view (path, song, set-ups described against the catalogue, warnings) and
// the status. Only the tracks whose revision, place or set-up part changed since the last view
// are built and written; the debug build checks the answer against `whole_view_text`.
DocumentView document_view(const OpenDocument& document, std::span<const EffectInfo> catalogue);

// The text of the view built and written whole, no kept track text used: the form every answer
// must equal byte for byte.
std::string whole_view_text(const OpenDocument& document, std::span<const EffectInfo> catalogue);

// The text of the song view's value form (members sorted by key), its tracks kept as the view's.
std::string song_value_text(const OpenDocument& document, std::span<const EffectInfo> catalogue);

// The answers: the view in compact form (in pieces, each kept text shared, for the answer
// itself; joined, for whoever needs one string); the optional view and status (null without a
// song); the status of a saved document.
json::PiecedText view_pieces(const DocumentView& view);
std::string serialize_view_result(const DocumentView& view);
std::string serialize_optional_view(const std::optional<DocumentView>& view);
std::string serialize_optional_status(const std::optional<DocStatus>& status);
std::string serialize_status_result(const DocStatus& status);

inline auto describe_json(json::Tag<DocStatus>) {
    using S = DocStatus;
    return json::record<S>("DocStatus", json::field("path", &S::path), json::field("kind", &S::kind),
                           json::field("dirty", &S::dirty), json::field("canUndo", &S::can_undo),
                           json::field("canRedo", &S::can_redo), json::field("revision", &S::revision),
                           json::field("upgradedFrom", &S::upgraded_from),
                           json::field("clipboardTracks", &S::clipboard_tracks),
                           json::field("projectOnly", &S::project_only), json::field("docId", &S::doc_id),
                           json::field("stamp", &S::stamp));
}

inline auto describe_json(json::Tag<PartRevisions>) {
    using P = PartRevisions;
    return json::record<P>("PartRevisions", json::field("project", &P::project),
                           json::field("arrangement", &P::arrangement), json::field("session", &P::session));
}

inline auto describe_json(json::Tag<DocumentView>) {
    return json::record<DocumentView>("DocumentView", json::field("song", &DocumentView::song),
                                      json::field("status", &DocumentView::status));
}

inline auto describe_json(json::Tag<DocumentChanged>) {
    using D = DocumentChanged;
    return json::record<D>("DocumentChanged", json::field("docId", &D::doc_id), json::field("stamp", &D::stamp),
                           json::field("shared", &D::shared));
}

}  // namespace ortle::document

// Written (as compact text) with every answer that carries the document: compiled once, in
// view_codecs.cpp.
ORTLE_JSON_COMPACT_WRITE_COMPILED_ONCE(ortle::document::DocumentView)
