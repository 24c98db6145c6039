#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/controller_actions.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/mixing/track_groups.hpp"

namespace ortle::desktop {

namespace {

// The level of a MIDI track whose volume is unset, and of a tab track the song has no track for.
constexpr std::uint8_t kDefaultVolume = 100;
// The range of an audio track's level in dB.
constexpr float kAudioGainMin = -60.0f;
constexpr float kAudioGainMax = 12.0f;

using Reached = std::vector<std::pair<std::string, project::MixChange>>;

std::uint8_t scaled(std::uint8_t volume, const std::optional<float>& gain_db) {
    return gain_db ? audio::velocity_scale(volume, *gain_db) : volume;
}

// The practice-mixer entries of the reached tab tracks, from the entries as they stand.
std::vector<MixEntry> tab_entries(const OpenDocument& d, const Reached& reached, const std::vector<MixEntry>& held) {
    std::vector<MixEntry> entries;
    const std::vector<project::TrackSetup>& setups = d.project.tracks;
    for (const auto& reach : reached) {
        const std::string& id = reach.first;
        const project::MixChange& change = reach.second;
        const auto at = std::find_if(setups.begin(), setups.end(), [&](const project::TrackSetup& s) { return s.id == id; });
        if (at == setups.end()) continue;
        const auto j = static_cast<std::uint16_t>(at - setups.begin());
        const auto old = std::find_if(held.begin(), held.end(), [&](const MixEntry& m) { return m.track == j; });
        const bool had = old != held.end();
        std::uint8_t base = kDefaultVolume;
        if (had) base = old->volume;
        else if (j < d.song().tracks.size()) base = d.song().tracks[j].volume;
        MixEntry entry;
        entry.track = j;
        entry.pan = had ? old->pan : std::nullopt;
        entry.mute = change.mute.value_or(had && old->mute);
        entry.solo = change.solo.value_or(had && old->solo);
        entry.volume = scaled(base, change.gain_change_db);
        entries.push_back(entry);
    }
    return entries;
}

// The reached audio and MIDI tracks' mixes on the working copy; tab tracks are not in it.
void change_project_mixes(project::Arrangement& a, const Reached& reached) {
    for (const auto& reach : reached) {
        const std::string& id = reach.first;
        const project::MixChange& change = reach.second;
        const auto audio_track = std::find_if(a.audio_tracks.begin(), a.audio_tracks.end(),
                                              [&](const project::AudioTrack& t) { return t.id == id; });
        if (audio_track != a.audio_tracks.end()) {
            project::AudioMix& mix = audio_track->mix;
            if (change.mute) mix.mute = *change.mute;
            if (change.solo) mix.solo = *change.solo;
            if (change.gain_change_db)
                mix.gain_db = std::clamp(mix.gain_db + *change.gain_change_db, kAudioGainMin, kAudioGainMax);
            continue;
        }
        const auto midi = std::find_if(a.midi_tracks.begin(), a.midi_tracks.end(),
                                       [&](const project::MidiTrack& t) { return t.id == id; });
        if (midi == a.midi_tracks.end()) continue;
        project::Mix& mix = midi->mix;
        if (change.mute) mix.mute = *change.mute;
        if (change.solo) mix.solo = *change.solo;
        if (change.gain_change_db) mix.volume = scaled(mix.volume.value_or(kDefaultVolume), change.gain_change_db);
    }
}

// Every MIDI track's entry from the project as it stands, after the song's tab tracks.
std::vector<MixEntry> midi_entries(const OpenDocument& d) {
    return midi_track_mix_entries(d.project, d.song().tracks.size());
}

}  // namespace

base::Result<DocumentView> add_track_group(Docs& docs, const std::string& name, const std::vector<std::string>& members) {
    return mixer_edit(docs, kArrangementFrame, [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
        ORTLE_TRY(project::new_track_group(parts.arrangement, name, members, parts.setups));
        return {};
    });
}

base::Result<DocumentView> update_track_group(Docs& docs, const std::string& id, const project::GroupPatch& patch) {
    return mixer_edit(docs, kArrangementFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::apply_group_patch(parts.arrangement, id, patch, parts.setups);
    });
}

base::Result<DocumentView> remove_track_group(Docs& docs, const std::string& id) {
    return mixer_edit(docs, kArrangementFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::remove_track_group(parts.arrangement, id);
    });
}

base::Result<DocumentView> set_track_mix(Docs& docs, Audio& audio, const std::string& track,
                                         const project::MixChange& change) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const Reached reached = project::linked_mix_changes(d.project.arrangement, track, change);
        // Only the commanded track is checked, before the joinable mark is cleared.
        if (!project::track_exists(d.project.tracks, d.project.arrangement, track))
            return base::fail(core::no_track_sentence(track));
        const MixerFrame& frame = kArrangementFrame;
        MixerDraft draft = begin_mixer_change(d, frame);
        change_project_mixes(mixer_parts(d, draft, frame).arrangement, reached);
        ORTLE_TRY(commit_mixer_change(d, frame, std::move(draft)));
        bool made_tab_entries = false;
        {
            // Docs before Audio; the tab entries are read and written in this one hold, so a
            // practice-mixer change that came first is the base of this one, never overwritten.
            auto core = audio.core.lock();
            const std::vector<MixEntry> tabs = tab_entries(d, reached, core->track_mixes);
            made_tab_entries = !tabs.empty();
            set_track_mixes(*core, tabs);
            set_track_mixes(*core, midi_entries(d));
        }
        if (made_tab_entries) {
            // A tab track's mix lives in the practice mixer, which project_settings reads the
            // set-ups' mixes from: the project reads otherwise without a step recorded.
            d.touched = true;
            bump_parts(d, static_cast<std::uint8_t>(DocPart::Project));
        }
        return push_song_to_engine(d, docs.engine());
    });
}

}  // namespace ortle::desktop
