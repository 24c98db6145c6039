#include "commands/session/session_view.hpp"

#include <utility>
#include <variant>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

std::string_view content_kind(const project::SlotContent& content) {
    if (std::holds_alternative<project::AudioContent>(content)) return "audio";
    if (std::holds_alternative<project::MidiContent>(content)) return "midi";
    return "tab";
}

SlotView clip_view(const project::SlotClip& clip) {
    SlotView v;
    v.id = clip.id;
    v.kind = content_kind(clip.content);
    v.name = clip.name;
    v.color = clip.color;
    v.length = clip.length;
    v.looping = clip.looping;
    v.launch_mode = clip.launch_mode;
    v.quantise = clip.quantise;
    v.practice = clip.practice;
    return v;
}

SessionTrackView column(std::string id, std::string_view kind, std::string name, std::optional<std::string> color) {
    SessionTrackView c;
    c.id = std::move(id);
    c.kind = kind;
    c.name = std::move(name);
    c.color = std::move(color);
    return c;
}

}  // namespace

std::vector<std::optional<SlotView>> track_slot_views(const project::Session& session, std::string_view track,
                                                      std::string_view kind,
                                                      const std::vector<project::SceneRow>& scenes) {
    // Read the track's clips and section slots once rather than once per row: the grid of a
    // large session has hundreds of thousands of cells.
    const bool tab = kind == "tab";
    const project::TrackSlots* entry = nullptr;
    for (const project::TrackSlots& t : session.tracks)
        if (t.track == track) {
            entry = &t;
            break;
        }
    std::vector<std::optional<SlotView>> out(scenes.size());
    if (entry)
        for (const project::SlotClip& c : entry->clips)
            if (c.row < out.size() && !out[c.row]) out[c.row] = clip_view(c);
    if (!tab) return out;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const project::SceneRow& row = scenes[i];
        if (out[i] || !row.section || !(row.section->start < row.section->end)) continue;
        SlotView v;
        v.kind = "section";
        v.name = row.name;
        v.color = row.color;
        v.length = static_cast<double>(row.section->end) - static_cast<double>(row.section->start);
        v.looping = true;
        const project::SectionSlot* stored = nullptr;
        if (entry)
            for (const project::SectionSlot& s : entry->sections)
                if (s.start == row.section->start) {
                    stored = &s;
                    break;
                }
        if (stored) {
            v.launch_mode = stored->launch_mode;
            v.quantise = stored->quantise;
            v.practice = stored->practice;
            for (const project::SectionRig& r : stored->rigs) v.rigs.push_back(SlotRigView{r.track, r.name});
        }
        out[i] = std::move(v);
    }
    return out;
}

SessionView session_payload(const project::Project& project, std::uint32_t song_spaces) {
    const project::Arrangement& a = project.arrangement;
    const project::Session& session = a.session;
    const std::vector<project::SceneRow> rows = project::scene_list(session, a.sections, song_spaces);

    SessionView view;
    view.launch_quantise = session.launch_quantise;
    view.scenes.reserve(rows.size());
    for (const project::SceneRow& r : rows) {
        SceneRowView s;
        s.row = r.row;
        s.name = r.name;
        s.color = r.color;
        if (r.section) s.section = std::pair(r.section->start, r.section->end);
        s.tempo = r.tempo;
        s.time_signature = r.time_signature;
        if (r.section)
            for (const project::Section& sec : a.sections)
                if (sec.space == r.section->start) {
                    for (const project::SectionRig& rig : sec.rigs) s.rigs.push_back(rig.name);
                    break;
                }
        view.scenes.push_back(std::move(s));
    }

    const std::vector<std::string> tab_ids = project::track_setup_ids(project);
    for (const project::Lane& lane : project::sync_lanes(a, tab_ids)) {
        const std::string& id = project::lane_id(lane);
        std::optional<SessionTrackView> c;
        if (std::holds_alternative<project::TabLane>(lane)) {
            for (std::size_t i = 0; i < project.tracks.size(); ++i) {
                const project::TrackSetup& setup = project.tracks[i];
                if (setup.id != id) continue;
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
        if (!c) continue;
        c->slots = track_slot_views(session, c->id, c->kind, rows);
        view.tracks.push_back(std::move(*c));
    }
    return view;
}

}  // namespace ortle::desktop
