#pragma once
// The render state: the per-engine state of the block renderer, built on the desktop side for an
// output stream (or an offline render) and then touched only by the rendering thread. It holds
// the buffers that carry input and hardware outputs between the output callback and the graph,
// the block's clock ticks, the preview voices, the tempo-sync start, the change flags the command
// applier raises and the lists the applier keeps per audio track and bus. Every list is reserved
// at its maximum here, so that the audio thread never grows one in steady state.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/chain_table.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/link_session.hpp"
#include "ortle/audio/engine/release.hpp"
#include "ortle/audio/session/session.hpp"
#include "ortle/audio/session/session_graph.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/graph/bus_mixer.hpp"
#include "ortle/audio/player/rigs.hpp"
#include "ortle/audio/player/song_player.hpp"

namespace ortle::audio {

inline constexpr std::size_t kPreviewVoices = 128;
inline constexpr std::size_t kTouchEntries = 64;
inline constexpr std::size_t kClockTicks = 64;
inline constexpr std::size_t kHwOutputPairs = 8;
inline constexpr std::size_t kGraphInputSamples = 131072;
inline constexpr std::size_t kWorkFrames = 64;

// A note sounded by `PreviewNote`; free while `remaining` is 0.
struct PreviewVoice {
    std::uint64_t remaining = 0;  // samples until its note off
    std::uint16_t track = 0;
    std::uint8_t channel = 0;
    std::uint8_t note = 0;
};

// A point of the block where the song position is known: its frame offset and the song position
// in seconds (NaN while the transport does not play the timeline at normal speed).
struct ClockTick {
    std::uint64_t offset = 0;
    double seconds = 0.0;
};

// An effect parameter the user is moving; its lanes are left alone meanwhile. `track` is the audio
// track, or the tablature slot in the tablature list.
struct AudioTouch {
    std::uint64_t track = 0;
    std::uint64_t effect = 0;
    ParamIndex param_index = kNoParam;
};

// At most 64 touches; entries [0, count) are in use.
struct AudioTouchList {
    std::array<AudioTouch, kTouchEntries> entries;
    std::size_t count = 0;
    bool contains(std::uint64_t track, std::uint64_t effect, ParamIndex param_index) const;
};

// A start that waits for the tempo-sync timeline's next quantum.
struct SyncedStart {
    enum class State : std::uint8_t { Waiting = 1, None = 2 };
    State state = State::None;
    double position = 0.0;  // song ticks
    PlaySubset tracks;
    std::int64_t request_time = 0;  // Link microseconds
};

struct RenderState;
struct GraphState;

// What the song player asks of the render state: the bus chains hear the tempo, and a launch's
// start waits for the tempo-sync session when there is one. (Clearing the delay-compensation
// lines and restarting the loudness meter belong to the block render, which holds them.)
class RenderPlayerHooks final : public PlayerHooks {
public:
    explicit RenderPlayerHooks(RenderState& state) : state_(state) {}
    void set_bus_tempo(float bpm) override;
    bool synced_start(double song_tick, PlaySubset subset) override;
    // The block render's delay-compensation lines go silent; its loudness meter starts over.
    void clear_delay_lines() override;
    void reset_loudness() override;

private:
    RenderState& state_;
};

// The clip-launcher session lets go of clips and recording buffers into the callback's release
// ring (freed in place when there is none: offline renders and tests).
class RenderSessionReleaser final : public SessionReleaser {
public:
    void release_clip(std::shared_ptr<const SessionClip> clip) noexcept override;
    void release_buffer(std::unique_ptr<RecordingBuffer> buffer) noexcept override;
    ReleaseSink* sink = nullptr;
};

struct RenderState {
    std::uint32_t sample_rate = 0;
    double sample_rate_f = 0.0;
    std::uint64_t start_instant_ns = 0;  // the monotonic clock when the state was built
    std::shared_ptr<PlayerStatus> shared;

    // The song player: the installed song, the transport, the practice mixer, the tablature
    // tracks' automation values and touches, and the MIDI clock output.
    SongPlayer player;
    RenderPlayerHooks player_hooks{*this};

    // The clip-launcher session, which the song player drives.
    Session session;
    RenderSessionReleaser session_releaser;
    SessionGraph session_graph{session};  // the block render's view of it

    // Preview notes and the touched parameters of audio tracks.
    std::array<PreviewVoice, kPreviewVoices> preview_voices{};
    AudioTouchList audio_touches;

    // Tempo sync.
    Owned<LinkSession> link;
    SyncedStart synced_start;
    bool link_start = false;
    std::uint64_t link_output_time = 0;  // Link microseconds at which this block is heard

    // Input for the graph: interleaved frames of the latest block.
    std::vector<float> graph_input;  // kGraphInputSamples
    std::uint64_t graph_input_channels = 0;
    std::uint64_t graph_input_frames = 0;
    bool live_input = false;  // false in offline renders: the graph ignores the input
    // False in offline renders: nothing reads the master's live loudness meter there, so the
    // block render does not feed it (its true-peak interpolation is the mix's dearest step).
    bool live_meters = true;

    // The hardware-output pairs the graph fills for the callback.
    std::array<std::vector<float>, kHwOutputPairs> hw_out_left;
    std::array<std::vector<float>, kHwOutputPairs> hw_out_right;
    std::uint64_t hw_out_frames = 0;
    std::array<std::uint8_t, kHwOutputPairs> hw_out_routed{};

    std::vector<ClockTick> clock_ticks;  // room for kClockTicks

    // Work buffers of one segment.
    std::array<float, kWorkFrames> work_left{};
    std::array<float, kWorkFrames> work_right{};

    // The per-track and per-bus objects the command applier installs.
    std::vector<Owned<EffectChain>> audio_chains;  // room for kAudioTracks
    std::vector<RigSwitcher> rig_switchers;        // room for kAudioTracks
    Owned<EffectChain> master_chain;
    // Where each chain of the flat chain table is built: the rack's slots, the audio tracks, the
    // buses and the master above.
    ChainTable chains;

    // The routing and the buses' buffers and chains (room for 64 buses).
    std::shared_ptr<const BusGraph> buses;
    BusMixer bus_mixer;

    // The audio tracks as the desktop side last sent them.
    std::shared_ptr<const AudioTrackSet> audio_tracks;

    // Live MIDI input, the live MIDI player and the play-along capture link.
    Owned<MidiInputState> midi_input;
    Owned<LivePlayer> live_player;
    Owned<PlayAlongLink> play_along;

    // What the block render keeps between blocks (graph/block_render.hpp).
    Owned<GraphState> graph;

    // Raised by the applier, cleared by the graph.
    bool sources_changed = false;
    bool master_chain_changed = false;
};

// A render state for the rate, publishing into `shared`: nothing playing, every list empty with
// its room reserved, 131072 samples of graph input, no hardware-output pairs yet; its song player
// publishes into `shared` and asks its hooks of the state.
std::unique_ptr<RenderState> new_render_state(std::uint32_t sample_rate, std::shared_ptr<PlayerStatus> shared);

// Stores the live-input flag and gives all sixteen hardware-output buffers `frames` zeros.
// Allocates: called on the desktop side when a stream opens, and by the callback only for a block
// larger than any before.
void resize_hw_outputs(RenderState& state, bool live_input, std::size_t frames);

// Moves the song player's play position (ticks on the timeline played) and publishes it.
void set_play_position(RenderState& state, double position) noexcept;
// Publishes the transport as the commands left it: playing, the timeline played and the
// position (the later of the play position and the start tick).
void publish_transport(RenderState& state) noexcept;
// Writes every session track's status row, the session value and whether any track plays off
// the arrangement (once per block, at the block render's end).
void publish_session(RenderState& state) noexcept;

// Asks the tempo-sync session to start playing at the first quantum boundary after the time this
// block is heard (`link_output_time`), and marks the start as waiting. Nothing without a session
// or while the session does not share start and stop.
void request_link_start_at_next_quantum(RenderState& state) noexcept;

}  // namespace ortle::audio
