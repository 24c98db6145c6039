#pragma once
// The audio side as the open document reaches it: the operations that bring the engine to a
// document (a new one, or the same one after a change), the practice state, and the live MIDI
// chain. The desktop's audio state (`Audio`) implements it; the no-engine implementation
// (no_engine.hpp) serves where no engine is wanted. Every operation takes the audio side's own lock,
// so a caller holding `Docs` may call it (Docs before Audio); the audio side never locks Docs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ortle/core/song/song.hpp"
#include "ortle/document/engine_forms.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/arrangement/annotations.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

// One entry of the practice mixer. Engine tracks are numbered tab tracks first, then MIDI tracks.
struct MixEntry {
    std::uint16_t track = 0;
    bool mute = false;
    bool solo = false;
    std::uint8_t volume = 0;          // 0–127
    std::optional<std::uint8_t> pan;  // 0–127
    friend bool operator==(const MixEntry&, const MixEntry&) = default;
};

// The slow-down quality of practice playback.
enum class SlowDownQuality : std::uint8_t { Fast, Balanced, Best };

// The practice state of the audio side: the transport's practice settings and the mixer.
struct PracticeState {
    std::optional<std::pair<double, double>> loop;  // start and end in ticks (240 a space); none: off
    double speed = 1.0;
    std::uint32_t count_in_bars = 0;
    bool metronome = false;
    bool metronome_accent = true;
    std::uint8_t metronome_sound = 0;  // 0 beep, 1 side stick, 2 woodblock
    bool ignore_repeats = false;
    SlowDownQuality stretch = SlowDownQuality::Balanced;
    std::uint8_t metronome_volume = 96;  // 0–127
    std::vector<MixEntry> mixes;         // at most one per engine track
    friend bool operator==(const PracticeState&, const PracticeState&) = default;
};

// One automation list per engine track: tab tracks, then (when any has points) MIDI tracks.
using AutomationLists = std::vector<std::vector<EngineAutomationPoint>>;
// The MIDI tracks in playback form, after the tab tracks.
using MidiSongData = std::vector<project::MidiPlaybackTrack>;

// Which song a push hands over, by the revisions the document keeps (document/shared_tracks.hpp):
// the document, the song's head and each track (0: not known). Two pushes of one document with
// one revision for a track hand over the same track; what the audio side keeps of a track from
// one push to the next is kept by its revision, so only changed tracks are worked out again.
struct SongRevisions {
    std::uint64_t document = 0;
    std::uint64_t head = 0;
    std::vector<std::uint64_t> tracks;
};

class DocumentAudio {
public:
    virtual ~DocumentAudio() = default;

    // A newly installed document: forgets the previous document's per-track state, builds the
    // timeline from the song (its engine copy), the automation lists and the MIDI data, sends it.
    virtual void load_new_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                               const SongRevisions& revisions) = 0;
    // The same document after a change: builds and sends the timeline, keeping the transport.
    virtual void reload_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                             const SongRevisions& revisions) = 0;
    // Keeps the arrangement's polymeter regions for the next timeline, replacing the previous.
    virtual void store_polymeters(const std::vector<project::Polymeter>& regions) = 0;
    // One gain in dB per engine track; sent only when it changed.
    virtual void set_track_levels(const std::vector<float>& levels) = 0;
    // Rebuilds the tracks' sound sources (one per engine track); the warnings found.
    virtual std::vector<std::string> push_sound_sources(const std::vector<project::SoundSource>& sources) = 0;
    // Rebuilds the effect chains of the tab and MIDI tracks (one per engine track); the warnings.
    virtual std::vector<std::string> push_track_chain(const std::vector<project::EffectChain>& chains) = 0;

    // One value or bypass flag of the effect at `effect` of the chain `chain` names (among the
    // chains last pushed), kept in the engine mirror and sent; a chain the audio side was not
    // given is not sent.
    virtual void push_effect_param(const ChainRef& chain, std::size_t effect, const std::string& name,
                                   float value) = 0;
    virtual void push_effect_bypass(const ChainRef& chain, std::size_t effect, bool bypass) = 0;
    // Rebuilds the audio tracks' chains from the arrangement.
    virtual void push_audio_track_chain(const project::Arrangement& arrangement) = 0;

    // Checks and installs the input monitoring and routing plan; the warnings it reports.
    virtual std::vector<std::string> input_monitoring_plan(const std::vector<std::string>& setup_ids,
                                                           const std::vector<project::Routing>& routings,
                                                           const std::filesystem::path& media_folder,
                                                           const project::Arrangement& arrangement) = 0;
    // Pushes the document's clip-launcher session.
    virtual void push_session_state(const core::Song& song, const project::Project& project,
                                    const std::filesystem::path& media_folder) = 0;

    // The engine track that takes live MIDI input, if any.
    virtual std::optional<std::size_t> live_midi_track() = 0;
    // Installs a live MIDI chain in the live player, or removes it (none).
    virtual void set_live_midi_effects(std::optional<std::vector<LiveMidiEffect>> chain) = 0;

    // A copy of the practice state. Cannot fail.
    virtual PracticeState track_mix_snapshot() = 0;
    // Replaces the practice state and sends it.
    virtual void restore_practice_state(const PracticeState& state) = 0;
};

}  // namespace ortle::document
