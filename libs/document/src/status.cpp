#include "ortle/document/status.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "ortle/base/format.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/json/write/format.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

// The set-up with only what a song file can carry besides the song: id, mix and velocities.
bool setup_is_song_only(const project::TrackSetup& setup) {
    project::TrackSetup plain;
    plain.id = setup.id;
    plain.mix = setup.mix;
    plain.velocities = setup.velocities;
    // Any other field that differs from its default makes the set-up one that a song file cannot
    // carry.
    return setup == plain;
}

}  // namespace

void advance_change(OpenDocument& document) {
    // next_change only rises here, so a new change never gets the number that saved_change
    // remembers from an earlier one.
    document.change = document.next_change;
    document.next_change += 1;
}

void bump_parts(OpenDocument& document, std::uint8_t parts) {
    // One counter for every document of the process: a revision names one state of its part.
    static std::atomic<std::uint64_t> counter{1};
    // The parts are bits and each one set draws its own number: with the counter at 7, Project and
    // Session together get 7 and 8. Relaxed order is enough, as the numbers need only be unique.
    if (parts & static_cast<std::uint8_t>(DocPart::Project))
        document.project_revision = counter.fetch_add(1, std::memory_order_relaxed);
    if (parts & static_cast<std::uint8_t>(DocPart::Arrangement))
        document.arrangement_revision = counter.fetch_add(1, std::memory_order_relaxed);
    if (parts & static_cast<std::uint8_t>(DocPart::Session))
        document.session_revision = counter.fetch_add(1, std::memory_order_relaxed);
}

bool is_dirty(const OpenDocument& document) {
    // `touched` makes the document dirty even when the change numbers agree.
    return document.change != document.saved_change || document.touched;
}

StampFields stamp_fields(const OpenDocument& d) {
    return StampFields{d.doc_id,          d.shared_session != nullptr, d.change,
                       d.session.revision, is_dirty(d),             d.clipboard.size(),
                       d.touch_count,     d.path ? *d.path : std::string()};
}

std::string document_stamp(const StampFields& f) {
    // The path stands last, so colons within it cannot shift the fields before it. A document
    // without a path ends in a bare colon.
    return base::fill("{}:{}:{}:{}:{}:{}:{}:{}", f.doc_id, f.shared ? "true" : "false", f.change, f.revision,
                      f.dirty ? "true" : "false", f.clipboard_tracks, f.touch_count, f.path);
}

std::string document_stamp(const OpenDocument& d) { return document_stamp(stamp_fields(d)); }

// True when the document holds something that a plain song file would lose; the cheap checks come
// first and the first hit ends the search.
bool project_only(const OpenDocument& d) {
    const project::Project& p = d.project;
    if (!std::all_of(p.tracks.begin(), p.tracks.end(), setup_is_song_only)) return true;
    if (std::any_of(d.song().tracks.begin(), d.song().tracks.end(),
                    [](const core::SongTrack& t) { return !t.velocities.empty(); }))
        return true;
    // Anything in the arrangement: checked list by list first, so that a large arrangement is
    // never copied.
    static const project::Arrangement default_arrangement{};
    const project::Arrangement& a = p.arrangement;
    if (!a.audio_tracks.empty() || !a.midi_tracks.empty() || !a.buses.empty() || !a.sections.empty() ||
        !a.lessons.empty() || !a.groups.empty() || !a.polymeters.empty() ||
        !(a.session == default_arrangement.session))
        return true;
    // Lanes: the stored list, brought in step with the set-ups (an empty list is in step with any),
    // must be the list the default arrangement gets for the same set-ups.
    const std::vector<std::string> ids = project::track_setup_ids(p);
    if (project::sync_lanes(a, ids) != project::sync_lanes(default_arrangement, ids)) return true;
    // The larger lists are known to be empty by now, so this copy is small. Lanes were compared
    // above and are cleared; whatever else differs from the default still counts.
    project::Arrangement rest = a;
    rest.lanes.clear();
    return !(rest == default_arrangement);
}

DocStatus build_status(const OpenDocument& d) {
    DocStatus s;
    s.path = d.path;
    s.kind = d.path && project::is_project_path(*d.path) ? "ortle" : "kve";
    s.dirty = is_dirty(d);
    s.can_undo = !d.undo_stack.empty();
    s.can_redo = !d.redo_stack.empty();
    s.revision = d.session.revision;
    s.upgraded_from = d.session.upgraded_from;
    s.clipboard_tracks = d.clipboard.size();
    s.project_only = project_only(d);
    s.stamp = document_stamp(d);
    s.doc_id = d.doc_id;
    return s;
}

DocumentView document_view(const OpenDocument& d, std::span<const EffectInfo> catalogue) {
    const std::vector<TrackSetupInfo> infos = track_setup_infos(d.project.tracks, catalogue);
    std::optional<std::string_view> path;
    if (d.path) path = *d.path;
    const std::vector<std::uint64_t> revisions = track_revision_numbers(d);
    // The head and track revisions go in with the song, so that kept texts can be matched to the
    // state they were written from.
    DocumentView view{d.track_views.song_view(path, d.song(), d.head_revision, revisions, infos, d.warnings),
                      build_status(d)};
    view.keys = d.track_views.keys_last();
    view.parts = part_revisions(d);
    // A kept track text that no longer matches its track would show the user a wrong song: the
    // debug build checks every view against the view written whole.
    assert(track_revisions_hold(d));
    assert(serialize_view_result(view) == whole_view_text(d, catalogue));
    return view;
}

// Writes the view without the kept track texts, as the yardstick for the assertion in
// document_view. The keys and their order must therefore match what serialize_view_result writes,
// byte for byte.
std::string whole_view_text(const OpenDocument& d, std::span<const EffectInfo> catalogue) {
    const std::vector<TrackSetupInfo> infos = track_setup_infos(d.project.tracks, catalogue);
    std::optional<std::string_view> path;
    if (d.path) path = *d.path;
    std::string out = "{\"song\":";
    out += song_view_compact(song_view(path, d.song(), infos, d.warnings));
    out += ",\"status\":";
    json::append_compact(out, build_status(d));
    out += '}';
    return out;
}

std::string song_value_text(const OpenDocument& d, std::span<const EffectInfo> catalogue) {
    const std::vector<TrackSetupInfo> infos = track_setup_infos(d.project.tracks, catalogue);
    std::optional<std::string_view> path;
    if (d.path) path = *d.path;
    std::string text = d.track_views.song_value_text(path, d.song(), track_revision_numbers(d), infos, d.warnings);
    // Checks the text built from kept pieces against one written afresh; like the other
    // assertions, it costs nothing where NDEBUG is set.
    assert(text == json::write_compact(song_view_value(song_view(path, d.song(), infos, d.warnings))));
    return text;
}

PartRevisions part_revisions(const OpenDocument& d) {
    return {d.project_revision, d.arrangement_revision, d.session_revision};
}

std::string ViewHints::text(std::span<const std::uint64_t> held) const {
    // The text is {"song":{<head>,"tracks":[<track>,<track>…],"warnings":…},"status":…}: the
    // head's and the tracks' places follow from their lengths (a held text's from its stand-in's),
    // each part's from its place in its track.
    constexpr std::size_t kSongAt = std::string_view("{\"song\":").size();
    constexpr std::size_t kListAt = std::string_view(",\"tracks\":[").size();
    std::string out;
    std::size_t part_count = 0;
    for (const TextKey& key : keys.tracks) part_count += key.parts.size();
    out.reserve(96 + 40 * keys.tracks.size() + 32 * part_count);
    std::string left_out;
    const auto is_held = [&](std::uint64_t serial) { return std::ranges::binary_search(held, serial); };
    const auto leave_out = [&](std::uint64_t serial, std::size_t units) {
        left_out += left_out.empty() ? "[" : ",[";  // each entry [serial, units]
        json::append_u64(left_out, serial);
        left_out += ',';
        json::append_u64(left_out, units);
        left_out += ']';
    };
    // Leaves the bracket open, so that a track can add its part list; the caller closes it.
    const auto entry = [&](std::uint64_t serial, std::size_t place, std::size_t units) {
        out += '[';
        json::append_u64(out, serial);
        out += ',';
        json::append_u64(out, place);
        out += ',';
        json::append_u64(out, units);
    };
    out += "{\"stamp\":";
    json::append_string(out, stamp);
    // With `at` 0 and a head of 20 units that is sent, the head lies at 8 and the first track at 8
    // + 20 + 11 = 39.
    std::size_t place = at + kSongAt;
    out += ",\"head\":";
    if (is_held(keys.head.serial)) {
        entry(keys.head.serial, place, kHeldHead.size());
        leave_out(keys.head.serial, keys.head.units);
        place += kHeldHead.size() + kListAt;
    } else {
        entry(keys.head.serial, place, keys.head.units);
        place += keys.head.units + kListAt;
    }
    out += ']';
    out += ",\"tracks\":[";
    for (std::size_t i = 0; i < keys.tracks.size(); ++i) {
        const TextKey& key = keys.tracks[i];
        if (i > 0) out += ',';
        if (is_held(key.serial)) {
            entry(key.serial, place, kHeldTrack.size());
            out += ']';
            leave_out(key.serial, key.units);
            place += kHeldTrack.size() + 1;
            continue;
        }
        // A track sent: its parts in it, each held one as its stand-in.
        std::string part_list;
        std::size_t shrunk = 0;
        for (std::size_t p = 0; p < key.parts.size(); ++p) {
            const PartKey& part = key.parts[p];
            const bool part_held = is_held(part.serial);
            part_list += p > 0 ? ",[" : "[";
            json::append_u64(part_list, part.serial);
            part_list += ',';
            json::append_u64(part_list, place + part.at_units - shrunk);
            part_list += ',';
            json::append_u64(part_list, part_held ? kHeldTrack.size() : part.units);
            // The first part is written without `notes`: its entry has three numbers, later ones
            // have four.
            if (p > 0) {
                part_list += ',';
                json::append_u64(part_list, part.notes);
            }
            part_list += ']';
            if (part_held) {
                leave_out(part.serial, part.units);
                shrunk += part.units - kHeldTrack.size();
            }
        }
        entry(key.serial, place, key.units - shrunk);
        if (!key.parts.empty()) {
            out += ",[";
            out += part_list;
            out += ']';
        }
        out += ']';
        // The next track follows the shortened text: a track of 100 units at 39 with nothing held
        // puts it at 140.
        place += key.units - shrunk + 1;
    }
    out += "],\"parts\":{\"project\":";
    json::append_u64(out, parts.project);
    out += ",\"arrangement\":";
    json::append_u64(out, parts.arrangement);
    out += ",\"session\":";
    json::append_u64(out, parts.session);
    out += '}';
    // The "held" key is left out entirely when no piece was replaced.
    if (!left_out.empty()) {
        out += ",\"held\":[";
        out += left_out;
        out += ']';
    }
    out += '}';
    return out;
}

json::PiecedText view_pieces(const DocumentView& view) { return json::write_compact_pieces(view); }

std::string serialize_view_result(const DocumentView& view) { return view_pieces(view).join(); }

std::string serialize_optional_view(const std::optional<DocumentView>& view) {
    // No view becomes the JSON word null, so the result is valid JSON either way.
    return view ? serialize_view_result(*view) : std::string("null");
}

std::string serialize_optional_status(const std::optional<DocStatus>& status) {
    return status ? json::write_compact(*status) : std::string("null");
}

std::string serialize_status_result(const DocStatus& status) { return json::write_compact(status); }

}  // namespace ortle::document
