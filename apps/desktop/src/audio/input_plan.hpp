#pragma once
// The audio side of the arrangement in the engine: the audio lanes (with the two checks that
// protect the user: no input that carries the interface's own mix back is monitored, and a song
// whose audio needs more than 3,000,000,000 bytes is warned about), the audio tracks' chains and
// section rigs, the bus graph, the buses' and the master's chains, all sent under one hold of the
// Audio lock; and the track groups' levels and the live MIDI player of the track that takes live
// MIDI input.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/document/engine_forms.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::audio {
struct AudioTrackSet;
struct LivePlayer;
}  // namespace ortle::audio

namespace ortle::desktop {

// Sends the arrangement's lanes, audio-track chains and rigs, bus graph, bus chains and master
// chain (chains only where they changed; a new audio track or bus is always sent). Plug-in effects
// are started first without the lock. The inputs are kept, so that a new engine gets the same
// plan; without an engine nothing more than the launch quantise is tried. Never fails: what
// cannot be built is a message ("{}: {}" with the track's or bus's name, "Master: {}").
std::vector<std::string> input_monitoring_plan(Audio& audio, const project::Arrangement& arrangement,
                                               const std::vector<std::string>& track_ids,
                                               const std::vector<project::Routing>& routings,
                                               const std::filesystem::path& media_folder);

// The warning for audio that needs more than 3,000,000,000 bytes; none up to that.
std::optional<std::string> memory_warning(std::uint64_t bytes);

// The engine's lane description of a lane plan: per track its mix, automation and monitored
// input, its clips sorted by start, a lane stretcher and a session-clip stretcher (kept in the
// core and shared by every description made for the same rate and quality), the tablature
// tracks' silenced ranges.
// Per engine track, the id of the channel its instrument takes input from (plug-in instruments
// with an input), none otherwise.
std::vector<std::optional<std::string>> instrument_inputs(std::span<const project::SoundSource> sources);

// Each effect lane's parameter by its index in the table of the effect the track's chain holds.
void resolve_effect_lanes(AudioLanePlan& plan, const project::Arrangement& arrangement);

// The same description without stretchers, for a render that plays at its own speed throughout
// (an offline render): it shares nothing with the engine but the take audio.
std::shared_ptr<audio::AudioTrackSet> lane_track_set(const AudioLanePlan& plan, std::size_t tab_tracks);

std::shared_ptr<const audio::AudioTrackSet> audio_track_set(AudioCore& core, const AudioLanePlan& plan,
                                                            std::size_t tab_tracks, std::uint32_t sample_rate);

// Sends the group gain of each tab track with engine command 20 when the list differs from the
// one the engine was given (or that send did not get through).
void set_track_levels(Audio& audio, const std::vector<float>& levels);

// Sends a new live MIDI player for the effects of the track that takes live MIDI input (none
// removes it) with engine command 27 when they differ from the ones sent.
void set_live_midi_effects(Audio& audio, std::optional<std::vector<LiveMidiEffect>> records);

// Same length and, pairwise, the same kind with equal fields (floats by value).
bool midi_effect_records_equal(std::span<const LiveMidiEffect> a, std::span<const LiveMidiEffect> b);

// The engine's live MIDI player of the records, stepping in units of 240 ticks (one space).
audio::Owned<audio::LivePlayer> live_midi_player(const std::vector<LiveMidiEffect>& records);

}  // namespace ortle::desktop
