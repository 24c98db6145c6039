// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The one message by which the desktop side changes the running engine: a fixed-size record,
// moved through the command ring and applied on the audio thread between blocks (offline
// renders apply the same records directly). The variant's index is the command's tag.
//
// An effect parameter travels as the index its name has in the effect's parameter table, resolved
// on the desktop side when the record is built, and names its chain by the chain's place in the
// flat chain table below: one record for a chain of any kind.
//
// Ownership: texts, lists and objects move with the record. When a push fails the record is
// destroyed on the sending thread; a record still queued when its ring goes is destroyed with
// the ring. On the audio thread nothing may be freed: the applier swaps the object a command
// replaces into the command's own field (same type) and hands the whole record to a
// desktop-side thread through a ring of `EngineCommand`s for destruction.
//
// Objects whose types later parts of the engine define are held as `Owned<T>` (exclusive) or
// `std::shared_ptr<T>` (shared), both of which may name a type that is only declared here.
//
// Nothing is built on the audio thread either: a timeline carries the default sources of the
// slots its parts need that hold none, made by the engine's push on the sending thread
// (engine.hpp); the applier moves them into the rack, and any it does not take go back with the
// record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/audio/dsp/effect_params.hpp"
#include "ortle/audio/engine/owned.hpp"

namespace ortle::audio {

// Objects the commands carry, defined by the parts of the engine that build and play them.
struct TimelinePair;      // the song's playback plan in played and written order
class Instrument;         // a sound source
struct EffectChain;       // a chain of effects with bypass flags and ramps
struct AudioTrackSet;     // the audio tracks' lanes and mix flags
struct RigSet;            // an audio track's rigs with their sections and default entry
struct BusGraph;          // the compiled routing
struct MidiClock;         // MIDI clock and timecode output
struct MidiInputState;    // the engine half of live MIDI input
struct LivePlayer;        // the live MIDI player with its MIDI-effect chain
struct PlayAlongLink;     // the play-along capture link
struct LinkSession;       // the tempo-sync (Ableton Link) session
struct SessionClip;       // a clip of the clip-launcher session
struct SessionEvent;      // what the session reports back
struct RecordingBuffer;   // the room for a tablature recording's notes
template <class T>
class RingProducer;

namespace cmd {

// The flat chain table: every effect chain the engine plays has one index, fixed by the chain's
// kind and place: the 64 rack slots (tablature tracks, then MIDI tracks), the 128 audio tracks,
// the 64 buses, then the master. An index past the table names no chain.
inline constexpr std::uint16_t kChainRackSlots = 64;
inline constexpr std::uint16_t kChainAudioTracks = 128;
inline constexpr std::uint16_t kChainBuses = 64;
inline constexpr std::uint16_t kChainTableSize = kChainRackSlots + kChainAudioTracks + kChainBuses + 1;
inline constexpr std::uint16_t kNoChain = kChainTableSize;

struct ChainIndex {
    // kNoChain for a place out of its kind's range.
    static constexpr std::uint16_t rack(std::size_t slot) {
        return slot < kChainRackSlots ? static_cast<std::uint16_t>(slot) : kNoChain;
    }
    static constexpr std::uint16_t audio(std::size_t track) {
        return track < kChainAudioTracks ? static_cast<std::uint16_t>(kChainRackSlots + track) : kNoChain;
    }
    static constexpr std::uint16_t bus(std::size_t bus) {
        return bus < kChainBuses ? static_cast<std::uint16_t>(kChainRackSlots + kChainAudioTracks + bus) : kNoChain;
    }
    static constexpr std::uint16_t master() { return kChainTableSize - 1; }
};

// A session track: bit 0 the kind (0 tab, 1 audio), bits 16..31 the index (tab below 64,
// audio below 128); the session track number is the index, plus 64 for audio tracks.
struct TrackRef {
    std::uint32_t bits = 0;

    static TrackRef tab(std::uint16_t index) { return {std::uint32_t{index} << 16}; }
    static TrackRef audio(std::uint16_t index) { return {(std::uint32_t{index} << 16) | 1u}; }
    bool is_audio() const { return (bits & 1u) != 0; }
    std::uint16_t index() const { return static_cast<std::uint16_t>(bits >> 16); }
    // The session track number 0..191, or none for an index out of its kind's range.
    std::optional<std::uint16_t> session_track() const;
};

// One entry of a rig section list (also the default entry, whose start is not used).
struct RigParamSetting {
    std::string name;
    std::uint64_t effect = 0;
    float value = 0.0f;
    ParamIndex param_index = kNoParam;
};
struct RigSection {
    bool uses_rig = false;                    // false: the track's own chain
    std::uint64_t rig_index = 0;
    std::vector<std::uint8_t> bypass_flags;  // one per effect of the chain it applies to
    std::vector<RigParamSetting> params;
    double start = 0.0;                       // in the timeline's time unit
};

// ---- the clip-launcher sub-commands (tag 30), index = sub-command number ----
struct LaunchClip {
    std::shared_ptr<SessionClip> clip;
    TrackRef track;
    std::uint32_t launch_id = 0;
    std::uint16_t flags = 0;  // bit 0: pressed; clear: released
};
struct StopTrack {
    TrackRef track;
};
struct StopAll {};
struct SceneEntry {
    std::uint16_t kind = 0;  // 0 tab, 1 audio, 2 ends the list
    std::uint16_t index = 0;
    std::uint32_t launch_id = 0;
    std::shared_ptr<SessionClip> clip;  // none stops that track
};
struct LaunchScene {
    std::uint64_t kind = 0;  // 0: the scene changes no tempo; 1: it changes the tempo
    double tempo = 0.0;
    std::vector<SceneEntry> entries;
    bool meter_change = false;
    std::uint8_t numerator = 0;
    std::uint8_t denominator = 0;
};
struct BackToArrangement {};
struct SetLaunchQuantise {
    std::uint8_t quantise = 0;  // 0 none, 1 1/16 … 5 one bar … 8 eight bars
};
struct RecordSlot {
    std::shared_ptr<SessionClip> clip;
    std::uint32_t value = 0;
    TrackRef track;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    // A tablature track's recording gets its played notes here (made with room on the desktop
    // side); without one nothing is captured.
    Owned<RecordingBuffer> notes;
};
// Swaps the material of the clip that track `track` plays with launch id `clip_id`, keeping its
// play position; other tracks, and a track playing another id, are left alone.
struct UpdateClips {
    std::shared_ptr<SessionClip> clip;
    std::uint32_t clip_id = 0;
    TrackRef track;
};
struct SetSessionEvents {
    Owned<RingProducer<SessionEvent>> ring;  // none: the session reports nowhere
};
using SessionSubCommand = std::variant<LaunchClip, StopTrack, StopAll, LaunchScene, BackToArrangement,
                                       SetLaunchQuantise, RecordSlot, UpdateClips, SetSessionEvents>;

// A tag no record uses any more, kept so that the tags after it stay where they are.
template <std::uint8_t Tag>
struct Unused {};

// ---- the commands, in tag order (13, 14, 15, 22 and 24 are Unused) ----
struct SetTimeline {  // 0
    std::shared_ptr<const TimelinePair> timeline;
    std::vector<Owned<Instrument>> added_sources = {};  // for its slots without a source, in slot order
};
struct Play {  // 1
    double start = 0.0;                                 // ticks, 240 a space
    std::optional<std::vector<std::uint16_t>> tracks;  // none: every track plays
};
struct Stop {};  // 2
struct SetTransport {  // 3
    bool loop_on = false;
    double loop_start = 0.0;  // ticks
    double loop_end = 0.0;    // ticks
    double speed = 1.0;
    std::uint32_t count_in_bars = 0;
    std::optional<std::uint8_t> count_in_volume;  // used by the count-in clicks instead of the metronome volume
    bool metronome = false;
    bool metronome_accent = true;
    bool ignore_repeats = false;
    std::uint8_t metronome_sound = 0;   // 0 beep, 1 side stick, 2 wood block
    std::uint8_t stretch_quality = 1;   // 0 fast, 1 balanced, 2 best
    std::uint8_t metronome_volume = 96; // 0..127
};
struct SetTrackMix {  // 4
    std::uint16_t track = 0;
    bool mute = false;
    bool solo = false;
    std::uint8_t volume = 0;          // 0..127
    std::optional<std::uint8_t> pan;  // 0..127; none clears the practice pan
};
struct PreviewNote {  // 5
    std::uint8_t note = 0;
    std::uint8_t string_index = 0;
    std::uint16_t track = 0;
};
struct SetSource {  // 6
    std::uint16_t slot = 0;
    Owned<Instrument> source;
};
struct SetTrackChain {  // 7
    std::uint16_t slot = 0;
    Owned<EffectChain> chain;
};
struct SetEffectParam {  // 8
    std::uint16_t chain = kNoChain;
    std::uint64_t effect = 0;
    ParamIndex param_index = kNoParam;
    float value = 0.0f;
};
// A touched parameter is left alone by its automation lanes until the touch ends (rack slots and
// audio tracks keep touches; on other chains the record changes nothing).
struct TouchEffectParam {  // 9
    std::uint16_t chain = kNoChain;
    std::uint64_t effect = 0;
    ParamIndex param_index = kNoParam;
    bool touching = false;
};
struct SetEffectBypass {  // 10
    std::uint16_t chain = kNoChain;
    std::uint64_t effect = 0;
    bool bypassed = false;
};
struct SetAudioTracks {  // 11
    std::shared_ptr<const AudioTrackSet> tracks;
};
struct SetAudioChain {  // 12
    std::uint64_t track = 0;
    Owned<EffectChain> chain;
};
struct SetAudioRigs {  // 16
    std::uint64_t track = 0;
    Owned<RigSet> rigs;
};
struct SetAudioRigSections {  // 17
    std::uint64_t track = 0;
    std::vector<RigSection> sections;  // sorted by start
    RigSection default_entry;
};
struct SetBuses {  // 18
    std::shared_ptr<const BusGraph> buses;
};
struct SetBusChain {  // 19
    std::uint64_t bus = 0;
    Owned<EffectChain> chain;
};
struct SetTrackLevels {  // 20
    std::vector<float> level_offsets_db;  // one per tab track: the gain of its track group
};
struct SetMasterChain {  // 21
    Owned<EffectChain> chain;
};
struct StartLatencyPing {  // 23: the answer arrives in PlayerStatus::ping_result
    std::uint16_t track = 0;
    std::uint16_t input_pair = 0;  // listens on inputs 2 × pair and 2 × pair + 1
    std::uint32_t ping_id = 0;     // published with the answer
};
struct SetMidiClock {  // 25; none removes
    Owned<MidiClock> clock;
};
struct SetMidiInput {  // 26; none removes
    Owned<MidiInputState> input;
};
struct SetLiveMidiEffects {  // 27; none removes
    Owned<LivePlayer> player;
};
struct SetPlayAlong {  // 28; none removes
    Owned<PlayAlongLink> link;
};
struct SetLink {  // 29; none removes
    Owned<LinkSession> session;
};
struct SessionCommand {  // 30
    SessionSubCommand command;
};

}  // namespace cmd

struct EngineCommand {
    using Payload =
        std::variant<cmd::SetTimeline, cmd::Play, cmd::Stop, cmd::SetTransport, cmd::SetTrackMix, cmd::PreviewNote,
                     cmd::SetSource, cmd::SetTrackChain, cmd::SetEffectParam, cmd::TouchEffectParam,
                     cmd::SetEffectBypass, cmd::SetAudioTracks, cmd::SetAudioChain, cmd::Unused<13>,
                     cmd::Unused<14>, cmd::Unused<15>, cmd::SetAudioRigs, cmd::SetAudioRigSections, cmd::SetBuses,
                     cmd::SetBusChain, cmd::SetTrackLevels, cmd::SetMasterChain, cmd::Unused<22>,
                     cmd::StartLatencyPing, cmd::Unused<24>,
                     cmd::SetMidiClock, cmd::SetMidiInput, cmd::SetLiveMidiEffects, cmd::SetPlayAlong, cmd::SetLink,
                     cmd::SessionCommand>;

    template <class P>
        requires std::is_constructible_v<Payload, P&&>
    EngineCommand(P&& payload) : payload(std::forward<P>(payload)) {}

    EngineCommand(EngineCommand&&) noexcept = default;
    EngineCommand& operator=(EngineCommand&&) noexcept = default;
    EngineCommand(const EngineCommand&) = delete;
    EngineCommand& operator=(const EngineCommand&) = delete;

    std::uint8_t tag() const { return static_cast<std::uint8_t>(payload.index()); }

    Payload payload;
};

inline constexpr std::size_t kEngineCommandTags = std::variant_size_v<EngineCommand::Payload>;
static_assert(kEngineCommandTags == 31);
static_assert(std::variant_size_v<cmd::SessionSubCommand> == 9);
// A ring slot: the record is copied by value through the command ring.
static_assert(sizeof(EngineCommand) <= 160, "the command record grew past its ring slot");
static_assert(std::is_nothrow_move_constructible_v<EngineCommand>);
// The effect records carry nothing to allocate or free: applying one on the audio thread never does.
static_assert(std::is_trivially_copyable_v<cmd::SetEffectParam> && std::is_trivially_copyable_v<cmd::TouchEffectParam> &&
              std::is_trivially_copyable_v<cmd::SetEffectBypass>);

// The command's name ("SetTimeline" … "SessionCommand"; "Unused" for a tag no record takes), for
// diagnostics and tests.
std::string_view engine_command_name(const EngineCommand& command);
std::string_view engine_command_name(std::uint8_t tag);  // "" for a tag above 30

}  // namespace ortle::audio
