// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The song player: the render-state fields that walk the active Timeline, and the segment step
// that advances the transport by at most 64 frames and sends everything due in that segment to
// the sound sources (tempo, timeline events, the tablature tracks' automation lanes, held mixer
// values, the metronome, MIDI clock and timecode, the clip-launcher session), wrapping the loop
// and stopping at the song's end.
//
// The block renderer calls `play_segment` repeatedly within a block and renders the frames each
// call covered, so every event reaches the sources before the audio it belongs to is rendered;
// segment boundaries fall on loop ends, tempo changes and session launches. The segment step,
// `locate`, the clock output and the clicks allocate nothing and take no lock: every list they
// use is sized when a Timeline is installed, which happens between blocks.
//
// The player reaches what other parts of the engine own through narrow seams: the rack
// (`RackOps`), the session (`SessionHooks`), and the render state (`PlayerHooks`), plus the mix
// facts the block renderer works out each block (`SlotAudibility`) and the audio tracks'
// silenced ranges.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/effect_params.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/midi/midi_clock.hpp"
#include "ortle/audio/player/metronome.hpp"
#include "ortle/audio/player/rack_ops.hpp"
#include "ortle/audio/player/transport.hpp"

namespace ortle::audio {

struct PlayerStatus;
struct SongPlayer;

inline constexpr std::size_t kPlayerSlots = 64;
inline constexpr std::uint32_t kMaxSegmentFrames = 64;

// The clip-launcher session as the segment step sees it. The render state's session implements
// it; without one the session is never active.
class SessionHooks {
public:
    // Whether session work runs this segment.
    virtual bool active() const = 0;
    // The session work due before the segment at the player's position: finished stops, the
    // pending scene action (which may set a tempo override and a bar grid) and the tracks'
    // pending actions. The player recomputes tempo and ticks per frame when the rate changed.
    virtual void before_segment(SongPlayer& player, RackOps& rack, double ticks_per_frame) = 0;
    // Shortens the segment (at least 1 frame) so that due actions and clip ends fall on its end.
    virtual std::uint32_t limit_segment(const SongPlayer& player, double ticks_per_frame, std::uint32_t frames) = 0;
    // Advances the clip voices from the player's position to `new_position`.
    virtual void play_voices(SongPlayer& player, RackOps& rack, double new_position, std::uint32_t frames,
                             double ticks_per_frame) = 0;
    // Whether session track `track` (below 64) plays the arrangement.
    virtual bool follows_arrangement(std::uint16_t track) const = 0;
    // Whether any session track has a voice, a pending action or a recording.
    virtual bool busy() const = 0;
    // After a relocation to `tick`: requantise pending actions, count-ins and clip states.
    virtual void after_locate(SongPlayer& player, RackOps& rack, double tick) = 0;

protected:
    ~SessionHooks() = default;
};

// What the player asks of the render state around it. Every call runs on the audio thread.
class PlayerHooks {
public:
    // A relocation: the delay-compensation lines go back to silence.
    virtual void clear_delay_lines() {}
    // The tempo changed by more than 0.01: every effect of every bus chain hears it.
    virtual void set_bus_tempo(float /*bpm*/) {}
    // A start for a session launch without tempo sync: the loudness meter starts over.
    virtual void reset_loudness() {}
    // A start for a session launch: true when a tempo-sync session takes the start (the render
    // state then starts the transport at the next quantum); false to start at once.
    virtual bool synced_start(double /*song_tick*/, PlaySubset /*subset*/) { return false; }

protected:
    ~PlayerHooks() = default;
};

// Which slots are heard, as the block renderer works it out from the bus graph and the mixer
// each block: whether an audio track is soloed or a cue bus exists, which slots are routed into
// a cue bus, and which dropped slots are kept for instrument inputs.
struct SlotAudibility {
    bool other_solo = false;
    std::uint64_t cue_slots = 0;
    std::uint64_t feed_only_slots = 0;
};

// A span of main-timeline seconds [from, to) in which a tablature track's notes are not started
// (the audio-track set names them).
struct SecondsRange {
    double from = 0;
    double to = 0;
};

// A tablature effect parameter the user is moving; its lanes are left alone meanwhile.
struct TouchEntry {
    std::uint16_t slot = 0;
    std::uint64_t effect = 0;
    ParamIndex param_index = kNoParam;
};

// The touched parameters of the tablature slots: at most 64 entries, [0, count) in use.
struct TouchList {
    std::array<TouchEntry, kPlayerSlots> entries{};
    std::size_t count = 0;

    const TouchEntry* begin() const { return entries.data(); }
    const TouchEntry* end() const { return entries.data() + count; }
    std::size_t size() const { return count; }
    bool contains(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index) const;
    // Adds the entry; a full list drops it (false).
    bool add(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index);
    // Removes the entry (false: none was found).
    bool remove(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index);
    void push_back(TouchEntry entry) { (void)add(entry.slot, entry.effect, entry.param_index); }
};

// The practice mixer of the 64 tablature slots.
struct PracticeMixer {
    std::array<std::uint8_t, kPlayerSlots> mute{};
    std::array<std::uint8_t, kPlayerSlots> solo{};
    std::array<std::optional<std::uint8_t>, kPlayerSlots> volume_override{};
    std::array<std::optional<std::uint8_t>, kPlayerSlots> pan_override{};
    std::array<float, kPlayerSlots> level_offset_db{};
};

// The last hold the held-value step saw for a slot's volume or pan.
enum class HoldCacheState : std::uint32_t { Held = 0, Off = 1, None = 2 };
struct HoldCacheEntry {
    HoldCacheState state = HoldCacheState::None;
    float value = 0;
};

struct SongPlayer {
    Transport transport;

    std::size_t event_cursor = 0;      // the next timeline event
    std::size_t metronome_cursor = 0;  // the next click of the Timeline

    PracticeMixer mixer;
    SlotAudibility audibility;
    std::span<const std::vector<SecondsRange>> silenced;  // per tablature track; owned by the audio-track set

    // Automation: one value per lane of the active Timeline's tablature tracks, the last one sent
    // (NaN: not sent yet); lane j of track t is lane_values[lane_first[t] + j].
    std::vector<float> lane_values;
    std::vector<std::uint32_t> lane_first;
    TouchList touches;

    std::array<std::array<HoldCacheEntry, 2>, kPlayerSlots> hold_cache{};  // [slot][volume, pan]

    // Metronome and count-in.
    ClickVoice click;
    CountInList count_in;
    LaunchCountInMemory launch_count_in;
    std::optional<std::uint32_t> one_shot_count_in;  // set for a single start by a session launch

    Owned<MidiClock> midi_clock;
    ClockInstant block_instant;           // when the current block's callback started
    std::uint64_t block_frames_done = 0;  // frames of the block covered by earlier segments

    PlayerStatus* status = nullptr;       // loop passes and automation holds; may be none
    SessionHooks* session = nullptr;      // none: no session work
    PlayerHooks* hooks = nullptr;         // none: nothing to tell the render state
};

// A player at `sample_rate` with the render state's starting transport settings.
SongPlayer new_song_player(double sample_rate);

// Installs a pair (or none) and sizes the automation values for its lanes, all NaN. Runs on the
// audio thread between blocks; the player is made with room for 64 tracks and 4096 lanes, and
// only a pair with more grows (and so reallocates) the lists. Returns the pair it replaced, for
// the caller to release away from the audio thread.
[[nodiscard]] std::shared_ptr<const TimelinePair> install_timeline(SongPlayer& player,
                                                                   std::shared_ptr<const TimelinePair> pair);

// Marks the start of a block: its callback instant, no frames covered yet.
void begin_player_block(SongPlayer& player, ClockInstant callback_instant);

// Advances the transport through one segment of at most `frames` (≤ 64) frames and returns
// the frames it covered (1 ≤ h ≤ frames). Not playing, or without a pair: returns `frames`.
std::uint32_t play_segment(SongPlayer& player, RackOps& rack, std::uint32_t frames);

// Whether a note on of part `part` is started: the play subset, mute, solo and cue rules.
bool slot_audible(const SongPlayer& player, std::uint16_t part);

// The automation values of a track's lanes (empty past the lanes).
std::span<float> track_lane_values(SongPlayer& player, std::size_t track);

}  // namespace ortle::audio
