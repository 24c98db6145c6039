#pragma once
// The changes the session commands make to a working copy of the arrangement, and the small
// routines they share: what kind of track an id names, a new slot clip, dropping the slots of
// tracks that are gone, the numbering of rigged section slots, filling, moving, patching and
// copying slots and a tab track's section rows. Each refusal is one sentence, and a refused
// change leaves the arrangement as it was. Rows count from 0; no row at or past the session's
// row cap is ever filled.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/session_payloads.hpp"

namespace ortle::project {

// The lists a track id can name: tab-track set-ups, MIDI tracks, audio tracks (MIDI tracks
// numbered on their own, not after the tab tracks as the engine numbers them).
enum class SessionTrackKind : std::uint8_t { Tab = 0, Midi = 1, Audio = 2 };
struct TrackKindIndex {
    SessionTrackKind kind = SessionTrackKind::Tab;
    std::size_t index = 0;  // place in its own list
    friend bool operator==(const TrackKindIndex&, const TrackKindIndex&) = default;
};

// The first of the set-ups, then MIDI tracks, then audio tracks whose id equals `id`.
std::optional<TrackKindIndex> track_kind_index(const Project& project, std::string_view id);

// A slot clip with that name, length and content: no id, row 0, no colour, looping, "trigger",
// no quantise of its own and the default practice.
SlotClip new_slot_clip(std::string name, double length, SlotContent content);

// Drops the slots of every entry whose track is none of `tab_ids` and no audio or MIDI track
// of `tracks`; the rest keep their order.
void prune_session_tracks(Session& session, const std::vector<std::string>& tab_ids, const Arrangement& tracks);

// The engine's number of a rigged section slot: 10000000 + its place among all section slots
// with rigs, sorted by track id (bytes) and start; none for a slot without rigs or no slot.
std::optional<double> section_rig_number(const Session& session, std::string_view track, std::uint32_t start);

// Removes every rig of that track, keeping the order of the rest.
void remove_rigs_of_track(std::vector<SectionRig>& rigs, std::string_view track);
// Removes every stored section slot starting at `start`, keeping the order of the rest.
void remove_section_slots_at(TrackSlots& slots, std::uint32_t start);

// A factory rig found for a name as sent: the rig's name (the catalogue's own spelling when one
// equals the trimmed name ignoring ASCII case, else the name as sent) and its chain.
struct FoundRig {
    std::string name;
    EffectChain effects;
};
using RigFinder = std::function<std::optional<FoundRig>(std::string_view name)>;

// ---- the operations of the slot commands, on the working copy `w` with the tab-track ids

// Drops the slots of vanished tracks, checks that the content fits the track, then puts the
// clip into the slot (its checks, the row cap, "Scene {} already has a clip on that track.").
base::Result<void> add_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids, std::string_view track,
                                    std::uint32_t row, const SlotClipInput& clip);

// "That slot is empty (a tab track's sections can't be moved).", the fit on the target track,
// then the move; onto itself no change.
base::Result<void> move_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids, std::string_view track,
                                     std::uint32_t row, std::string_view to_track, std::uint32_t to_row);

// Changes the clip at that row field by field (a rig is ignored); "That slot is empty.", then
// the clip checks on the changed copy.
base::Result<void> apply_slot_clip_patch(Session& session, std::string_view track, std::uint32_t row,
                                         const SlotClipPatch& patch);

// Changes the launch settings of a tab track's section row (`song_spaces` closes the last
// section). Refuses, in this order: a name, colour, length, looping or content; "No audio track
// {}."; "There is no rig called {}."; "That row isn't one of the song's sections."; the
// practice checks. Settings back at their defaults store nothing.
base::Result<void> apply_section_slot_patch(Arrangement& w, std::string_view track, std::uint32_t row,
                                            const SlotClipPatch& patch, std::uint32_t song_spaces,
                                            const RigFinder& rigs);

// A section row of a tab track when it holds no clip, else the clip (the fit first when the
// patch gives content).
base::Result<void> update_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids,
                                       std::string_view track, std::uint32_t row, const SlotClipPatch& patch,
                                       std::uint32_t song_spaces, const RigFinder& rigs);

// The tab clip of a section row: named by the row's label, the row's range, looping, with the
// launch settings of the row's section slot (its rigs not carried over); no id.
SlotClip slot_clip_from_section(const Session& session, const std::vector<Section>& sections,
                                std::uint32_t song_spaces, std::string_view track, std::uint32_t row,
                                SectionRange range);

// A copy of the slot's clip, or the tab clip of its section row, put into the first free row
// below it (section rows of a tab track count as taken); answers that row. "That slot is
// empty." for a free slot; the copy's checks and the row cap.
base::Result<std::uint32_t> duplicate_session_clip(Arrangement& w, const std::vector<std::string>& tab_ids,
                                                   std::string_view track, std::uint32_t row,
                                                   std::uint32_t song_spaces);

}  // namespace ortle::project
