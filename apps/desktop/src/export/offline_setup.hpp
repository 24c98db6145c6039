#pragma once
// The one step every offline render (an audio export, a track bounce) starts with: the capture of
// what the live engine was last given, from the Audio state's mirror rather than the document, so
// that a render plays what playback would play. Under one hold of the Audio lock (never the
// document's) the capture copies the descriptions a renderer needs, shares the audio by handle,
// builds the audio lanes, the bus graph and the rig plans with the builders the live push uses,
// and gathers every problem as a note instead of failing. Nothing in the set-up refers back into
// the Audio state, so the render may run on any worker without the lock; a set-up taken before an
// edit keeps the old timeline, lanes and graph for the whole render.
//
// Index n of `sources`, `track_chains`, `aidi_audio`, `aidi_marks` and `track_levels` is engine
// track n: the tablature tracks in song order, then the MIDI tracks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/engine_neighbours.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/document_audio.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/export/ai_provenance.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::audio {
struct TimelinePair;
struct AudioTrackSet;
struct BusGraph;
class SoundFont;
}  // namespace ortle::audio

namespace ortle::desktop {

struct OfflineRenderSetup {
    std::vector<MixEntry> practice_mix;
    std::vector<project::SoundSource> sources;
    // A finished AI DI render (mono, 48000 Hz) per engine track, or none.
    std::vector<std::shared_ptr<const std::vector<float>>> aidi_audio;
    std::vector<std::optional<project::AiTabTrackSource>> aidi_marks;
    // Per audio track: the takes marked `ai` its unmuted clips play; none when it plays none.
    std::vector<std::optional<project::AiAudioTrackSource>> ai_take_marks;
    std::vector<project::EffectChain> track_chains;
    std::vector<project::EffectChain> audio_chains;
    std::vector<RigPlan> rig_schedule;  // per audio track
    std::vector<project::EffectChain> bus_chains;
    project::EffectChain master_chain;
    std::vector<std::string> bus_ids;
    std::vector<std::string> notes;
    std::vector<float> track_levels;  // dB, per engine track
    std::optional<std::filesystem::path> instruments_folder;
    std::shared_ptr<const audio::TimelinePair> timeline;
    std::shared_ptr<const audio::AudioTrackSet> audio_lanes;
    std::shared_ptr<const audio::BusGraph> bus_graph;
    std::shared_ptr<const audio::SoundFont> soundfont;  // none: it failed to load
    std::uint32_t sample_rate = kOfflineDefaultRate;

    static constexpr std::uint32_t kOfflineDefaultRate = 48000;
};

// The set-up of the song the engine was last given, at the running engine's rate (48000 without
// an engine). Without an arrangement in the mirror the audio lists, rigs, buses and notes are
// empty and the graph has no buses. No track counts as armed: the lanes are built afresh with
// an empty armed list, so no monitored input plays. The notes in the order met: the lanes', then
// the routing's error (the render then goes on with an empty routing), then the bus graph's.
// Fails with kNoSongOpen before any song reached the engine.
base::Result<OfflineRenderSetup> render_offline(Audio& audio);

// Per audio track, the `ai` takes its unmuted clips play, in clip order (each take once).
std::vector<std::optional<project::AiAudioTrackSource>> ai_take_marks(const project::Arrangement& arrangement);

}  // namespace ortle::desktop
