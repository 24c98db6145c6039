// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The block render: one call per output block renders the whole playback graph on the rendering
// thread and then publishes the play state. In order it follows the tempo-sync session, refreshes
// the delay-compensation plan, and then, in sub-blocks of at most 64 frames: clock marks, the song
// clock, live MIDI input, the transport step, hardware input, play-along capture, the latency
// ping, the tablature sources, the audio-track strips, the buses, the master chain and volume,
// the loudness meter, the metronome, the main output and the hardware output pairs. At the end it
// counts pending note-offs down and publishes the player status.
//
// Nothing here allocates except the rebuild of the delay-compensation plan; every buffer is
// sized when the state is made. The clip-launcher session reaches the render through a seam
// that, while absent, leaves every session step out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/dsp/loudness.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/graph/pdc_planner.hpp"
#include "ortle/audio/graph/feed_only.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/player/live_midi_input.hpp"
#include "ortle/audio/player/metronome.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

struct RenderState;
class SourceRack;
class RackOps;
struct AudioTrackSet;
class WsolaStretcher;
struct SongPlayer;

inline constexpr std::size_t kSubBlock = 64;
inline constexpr std::size_t kNoteOffSlots = 128;

// A note-off due after `frames_left` more frames (0: the slot is free).
struct NoteOffSlot {
    std::uint64_t frames_left = 0;
    std::uint16_t track = 0;
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
};

// An instrument latency test: the noise floor of an input pair is measured for 100 ms, a note is
// played on a tablature track, and the first sample above the threshold gives the delay.
struct LatencyPing {
    std::array<float, kSubBlock> left{};
    std::array<float, kSubBlock> right{};
    std::uint32_t counter = 0;  // frames
    float peak = 0.0f;
    float threshold = 0.0f;
    std::uint16_t track = 0;
    std::uint16_t input_pair = 0;
    std::uint32_t id = 0;  // published with the answer
    bool measuring_floor = true;
};

// One play-along mark: the capture's frames written before it and the song seconds there.
struct CaptureMark {
    std::uint64_t frames_written = 0;
    double song_seconds = 0.0;
};

inline constexpr std::uint64_t kCaptureSamples = 524288;
inline constexpr std::uint64_t kCaptureMarks = 16384;

// The engine's end of the play-along capture: an input channel's samples and their song marks.
struct PlayAlongLink {
    RingProducer<float> samples;
    RingProducer<CaptureMark> marks;
    std::uint64_t frames_written = 0;
    std::uint16_t channel = 0;
};

// Both ends: the engine's goes to the engine (engine command 28), the desktop side keeps the rest.
struct CaptureRing {
    Owned<PlayAlongLink> engine;
    RingConsumer<float> samples;
    RingConsumer<CaptureMark> marks;
};
base::Result<CaptureRing> new_capture_ring(std::uint16_t channel);

// The clip-launcher session as the render sees it; none: the session is never active.
class GraphSession {
public:
    virtual bool active() const = 0;
    // Called before each transport step: what the clip voices played in the previous sub-block
    // is not played again.
    virtual void begin_sub_block() = 0;
    // Live input collected for tablature track `track` at `position` (ticks), for its recording.
    virtual void record_live_input(std::uint16_t track, double position, const LiveMidiList& input) = 0;
    // Session audio capture after the transport step of a sub-block: `frames` frames from frame
    // `offset` of the block's interleaved input (`channels` wide, `input_frames` arrived) at the
    // transport's `position` after the step.
    virtual void capture_input(const SongPlayer& player, double position, std::span<const float> input,
                               std::size_t channels, std::size_t input_frames, std::size_t offset,
                               std::size_t frames) = 0;
    // Whether audio track `track` plays the arrangement (false: a session clip).
    virtual bool follows_arrangement(std::size_t audio_track) const = 0;
    // Adds the audio track's session clip into the zeroed buffers, through `stretcher` (if any)
    // while the clip plays at another rate than its own; false when nothing plays.
    virtual bool render_clip(std::size_t audio_track, double sample_rate, WsolaStretcher* stretcher,
                             std::span<float> left, std::span<float> right) = 0;
    // The section position a launched clip carries, if any.
    virtual std::optional<double> section_position() const = 0;
    // Publishes the session tracks' state at the block end.
    virtual void publish(RenderState& state) = 0;

protected:
    ~GraphSession() = default;
};

// What the mix of a sub-block takes from the transport step before it: the bus graph as it was
// before the step, where the sub-block lies in the block, the song clock, the rate audio tracks
// play at, whether the transport plays and, in a block whose tablature slots render ahead, the
// click voice as the step left it.
struct SubBlockControl {
    const BusGraph* graph = nullptr;
    std::size_t offset = 0;
    std::size_t frames = 0;  // 0: the step covered nothing
    double seconds = 0.0;
    double beats = 0.0;
    double rate = 1.0;
    bool time_valid = false;
    bool clock_runs = false;  // the song clock runs at normal speed from `seconds` (Effect::locate)
    bool playing = false;
    ClickVoice click;
};

// A player hook called by a control step of a block whose slots render ahead, played back before
// the mix of sub-block `chunk`.
struct DeferredHook {
    enum class Kind : std::uint8_t { ClearDelayLines, BusTempo, ResetLoudness };
    std::size_t chunk = 0;
    Kind kind = Kind::ClearDelayLines;
    float bpm = 0.0f;
};

// A block whose control half ran ahead of its mix: its length, where its sub-blocks lie in its
// run's AheadRecords::subs, the frames they cover (the rest is silent), and what its entry found.
struct AheadBlock {
    std::size_t frames = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t covered = 0;
    bool inst_active = false;
    FeedOnlyMasks masks;
};

// The records of a run of blocks rendered ahead (AheadBlocks): the blocks, their sub-blocks and
// the hooks their steps called. They grow the first time a run needs more room.
struct AheadRecords {
    std::vector<AheadBlock> blocks;
    std::vector<SubBlockControl> subs;
    std::vector<DeferredHook> hooks;
};

// What the render keeps of its own between blocks.
struct GraphState {
    // Delay compensation. With a planner (a live render) the plan is built on the planner's
    // thread from `pdc_inputs`, read each block, and handed back; `pdc_requested` is what the
    // last request (and so the plan once it is in) was built from. Without one it is built here,
    // again whenever the latencies read each block differ from `pdc_requested`, what it was last
    // built from.
    std::optional<PdcState> plan;
    bool pdc_stale = true;
    PdcPlanner* planner = nullptr;
    bool pdc_dirty = true;
    PdcInputs pdc_inputs;
    PdcInputs pdc_requested;
    const BusGraph* planned_graph = nullptr;
    const AudioTrackSet* planned_tracks = nullptr;
    PdcScratch scratch;

    // Sub-block buffers.
    std::array<float, kSubBlock> master_left{}, master_right{};
    std::array<float, kSubBlock> aux_left{}, aux_right{};
    std::array<float, kSubBlock> track_left{}, track_right{};
    std::array<float, kSubBlock> prefader_left{}, prefader_right{};

    // Instrument inputs: 0 fresh, 2 set up for `inst_graph`.
    std::uint8_t inst_input_stage = 0;
    const BusGraph* inst_graph = nullptr;
    FeedOnlyMasks masks;  // of the current block
    std::array<std::uint16_t, 64> play_list{};

    std::array<NoteOffSlot, kNoteOffSlots> note_offs{};
    std::optional<LatencyPing> ping;
    LoudnessMeter loudness;
    std::uint64_t loudness_blocks_published = ~std::uint64_t{0};

    // Tempo sync.
    bool link_was_playing = false;

    bool stretch_was_active = false;
    bool master_param_resend = false;
    double seconds = 0.0;  // the song clock of the sub-block
    double beats = 0.0;    // its beats into the played song
    bool time_valid = false;
    bool clock_runs = false;  // the song clock runs at normal speed (what effect chains are told)
    double rate = 1.0;  // the playback rate after the sub-block's transport step

    // The runs of blocks rendered ahead on an offline render's pool, one per run the rack
    // keeps.
    std::array<AheadRecords, kRackAheadRuns> ahead;

    GraphSession* session = nullptr;
    // The hardware input and output pairs, instrument inputs and sidechain taps of this render,
    // bound to the rendering thread for each block.
    std::unique_ptr<RenderThreadState> thread;

    // Live MIDI input of one sub-block: what the session may record, and the notes for the live
    // MIDI player.
    LiveMidiList capture;
    LiveMidiList effects;
    std::array<LiveMidiMessage, LiveMidiList::capacity> collected{};

    // Replaces the transport step in tests; none: the song player's segment step.
    std::uint32_t (*step)(void* context, RenderState& state, RackOps& rack, std::uint32_t frames) = nullptr;
    void* step_context = nullptr;
};

// A graph state for the rate: buffers zeroed, the loudness meter made, the plan to be built.
std::unique_ptr<GraphState> new_graph_state(std::uint32_t sample_rate);

// Renders one block of the whole graph into `left`/`right` (as long as the block) and the render
// state's hardware output pairs, then publishes the player status. The signature of the output
// callback's graph step. With an offline render's pool on the rack the block renders ahead
// (AheadBlocks), otherwise sub-block by sub-block.
void render_graph(RenderState& state, SourceRack& rack, std::span<float> left, std::span<float> right);

// A run of blocks whose tablature slots render ahead of their mix, for an offline render whose
// rack has a pool: the control half of each block (its entry, its sub-blocks' transport steps,
// the note-offs due at its end) runs first while the rack records what they send, then the rack
// renders every slot over the whole run on its pool (one task per slot), then each block is
// mixed in order (the sub-blocks' mixes, the player status). The samples are those of
// render_graph block after block. Between two blocks' control halves the caller may apply
// commands that only move the transport and reach the rack (a stop); the player hooks they and
// the steps call are kept and played back before the sub-block they came before.
class AheadBlocks final : private PlayerHooks {
public:
    AheadBlocks(RenderState& state, SourceRack& rack);
    ~AheadBlocks();
    AheadBlocks(const AheadBlocks&) = delete;
    AheadBlocks& operator=(const AheadBlocks&) = delete;

    // Starts the run when the rack may render ahead (it has a pool, none of its slots reads the
    // rendering thread's state, no instrument input is active) and nothing in the graph listens
    // to the mix (live MIDI input, the latency ping, play-along capture, a launcher session);
    // false: render block by block with render_graph.
    bool begin();
    // Whether the next block may join the run, or its control half run before this run is
    // mixed: its entry changes nothing the mixes read (the delay plan, the bus graph, the
    // instrument inputs, tempo sync).
    bool may_join() const;
    // The control half of the next block of `frames` frames.
    void control(std::size_t frames);
    // Renders the slots over every block of the run.
    void render();
    // The same in two halves: start hands the run's slots to the pool's workers and returns,
    // finish joins them. In between the caller may mix the run before this one (another
    // AheadBlocks of the same rack, rendered), and nothing else. With the rack's stream on
    // (SourceRack::rack_set_ahead_stream) finish joins nothing: the caller may record and start
    // further runs, up to the rack's kRackAheadRuns unmixed, and each block's mix waits for its
    // slots.
    void start();
    void finish();
    std::size_t blocks() const;
    // Mixes block `index` of the run into the buffers (at least as long as the block); blocks go
    // in order, after render.
    void mix(std::size_t index, std::span<float> left, std::span<float> right);

private:
    void clear_delay_lines() override;
    void set_bus_tempo(float bpm) override;
    void reset_loudness() override;
    bool synced_start(double song_tick, PlaySubset subset) override;
    void keep(DeferredHook::Kind kind, float bpm);
    // Plays the kept hooks that came before sub-block `chunk`.
    void play_hooks(std::size_t chunk);

    RenderState& r_;
    SourceRack& rack_;
    PlayerHooks* real_ = nullptr;
    std::size_t run_ = 0;  // the rack's run and the graph state's records
    std::size_t played_ = 0;
    bool recording_ = false;
    bool started_ = false;
    bool done_ = false;
};

// The audio tracks' chain latencies in [first, last): the sum over each chain's effects; 0 for a
// track that monitors an input or has no chain.
std::vector<std::int32_t> track_chain_latencies(const RenderState& state, std::size_t first, std::size_t last);
// The buses' chain latencies in [first, last); 0 for a bus without a chain.
std::vector<std::int32_t> bus_chain_latencies(const RenderState& state, std::size_t first, std::size_t last);

// Starts an instrument latency test (engine command 23); the answer goes to the player status
// with the id.
void start_latency_ping(GraphState& graph, std::uint16_t track, std::uint16_t input_pair, std::uint32_t id);

// Publishes the play state at the end of a block: loudness readings (and a requested reset),
// transport flags, speed, position, the session tracks.
void publish_player_status(RenderState& state);

}  // namespace ortle::audio
