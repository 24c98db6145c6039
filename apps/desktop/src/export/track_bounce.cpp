/*
 * Resolves the track a bounce renders and, after the render, adds the result to the document as a
 * new audio track. bounce_target turns an id into a BounceTarget, and add_bounced_track takes that
 * target together with the rendered samples. The document may change between the two calls, so the
 * second relies on the name and link copied into the target and finds the source again by its id.
 */
#include "export/track_bounce.hpp"

#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "ortle/audio/wav/rendered_take.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/document/arrangement_commit.hpp"
#include "ortle/document/install.hpp"
#include "ortle/project/arrangement/audio_track_edits.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

// Looks only at takes that a clip on the track refers to: an AI take left in the list with no clip
// using it does not mark the bounce.
bool uses_ai_take(const project::AudioTrack& track) {
    return std::any_of(track.clips.begin(), track.clips.end(), [&](const project::AudioClip& clip) {
        return std::any_of(track.takes.begin(), track.takes.end(),
                           [&](const project::Take& take) { return take.id == clip.take && take.ai; });
    });
}

}  // namespace

base::Result<BounceTarget> bounce_target(const OpenDocument& d, const std::string& track) {
    const auto& setups = d.project.tracks;
    for (std::size_t i = 0; i < setups.size(); ++i) {
        if (setups[i].id != track) continue;
        BounceTarget target;
        target.engine_track = i;
        const auto& name = setups[i].name;
        // A missing or blank name falls back to the position counted from one, so an unnamed
        // set-up at index 2 gives "Track 3".
        target.name = name && !base::is_blank(*name) ? *name : base::fill("Track {}", i + 1);
        target.link = setups[i].id;
        return target;
    }
    const auto& arrangement = d.project.arrangement;
    for (std::size_t j = 0; j < arrangement.midi_tracks.size(); ++j) {
        if (arrangement.midi_tracks[j].id != track) continue;
        BounceTarget target;
        // Engine indexes run through the set-ups first and the MIDI tracks after them: with 3
        // set-ups, the MIDI track at index 1 becomes engine track 4.
        target.engine_track = setups.size() + j;
        target.name = arrangement.midi_tracks[j].name;
        return target;
    }
    for (std::size_t k = 0; k < arrangement.audio_tracks.size(); ++k) {
        const project::AudioTrack& audio = arrangement.audio_tracks[k];
        if (audio.id != track) continue;
        BounceTarget target;
        // An audio track is identified by its index in the arrangement; engine_track is left as it
        // was.
        target.audio_track = k;
        target.name = audio.name;
        target.link = audio.linked_track;
        target.contains_ai = uses_ai_take(audio);
        return target;
    }
    return base::fail(core::no_track_sentence(track));
}

base::Result<BouncedTrack> add_bounced_track(Docs& docs, const std::string& track, const BounceTarget& target,
                                             std::span<const float> samples, std::uint32_t sample_rate,
                                             bool mute_source) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<BouncedTrack> {
        const std::filesystem::path media = docs.engine().media_folder(d);
        // The change is made on a copy, so that a failure leaves the document untouched.
        project::Arrangement working = d.project.arrangement;
        const std::string id = project::new_audio_track(working, base::fill("{} (bounced)", target.name), target.link);
        // A failed write returns from here, while only the copy has been changed. The steps below
        // touch the document itself, so they have to stay after this one.
        ORTLE_TRY(audio::write_take_wav(working, id, samples, 2, sample_rate, 0.0, media, target.contains_ai));
        if (mute_source) {
            // The document may have changed during the render: the source is looked up again.
            // A source removed meanwhile may have left its id free for the new track, which
            // is never the one muted.
            for (project::AudioTrack& a : working.audio_tracks)
                if (a.id == track && a.id != id) a.mix.mute = true;
            for (project::MidiTrack& m : working.midi_tracks)
                if (m.id == track) m.mix.mute = true;
        }
        ArrangementDraft draft = begin_arrangement_change(d);
        draft.working = std::move(working);
        // This writes to d.project directly, not to the working copy, so it belongs after the last
        // step that can fail.
        project::resize_track_setups(d.project, d.song().tracks.size());
        BouncedTrack out;
        out.view = commit_arrangement(d, docs.engine(), std::move(draft));
        out.track = id;
        return out;
    });
}

}  // namespace ortle::desktop
