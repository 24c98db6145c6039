#pragma once
// The sound of an offline render: every tablature and MIDI track's source and chain in a private
// rack (never the live engine's), the chains of the audio tracks, their rigs, the buses and the
// master, built from a captured set-up at its rate. A source that cannot sound as it does live
// falls back to the built-in sound, a pad, effect or sidechain that cannot be built is left out,
// and each such problem is a note: the SoundFont's first, then the tracks in engine order, then
// the chains (track chains, audio-track chains, rigs, buses, master).
//
// Runs on the render's worker without the Audio lock; the Audio state is reached only through
// its plug-in link, which opens the offline processors.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/engine_neighbours.hpp"
#include "export/offline_setup.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/document/document_audio.hpp"

namespace ortle::desktop {

struct OfflineInstruments {
    std::vector<audio::OfflineAudioTrack> audio_chains;  // per audio track: its chain and its rigs
    std::vector<audio::Owned<audio::EffectChain>> bus_chains;
    audio::Owned<audio::EffectChain> master_chain;
    OfflineProcessors plugins;  // the hosted instances the render drives
    // Slot n plays engine track n (at most 64 slots); a slot without a source of its own plays
    // the built-in SoundFont sound, or silence without a SoundFont.
    std::unique_ptr<audio::SourceRack> rack;
    std::shared_ptr<const audio::AudioTrackSet> audio_lanes;
    std::shared_ptr<const audio::BusGraph> bus_graph;
    std::vector<std::string> notes;
};

inline constexpr std::string_view kNoSoundFontNote = "The built-in sounds aren't loaded, so tab tracks are silent.";

// Never fails: every problem is a note. With `playing`, the engine tracks the render plays (as
// its request lists them), a track left out that would play the built-in sound gets silence
// instead of a synthesizer of its own: it is sent no note, so all it would give is what a
// synthesizer sounds without one (its reverb's guard against denormal numbers, under -120 dBFS),
// and a stem then holds one synthesizer, not one for every track.
OfflineInstruments build_offline_instruments(const OfflineRenderSetup& setup, Audio& audio,
                                             const std::optional<std::vector<std::uint16_t>>& playing = std::nullopt);

// The practice-mix entries with the volume of every engine track whose level is not 0 dB scaled
// by it (round(10^(level/40) × volume), 0..127); a track without an entry gets one (no mute, solo
// or pan) at its timeline volume, or 100 when the timeline has none.
std::vector<MixEntry> scaled_track_volumes(const std::vector<MixEntry>& practice_mix,
                                           const std::vector<float>& track_levels,
                                           const std::vector<std::uint8_t>& timeline_volumes);

// For each engine track (only `track` when given) whose instrument takes its input from an audio
// track that has no clips, the note that live-only sound renders as silence.
std::vector<std::string> instrument_input_notes(const OfflineRenderSetup& setup,
                                                std::optional<std::size_t> track = std::nullopt);

}  // namespace ortle::desktop
