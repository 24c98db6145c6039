/*
 * Carries out edits on session slots for an arrangement: adding, moving, changing and duplicating
 * clips. Content new to a track is first checked against it with midi_clip_in_tracks, then the
 * session functions do the storing; duplicating stays on one track and skips that check. An update
 * takes one of two ways: a slot with a clip has the clip patched, while a bare row of a tab track
 * has the settings of its section patched. Changes are prepared on copies or tested beforehand, so
 * a refused edit leaves the session's slots unchanged.
 */
#include "ortle/project/session/slot_edits.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/midi/midi_clip_ops.hpp"

namespace ortle::project {

namespace {

constexpr const char* kSlotEmpty = "That slot is empty.";

bool is_tab_track(const std::vector<std::string>& tab_ids, std::string_view track) {
    return std::find(tab_ids.begin(), tab_ids.end(), track) != tab_ids.end();
}

const TrackSlots* entry_of(const Session& session, std::string_view track) {
    for (const TrackSlots& t : session.tracks)
        if (t.track == track) return &t;
    return nullptr;
}

}  // namespace

// The index counts within the list of its own kind, so it means nothing without the kind. Should
// an id occur in several lists, tab goes before MIDI and MIDI before audio.
std::optional<TrackKindIndex> track_kind_index(const Project& project, std::string_view id) {
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        if (project.tracks[i].id == id) return TrackKindIndex{SessionTrackKind::Tab, i};
    const Arrangement& a = project.arrangement;
    for (std::size_t i = 0; i < a.midi_tracks.size(); ++i)
        if (a.midi_tracks[i].id == id) return TrackKindIndex{SessionTrackKind::Midi, i};
    for (std::size_t i = 0; i < a.audio_tracks.size(); ++i)
        if (a.audio_tracks[i].id == id) return TrackKindIndex{SessionTrackKind::Audio, i};
    return std::nullopt;
}

// Id and row stay at their defaults, as set_slot_clip assigns both when the clip is stored.
SlotClip new_slot_clip(std::string name, double length, SlotContent content) {
    SlotClip clip;
    clip.name = std::move(name);
    clip.length = length;
    clip.content = std::move(content);
    return clip;
}

void prune_session_tracks(Session& session, const std::vector<std::string>& tab_ids, const Arrangement& tracks) {
    const auto known = [&](const std::string& id) {
        if (is_tab_track(tab_ids, id)) return true;
        for (const AudioTrack& t : tracks.audio_tracks)
            if (t.id == id) return true;
        for (const MidiTrack& t : tracks.midi_tracks)
            if (t.id == id) return true;
        return false;
    };
    // The ids are copied out first, because remove_track_slots erases from the very list being
    // walked and would destroy the text a view points to.
    std::vector<std::string> gone;
    for (const TrackSlots& t : session.tracks)
        if (!known(t.track)) gone.push_back(t.track);
    for (const std::string& id : gone) remove_track_slots(session, id);
}

// The number is 10000000 plus the position among all section slots with rigs, ordered by track id
// and then start. With rigs at a/0, a/32 and b/0, asking for a/32 gives 10000001. It shifts when a
// rig is added or removed earlier in that order, so it holds only for the session as it is now.
std::optional<double> section_rig_number(const Session& session, std::string_view track, std::uint32_t start) {
    std::vector<std::pair<std::string_view, std::uint32_t>> rigged;
    for (const TrackSlots& t : session.tracks)
        for (const SectionSlot& s : t.sections)
            if (!s.rigs.empty()) rigged.emplace_back(t.track, s.start);
    std::sort(rigged.begin(), rigged.end());
    for (std::size_t p = 0; p < rigged.size(); ++p)
        if (rigged[p].first == track && rigged[p].second == start) return 10000000.0 + static_cast<double>(p);
    return std::nullopt;
}

void remove_rigs_of_track(std::vector<SectionRig>& rigs, std::string_view track) {
    std::erase_if(rigs, [&](const SectionRig& r) { return r.track == track; });
}

void remove_section_slots_at(TrackSlots& slots, std::uint32_t start) {
    std::erase_if(slots.sections, [&](const SectionSlot& s) { return s.start == start; });
}

base::Result<void> add_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids, std::string_view track,
                                    std::uint32_t row, const SlotClipInput& clip) {
    // The clean-up is part of the change an add commits, and only of one that succeeds: it runs
    // on a copy (the fit does not read the session, so its refusal comes first either way).
    ORTLE_TRY(midi_clip_in_tracks(w, tab_ids, track, clip.content));
    // A failing set_slot_clip drops this copy together with its pruning.
    Session session = w.session;
    prune_session_tracks(session, tab_ids, w);
    ORTLE_TRY(set_slot_clip(session, track, row, slot_clip_from_input(clip)));
    w.session = std::move(session);
    return {};
}

base::Result<void> move_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids, std::string_view track,
                                     std::uint32_t row, std::string_view to_track, std::uint32_t to_row) {
    // Points into the session, so it is used for the fit check only, before the move changes the
    // clip lists.
    const SlotClip* clip = session_slot(w.session, track, row);
    if (!clip) return base::fail("That slot is empty (a tab track's sections can't be moved).");
    ORTLE_TRY(midi_clip_in_tracks(w, tab_ids, to_track, clip->content));
    return relocate_slot_clip(w.session, track, row, to_track, to_row);
}

// Fields the patch leaves out keep their stored value. Colour and quantise are asked whether they
// are absent, not whether they hold a value, so whatever the patch gives for them is written.
base::Result<void> apply_slot_clip_patch(Session& session, std::string_view track, std::uint32_t row,
                                         const SlotClipPatch& patch) {
    const SlotClip* stored = session_slot(session, track, row);
    if (!stored) return base::fail(kSlotEmpty);
    SlotClip copy = *stored;
    if (patch.name) copy.name = *patch.name;
    if (!patch.color.is_absent()) copy.color = patch.color.get();
    if (patch.length) copy.length = *patch.length;
    if (patch.looping) copy.looping = *patch.looping;
    if (patch.launch_mode) copy.launch_mode = *patch.launch_mode;
    if (!patch.quantise.is_absent()) copy.quantise = patch.quantise.get();
    if (patch.practice) copy.practice = *patch.practice;
    if (patch.content) copy.content = *patch.content;
    // The merged clip is checked as a whole because its fields depend on each other: cutting the
    // length to 2 is refused if a kept note starts at 3.
    ORTLE_TRY(check_slot_clip(copy));
    // The lookup above gave read-only access, so the clip is searched again to write it. One
    // assignment replaces it, and the row order stays valid because the row doesn't change.
    for (TrackSlots& t : session.tracks) {
        if (t.track != track) continue;
        for (SlotClip& c : t.clips)
            if (c.row == row) {
                c = std::move(copy);
                return {};
            }
    }
    return base::fail(kSlotEmpty);
}

base::Result<void> apply_section_slot_patch(Arrangement& w, std::string_view track, std::uint32_t row,
                                            const SlotClipPatch& patch, std::uint32_t song_spaces,
                                            const RigFinder& rigs) {
    if (patch.name || !patch.color.is_absent() || patch.length || patch.looping || patch.content)
        return base::fail(
            "A section's name, colour and length come from the tab (Duplicate makes a clip you can change).");
    // The rig is resolved before any slot is touched, so an unknown track or rig name ends the
    // call with nothing changed. A patch with a rig track but no name leaves this empty, which
    // means removal. Without a finder, every name counts as unknown.
    std::optional<SectionRig> new_rig;
    if (patch.rig) {
        const SlotRigPatch& rig = *patch.rig;
        const bool audio = std::any_of(w.audio_tracks.begin(), w.audio_tracks.end(),
                                       [&](const AudioTrack& t) { return t.id == rig.track; });
        if (!audio) return base::fail(base::fill("No audio track {}.", rig.track));
        if (rig.name) {
            std::optional<FoundRig> found = rigs ? rigs(*rig.name) : std::nullopt;
            if (!found) return base::fail(base::fill("There is no rig called {}.", *rig.name));
            new_rig = SectionRig{rig.track, std::move(found->name), std::move(found->effects)};
        }
    }
    // A copy of the stored settings, or defaults; the session sees the changes only once the
    // practice check has passed.
    std::optional<SectionSlot> slot = section_slot_at(w.session, track, row, w.sections, song_spaces);
    if (!slot) return base::fail("That row isn't one of the song's sections.");
    if (patch.rig) {
        // Taking out the old rig first keeps at most one per audio track in a section.
        remove_rigs_of_track(slot->rigs, patch.rig->track);
        if (new_rig) slot->rigs.push_back(std::move(*new_rig));
    }
    if (patch.launch_mode) slot->launch_mode = *patch.launch_mode;
    if (!patch.quantise.is_absent()) slot->quantise = patch.quantise.get();
    if (patch.practice) slot->practice = *patch.practice;
    ORTLE_TRY(check_slot_practice(slot->practice));

    TrackSlots& entry = find_track_slots(w.session, track);
    // The old slot goes in either case, so there is one per start, and a slot back at its defaults
    // simply stays out: section_slot_at builds it anew when asked.
    remove_section_slots_at(entry, slot->start);
    if (!slot_settings_are_default(*slot)) {
        entry.sections.push_back(std::move(*slot));
        std::stable_sort(entry.sections.begin(), entry.sections.end(),
                         [](const SectionSlot& a, const SectionSlot& b) { return a.start < b.start; });
    }
    // find_track_slots may have made this entry just now, or the last setting may have gone; an
    // entry with nothing in it is not kept.
    if (entry.clips.empty() && entry.sections.empty()) remove_track_slots(w.session, track);
    return {};
}

// A clip in the slot decides first, so on a tab track a clip lying over a section is patched and
// the section's settings are left alone.
base::Result<void> update_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids,
                                       std::string_view track, std::uint32_t row, const SlotClipPatch& patch,
                                       std::uint32_t song_spaces, const RigFinder& rigs) {
    if (!session_slot(w.session, track, row) && is_tab_track(tab_ids, track))
        return apply_section_slot_patch(w, track, row, patch, song_spaces, rigs);
    if (patch.content)
        ORTLE_TRY(midi_clip_in_tracks(w, tab_ids, track, *patch.content));
    return apply_slot_clip_patch(w.session, track, row, patch);
}

// Turns a section into a clip of its own, one unit of length per space: 16 to 32 gives length 16.
// The name comes from the scene list, so a scene's own name wins over the section's. Launch mode,
// quantise and practice are carried over, the section's rigs are not.
SlotClip slot_clip_from_section(const Session& session, const std::vector<Section>& sections,
                                std::uint32_t song_spaces, std::string_view track, std::uint32_t row,
                                SectionRange range) {
    SlotClip clip = new_slot_clip({}, static_cast<double>(range.end) - static_cast<double>(range.start),
                                  TabContent{range.start, range.end});
    const std::vector<SceneRow> rows = scene_list(session, sections, song_spaces);
    if (row < rows.size()) clip.name = rows[row].name;
    if (auto slot = section_slot_at(session, track, row, sections, song_spaces)) {
        clip.launch_mode = slot->launch_mode;
        clip.quantise = slot->quantise;
        clip.practice = slot->practice;
    }
    return clip;
}

base::Result<std::uint32_t> duplicate_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids,
                                                   std::string_view track, std::uint32_t row,
                                                   std::uint32_t song_spaces) {
    const bool tab = is_tab_track(tab_ids, track);
    const SlotState state = slot_state_at(w.session, track, tab, row, w.sections, song_spaces);
    SlotClip copy;
    // The state holds its own copy of the clip, so the session can change afterwards without
    // affecting it.
    if (const auto* clip = std::get_if<SlotClip>(&state)) copy = *clip;
    else if (const auto* range = std::get_if<SectionRange>(&state))
        copy = slot_clip_from_section(w.session, w.sections, song_spaces, track, row, *range);
    else return base::fail(kSlotEmpty);

    // The first free row below: no clip there and, on a tab track, no section row. Past the row
    // cap nothing is free, and set_slot_clip refuses the cap itself after the clip's checks.
    const std::size_t section_rows = tab ? section_ranges(w.sections, song_spaces).size() : 0;
    std::vector<std::uint32_t> taken;
    if (const TrackSlots* entry = entry_of(w.session, track))
        for (const SlotClip& c : entry->clips) taken.push_back(c.row);
    std::sort(taken.begin(), taken.end());
    std::uint32_t target = max_scene_rows;
    // Counts in 64 bits so that row + 1 can't wrap round to 0 for the largest row number. On a tab
    // track with 4 sections and a clip in row 4, duplicating row 1 passes over 2 and 3 as sections
    // and 4 as taken, and lands in row 5.
    for (std::uint64_t r = static_cast<std::uint64_t>(row) + 1; r < max_scene_rows; ++r) {
        if (r < section_rows) continue;
        if (std::binary_search(taken.begin(), taken.end(), static_cast<std::uint32_t>(r))) continue;
        target = static_cast<std::uint32_t>(r);
        break;
    }
    // Gives the copy a new id and its new row, so it shares neither with the original.
    ORTLE_TRY(set_slot_clip(w.session, track, target, std::move(copy)));
    return target;
}

}  // namespace ortle::project
