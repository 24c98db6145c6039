/*
 * Builds the grid of the clip launcher in two forms from one set of helpers: session_payload
 * returns it as a SessionView, while session_json writes the same content straight to text. Both
 * take their rows from project::scene_list and their columns from session_columns, then send each
 * column through for_each_slot_view, which decides what a cell holds. A rule about cells belongs
 * in that template, so that the two forms keep agreeing. The keys and their order are spelled out
 * by hand in session_json and have to follow the describe_json functions.
 */
#include "commands/session/session_view.hpp"

#include <utility>
#include <variant>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/json/write/block_writer.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

// The returned views point at string literals, so they outlive the content. Whatever is neither
// audio nor MIDI is reported as "tab", so a further kind of content would pass as tab until it
// gets its own test here.
std::string_view content_kind(const project::SlotContent& content) {
    if (std::holds_alternative<project::AudioContent>(content)) return "audio";
    if (std::holds_alternative<project::MidiContent>(content)) return "midi";
    return "tab";
}

// Writes into a record that is reused from row to row. The rigs are cleared because a section row
// before this one may have left some behind.
void fill_clip_view(SlotCell& v, const project::SlotClip& clip) {
    v.id = clip.id;
    v.kind = content_kind(clip.content);
    v.name = clip.name;
    v.color = clip.color;
    v.length = clip.length;
    v.looping = clip.looping;
    v.launch_mode = clip.launch_mode;
    v.quantise = clip.quantise;
    v.practice = clip.practice;
    v.rigs.clear();
}

TrackColumn column(std::string id, std::string_view kind, std::string name, std::optional<std::string> color) {
    TrackColumn c;
    c.id = std::move(id);
    c.kind = kind;
    c.name = std::move(name);
    c.color = std::move(color);
    return c;
}

// Calls cell(i, view) for each scene row i of the track's column, in row order: `view` points at
// the row's cell (a scratch record, valid for the call only), or is null for an empty one. The
// track's clips and section slots are read once rather than once per row: the grid of a large
// session has hundreds of thousands of cells.
template <class Cell>
void for_each_slot_view(const project::Session& session, std::string_view track, std::string_view kind,
                        const std::vector<project::SceneRow>& scenes, std::vector<const project::SlotClip*>& clips,
                        Cell&& cell) {
    // Only a tab column shows section rows; an audio or MIDI column without a clip in a row gets
    // null there even when the row has a section.
    const bool tab = kind == "tab";
    const project::TrackSlots* entry = nullptr;
    // A track without an entry leaves `entry` null: its column then has no clips, and its section
    // rows take the default settings.
    for (const project::TrackSlots& t : session.tracks)
        if (t.track == track) {
            entry = &t;
            break;
        }
    // The first clip of each row holds it.
    clips.assign(scenes.size(), nullptr);
    // The row test skips clips beyond the last scene row and keeps the index in bounds. With three
    // scene rows and clips A, B, C and D at rows 0, 2, 2 and 5, the table becomes A, null, B.
    if (entry)
        for (const project::SlotClip& c : entry->clips)
            if (c.row < clips.size() && clips[c.row] == nullptr) clips[c.row] = &c;
    // One record serves the whole column, so each branch below has to set every field it shows, or
    // a value from an earlier row carries over.
    SlotCell v;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (const project::SlotClip* c = clips[i]) {
            fill_clip_view(v, *c);
            cell(i, &v);
            continue;
        }
        const project::SceneRow& row = scenes[i];
        // A clip has already claimed its row by now, so a section shows only where no clip sits.
        // An empty or reversed range counts as no section: [16, 16) gives null.
        if (!tab || !row.section || !(row.section->start < row.section->end)) {
            cell(i, static_cast<const SlotCell*>(nullptr));
            continue;
        }
        // A section row has no clip behind it, so the id of an earlier clip row must not remain.
        v.id.reset();
        v.kind = "section";
        v.name = row.name;
        v.color = row.color;
        // In spaces: the section [16, 48) gives a length of 32.
        v.length = static_cast<double>(row.section->end) - static_cast<double>(row.section->start);
        v.looping = true;
        // Stored settings are found by the section's start space, not by the row number, so they
        // follow the section to whichever row shows it. The first match counts.
        const project::SectionSlot* stored = nullptr;
        if (entry)
            for (const project::SectionSlot& s : entry->sections)
                if (s.start == row.section->start) {
                    stored = &s;
                    break;
                }
        v.rigs.clear();
        if (stored) {
            v.launch_mode = stored->launch_mode;
            v.quantise = stored->quantise;
            v.practice = stored->practice;
            for (const project::SectionRig& r : stored->rigs) v.rigs.push_back(SlotRigView{r.track, r.name});
        } else {
            // With nothing stored, the defaults come from a new record, because `v` may still hold
            // the settings of an earlier row.
            const SlotCell fresh;
            v.launch_mode = fresh.launch_mode;
            v.quantise = fresh.quantise;
            v.practice = fresh.practice;
        }
        cell(i, &v);
    }
}

// The scene rows of the view.
std::vector<SceneRowView> scene_row_views(const project::Arrangement& a, const std::vector<project::SceneRow>& rows) {
    std::vector<SceneRowView> out;
    out.reserve(rows.size());
    for (const project::SceneRow& r : rows) {
        SceneRowView s;
        s.row = r.row;
        s.name = r.name;
        s.color = r.color;
        if (r.section) s.section = std::pair(r.section->start, r.section->end);
        s.tempo = r.tempo;
        s.time_signature = r.time_signature;
        // Only the start is compared. A row whose start matches no arrangement section keeps an
        // empty rig list.
        if (r.section)
            for (const project::Section& sec : a.sections)
                if (sec.space == r.section->start) {
                    for (const project::SectionRig& rig : sec.rigs) s.rigs.push_back(rig.name);
                    break;
                }
        out.push_back(std::move(s));
    }
    return out;
}

// The columns of the view in lane order, without their cells.
std::vector<TrackColumn> session_columns(const project::Project& project) {
    const project::Arrangement& a = project.arrangement;
    std::vector<TrackColumn> out;
    const std::vector<std::string> tab_ids = project::track_setup_ids(project);
    for (const project::Lane& lane : project::sync_lanes(a, tab_ids)) {
        const std::string& id = project::lane_id(lane);
        // Stays empty for a lane of another type and for a lane whose id matches no track; such a
        // lane gets no column.
        std::optional<TrackColumn> c;
        if (std::holds_alternative<project::TabLane>(lane)) {
            for (std::size_t i = 0; i < project.tracks.size(); ++i) {
                const project::TrackSetup& setup = project.tracks[i];
                if (setup.id != id) continue;
                // A missing or blank name falls back to the place in project.tracks, counted from
                // one: the setup at index 2 becomes "Track 3", wherever its lane stands. A name
                // that is kept is not trimmed.
                const bool named = setup.name && !base::trim_white_space(*setup.name).empty();
                c = column(id, "tab", named ? *setup.name : base::fill("Track {}", static_cast<std::uint64_t>(i) + 1),
                           setup.color);
                break;
            }
        } else if (std::holds_alternative<project::AudioLane>(lane)) {
            for (const project::AudioTrack& t : a.audio_tracks)
                if (t.id == id) {
                    c = column(id, "audio", t.name, t.color);
                    break;
                }
        } else if (std::holds_alternative<project::MidiLane>(lane)) {
            for (const project::MidiTrack& t : a.midi_tracks)
                if (t.id == id) {
                    c = column(id, "midi", t.name, t.color);
                    break;
                }
        }
        if (c) out.push_back(std::move(*c));
    }
    return out;
}

}  // namespace

std::vector<std::optional<SlotCell>> track_slot_views(const project::Session& session, std::string_view track,
                                                      std::string_view kind,
                                                      const std::vector<project::SceneRow>& scenes) {
    // Starts with every cell empty, so a null from the walk needs no action. Other cells are
    // copied, since the record behind `v` is overwritten for the next row.
    std::vector<std::optional<SlotCell>> out(scenes.size());
    std::vector<const project::SlotClip*> clips;
    for_each_slot_view(session, track, kind, scenes, clips, [&](std::size_t i, const SlotCell* v) {
        if (v) out[i] = *v;
    });
    return out;
}

SessionView session_payload(const project::Project& project, std::uint32_t song_spaces) {
    const project::Arrangement& a = project.arrangement;
    const project::Session& session = a.session;
    const std::vector<project::SceneRow> rows = project::scene_list(session, a.sections, song_spaces);

    SessionView view;
    view.launch_quantise = session.launch_quantise;
    view.scenes = scene_row_views(a, rows);
    view.tracks = session_columns(project);
    // The scenes and every column use the same `rows`, which is what makes slot i of a column
    // belong to scene i.
    for (TrackColumn& c : view.tracks) c.slots = track_slot_views(session, c.id, c.kind, rows);
    return view;
}

std::string session_json(const project::Project& project, std::uint32_t song_spaces) {
    const project::Arrangement& a = project.arrangement;
    const project::Session& session = a.session;
    const std::vector<project::SceneRow> rows = project::scene_list(session, a.sections, song_spaces);
    const std::vector<TrackColumn> columns = session_columns(project);

    // The members of SessionView and TrackColumn in the order their descriptions give; each
    // cell is written as it is made, so the grid is never held whole.
    // Room for the text up front (a large grid's runs to megabytes): a few bytes an empty cell,
    // a few hundred a clip or a tab track's section row.
    std::size_t filled = 0;
    // These counts only size the reservation, so they may be rough: a tab row with both a clip and
    // a section is counted twice. A wrong estimate costs memory or a regrowth, not correct text.
    for (const project::TrackSlots& t : session.tracks) filled += t.clips.size();
    std::size_t section_rows = 0;
    for (const project::SceneRow& r : rows) section_rows += r.section ? 1 : 0;
    for (const TrackColumn& c : columns) filled += c.kind == "tab" ? section_rows : 0;
    std::string out;
    // For 10 rows, 4 columns and 5 filled cells this is 256 + 1280 + 384 + 240 + 1280 = 3440
    // bytes.
    out.reserve(256 + 128 * rows.size() + 96 * columns.size() + 6 * rows.size() * columns.size() + 256 * filled);
    {
        // The enclosing braces end the writer's life before `out` is returned, so nothing it does
        // to the string, up to its destructor, comes too late.
        json::BlockWriter w(out);
        // Shared by all columns: for_each_slot_view refills it for each one and can reuse its
        // storage.
        std::vector<const project::SlotClip*> clips;
        w.begin_object();
        w.key("launchQuantise");
        json::write(w, session.launch_quantise);
        w.key("scenes");
        json::write(w, scene_row_views(a, rows));
        w.key("tracks");
        w.begin_array();
        for (const TrackColumn& c : columns) {
            w.begin_object();
            w.key("id");
            json::write(w, c.id);
            w.key("kind");
            json::write(w, c.kind);
            w.key("name");
            json::write(w, c.name);
            w.key("color");
            json::write(w, c.color);
            w.key("slots");
            w.begin_array();
            for_each_slot_view(session, c.id, c.kind, rows, clips, [&](std::size_t, const SlotCell* v) {
                // An empty cell is written as null rather than skipped, because the place in the
                // array is all that ties a cell to its scene row.
                if (v) json::write(w, *v);
                else w.null();
            });
            w.end_array();
            w.end_object();
        }
        w.end_array();
        w.end_object();
    }
    return out;
}

}  // namespace ortle::desktop
