// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The source rack: the song player's sound sources, one slot per tablature or MIDI track (at most
// 64), each a source followed by its effect chain, rendered into one stereo pair per chunk. A slot
// whose source and effects allow it stops being rendered after 480000 silent frames until
// something is sent to it; a slot may take an instrument input and hands its own sound on to the
// instruments that take it; per-slot and total peaks go to the shared rack meters.
//
// Everything runs on the rendering thread (the output callback or an offline render); nothing
// here locks. Objects the rack lets go of travel back to the desktop side (release.hpp). A slot
// without a source takes a default source handed in with a resize; a new slot otherwise takes
// the factory's (offline renders, which build on their own thread) or none (the engine's rack has
// no factory: nothing is built on the audio thread). The rack allocates only through its factory
// or when a chunk is longer than any before (work buffers).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/release.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/audio/player/rack_ops.hpp"

namespace ortle::audio {

class RenderPool;

inline constexpr std::size_t kRackSlots = 64;
inline constexpr std::uint64_t kRackSleepFrames = 480000;
inline constexpr float kRackSilence = 1e-5f;

// A rack slot, or none for every slot.
using RackTarget = RackSlot;

// Makes the source a slot gets when none was sent for it.
using SourceFactory = std::function<Owned<Instrument>()>;

// Offered each slot's rendered output; true when it took the output (then it is not mixed into
// the rack's output, though its levels are still published).
using RackHook = bool (*)(void* context, std::size_t slot, std::span<const float> left, std::span<const float> right);

// The song player drives the rack through its `RackOps` operations.
class SourceRack final : public RackOps {
public:
    SourceRack(SourceFactory factory, std::shared_ptr<RackMeters> meters, ReleaseSink* release = nullptr);
    ~SourceRack();
    SourceRack(const SourceRack&) = delete;
    SourceRack& operator=(const SourceRack&) = delete;

    // A channel message to one slot (its idle counter cleared, sent when the slot has a source) or
    // to every source (every idle counter cleared).
    void rack_midi(RackTarget slot, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                   std::uint8_t data2) override;
    // Set-up messages reach the track's source only when it is a General MIDI one; channel-wide
    // messages every General MIDI source and the track's own (unless they are set-up).
    void rack_setup_midi(std::uint16_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2) override;
    void rack_channel_midi(std::uint16_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2, bool setup) override;
    // A note on, with the string it is played on (which only string-aware sources use).
    void rack_note(RackTarget slot, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                   std::uint8_t string_index = 0) override;
    void rack_render(std::span<float> left, std::span<float> right);
    void rack_render_with_hook(std::span<float> left, std::span<float> right, RackHook hook, void* context);
    void rack_notes_off(bool hard) override;
    void rack_set_meter_mask(std::uint64_t mask) { meter_mask_ = mask; }
    // With `outside`, rendering leaves the whole-output cells (128, 129) to the caller, which
    // raises them with rack_raise_total from what it makes of the rack's output: the block render
    // meters the master there, after the buses, audio tracks, master chain and master gain.
    void rack_meter_total_outside(bool outside) { total_outside_ = outside; }
    void rack_raise_total(float left, float right);
    // min(count, 64) slots: default sources appended, sources and chains beyond dropped, every idle
    // counter restarted. The slots without a source, kept ones first, take the sources of `added`
    // in slot order (those taken are left empty there); new slots then take the factory's.
    void rack_resize(std::size_t count, std::span<Owned<Instrument>> added = {});
    // Installs the slot's source (slots below it get default sources); `source` holds the replaced
    // one afterwards. Slots of 64 and more change nothing (the source stays in the argument).
    void rack_set_source(std::size_t slot, Owned<Instrument>& source);
    // Installs the slot's chain after giving its effects the rack's tempo; `chain` holds the
    // replaced one afterwards. Slots of 64 and more change nothing.
    void rack_set_chain(std::size_t slot, Owned<EffectChain>& chain);
    void rack_set_param(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, float value) override;
    void rack_follow_lane(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, double start,
                          double integral) override;
    void rack_set_bypass(std::size_t slot, std::uint64_t effect, bool bypassed);
    // Ignored within 0.01 BPM of the stored tempo; otherwise every effect of every chain hears it.
    void rack_set_tempo(float bpm) override;
    // The slot's source latency plus its chain's (0 past the slots).
    std::uint32_t rack_latency(std::size_t slot) const;
    // The song clock of the next chunk (playing: at normal speed from `seconds`), for the sources
    // that follow the song position and every chain's effects (Effect::locate, with `beats`).
    void rack_locate(bool playing, double seconds, double beats);

    std::size_t size() const { return sources_.size(); }
    Instrument* source(std::size_t slot) const { return slot < sources_.size() ? sources_[slot].get() : nullptr; }
    EffectChain* chain(std::size_t slot) const { return slot < chains_.size() ? chains_[slot].get() : nullptr; }
    std::uint64_t idle_frames(std::size_t slot) const { return slot < idle_.size() ? idle_[slot] : 0; }
    float tempo() const { return tempo_; }
    // Grows the work buffers for chunks of `frames` (the stream opener sizes them ahead).
    void reserve_frames(std::size_t frames);
    // An offline render's pool (none: every slot renders on the calling thread). With one, the
    // slots' sources and chains render side by side into buffers of their own, then are offered,
    // mixed and metered in slot order exactly as without; chunks where slots depend on each other
    // or on the thread's own state (instrument inputs, hardware inserts) render on the caller.
    // The rack allocates a buffer pair per slot the first time a pool renders a chunk that long.
    void rack_set_pool(RenderPool* pool) {
        close_stream();
        pool_ = pool;
    }
    RenderPool* pool() const { return pool_; }

    // Rendering a run of chunks ahead on the pool, one task per slot instead of one job per
    // chunk: while the rack records, what it is sent is kept in order with the chunk it
    // precedes instead of reaching the sources, and the caller marks each chunk where it would
    // have rendered the rack. rack_ahead_render (or rack_ahead_start and rack_ahead_finish) then
    // renders every slot over all the run's chunks on the pool, each slot taking its own
    // messages before the chunk they were sent for, and rack_ahead_mix offers, mixes and meters
    // each chunk in slot order as rack_render_with_hook does, so the run is bit-identical to
    // one rendered chunk by chunk. The rack keeps kRackAheadRuns runs: one can be mixed while
    // the pool renders the next.
    // Recording starts only where the pool may take the run: a pool with workers, more than one
    // slot, no instrument input and no source or effect that reads or writes the rendering
    // thread's state (sidechain keys, hardware inserts and returns); otherwise false, and the
    // caller renders chunk by chunk. A run begun replaces the oldest of the runs kept.
    bool rack_ahead_begin();
    // The run being recorded or last recorded (below kRackAheadRuns).
    std::size_t rack_ahead_run() const { return recording_run_; }
    // A chunk of `frames` frames, where the caller would have rendered the rack.
    void rack_ahead_chunk(std::size_t frames);
    // Ends the recording and renders every slot over the recorded chunks on the pool; messages
    // sent after the last chunk reach the sources afterwards, as they would have.
    void rack_ahead_render();
    // The same in two halves: the workers render while the caller mixes the other run, then the
    // caller joins them. Nothing but rack_ahead_mix of the other run may come in between.
    void rack_ahead_start();
    void rack_ahead_finish();
    // Chunk `index` of rendered run `run` into the buffers (as long as the chunk), through the
    // hook when there is one.
    void rack_ahead_mix(std::size_t run, std::size_t index, std::span<float> left, std::span<float> right,
                        RackHook hook, void* context);
    bool rack_ahead_recording() const { return ahead_recording_; }

    // Streamed runs (an offline render): with the stream on, the runs started go to the pool's
    // workers without a join per run. Each slot advances through the started runs on its own, in
    // order, a whole run at a time; a worker takes the next run of the slot furthest behind that
    // no one renders. rack_ahead_begin then refuses only while kRackAheadRuns runs are started
    // and not yet mixed (the lead of the slots over the mix), rack_ahead_finish does nothing,
    // rack_ahead_mix waits until every slot has rendered the chunk (rendering the runs the chunk
    // needs on the calling thread meanwhile, then sleeping), and rack_ahead_mixed says the
    // run's mix is over, which frees it for a run to come. Messages sent while the stream runs
    // and no run records are kept for the next run (or reach the sources when the stream
    // ends). The stream ends, after every started run is rendered, before the rack renders a
    // chunk itself, when a source or chain changes, when the pool changes and when the stream is
    // turned off. `run_frames` sizes each run's buffers beforehand.
    void rack_set_ahead_stream(bool on, std::size_t run_frames = 0);
    // Ends the stream for a cancelled render: what the slots have not rendered yet is not
    // rendered, though its messages still reach the sources; the stream is off afterwards.
    void rack_ahead_cancel();
    void rack_ahead_mixed(std::size_t run);

private:
    struct SlotRender {
        bool may_sleep = false;
    };
    // A message recorded ahead, to every slot (`slot` kAheadEverySlot) or one.
    enum class AheadKind : std::uint8_t { Midi, ChannelMidi, Note, NotesOff, Param, Tempo, Locate, FollowLane };
    static constexpr std::uint32_t kAheadEverySlot = 0xffffffffu;
    struct AheadEvent {
        AheadKind kind = AheadKind::Midi;
        std::uint32_t chunk = 0;
        std::uint32_t slot = kAheadEverySlot;
        std::uint8_t channel = 0, status = 0, data1 = 0, data2 = 0, string_index = 0;
        bool flag = false;  // set-up (channel message), hard (notes off), playing (locate)
        ParamIndex param = 0;
        std::uint64_t effect = 0;
        float value = 0.0f;  // the parameter's value or the tempo
        double seconds = 0.0;  // the song seconds (locate) or the lane's start (follow lane)
        double beats = 0.0;    // the song beats (locate) or the lane's integral (follow lane)
    };
    struct AheadChunk {
        std::size_t offset = 0;
        std::size_t frames = 0;
    };
    struct AheadPeak {
        float left = 0.0f;
        float right = 0.0f;
    };
    // A run: its messages in order, its chunks, each slot's sound over the run (`stride` frames
    // a slot) and its peaks per chunk (slot-major), the frames recorded so far.
    struct AheadRun {
        std::vector<AheadEvent> events;
        std::vector<AheadChunk> chunks;
        std::vector<float> left, right;
        std::vector<AheadPeak> peaks;
        std::size_t stride = 0;
        std::size_t frames = 0;
        std::uint64_t seq = 0;  // its number in the stream
    };
    // A slot of the stream: the runs it has rendered (high 32 bits) and the chunks of the next
    // one (low 32 bits), written only by the thread that holds the slot, and whether one does.
    struct alignas(64) StreamSlot {
        std::atomic<std::uint64_t> progress{0};
        std::atomic<bool> busy{false};
    };
    // The slot's source and chain into the buffers (silence for a sleeping slot).
    bool render_slot(std::size_t slot, std::span<float> left, std::span<float> right, bool inputs,
                     std::span<float> in_left, std::span<float> in_right);
    // Offers, mixes, meters and counts the slot's rendered output.
    void finish_slot(std::size_t slot, std::span<const float> slot_left, std::span<const float> slot_right,
                     bool may_sleep, bool inputs, RackHook hook, void* context, std::span<float> left,
                     std::span<float> right);
    bool pool_fits() const;
    static void pool_task(void* rack, std::size_t slot);
    void record(const AheadEvent& event);
    // The recorded message as slot `slot` would have heard it.
    void play_ahead(std::size_t slot, const AheadEvent& event);
    static void ahead_task(void* rack, std::size_t slot);
    // The slot over every chunk of the run, its messages before the chunks they came before;
    // with `stream`, its progress published after each chunk.
    void render_ahead(std::size_t slot, AheadRun& run, StreamSlot* stream);
    bool ahead_fits() const;
    void open_stream();
    void close_stream();
    // Takes the slot furthest behind whose next run is started and below `limit` and that no
    // thread renders; false when there is none.
    bool stream_claim(std::uint64_t limit, std::size_t& slot, std::uint64_t& seq);
    void stream_render(std::size_t slot, std::uint64_t seq);
    // Wakes the sleeping mixer once a slot's progress reaches what it waits for (or a run ends).
    void stream_progressed(std::uint64_t progress, bool run_end);
    bool stream_ready(std::uint64_t wanted) const;
    // Returns once every slot has rendered the runs before run `seq` and its first `chunks`
    // chunks, rendering the runs that needs here while no worker has taken them, then sleeping.
    void stream_wait(std::uint64_t seq, std::size_t chunks);
    static void stream_task(void* rack, std::size_t index);
    // The slot's idle counter after a rendered chunk with these peaks.
    void count_idle(std::size_t slot, bool may_sleep, float peak_left, float peak_right, std::size_t frames);
    // Appends default sources up to `count` slots.
    void fill_to(std::size_t count);
    void drop(Owned<Instrument> source);
    void drop(Owned<EffectChain> chain);
    void clear_idle(std::size_t slot) {
        if (slot < idle_.size()) idle_[slot] = 0;
    }

    SourceFactory factory_;
    std::shared_ptr<RackMeters> meters_;
    ReleaseSink* release_;
    std::vector<Owned<Instrument>> sources_;
    std::vector<Owned<EffectChain>> chains_;
    std::vector<std::uint64_t> idle_;
    std::vector<float> slot_left_, slot_right_, input_left_, input_right_;
    std::uint64_t meter_mask_ = 0;
    bool total_outside_ = false;
    float tempo_ = 120.0f;
    RenderPool* pool_ = nullptr;
    // The pool's work: one buffer pair per slot (`pool_stride_` frames each), the chunk's length
    // and each slot's sleep answer.
    std::vector<float> pool_left_, pool_right_;
    std::size_t pool_stride_ = 0;
    std::size_t pool_frames_ = 0;
    std::vector<SlotRender> pool_slots_;
    // The runs rendered ahead, the one recorded last and whether it still records.
    AheadRun ahead_runs_[kRackAheadRuns];
    std::size_t recording_run_ = 1;
    std::size_t rendering_run_ = 0;
    bool ahead_recording_ = false;
    bool ahead_started_ = false;
    // The stream: whether started runs go to it, whether its job runs on the pool, its slots,
    // the runs started and mixed so far (both only grow), the messages kept for the next run.
    bool stream_on_ = false;
    bool stream_open_ = false;
    std::size_t stream_count_ = 0;
    std::unique_ptr<StreamSlot[]> stream_slots_;
    std::atomic<std::uint64_t> started_runs_{0};
    std::uint64_t mixed_runs_ = 0;
    std::vector<AheadEvent> stream_kept_;
    // Workers sleep on `work_epoch_` (bumped when a run starts or the stream ends); the mixer on
    // `progress_epoch_`, saying so in `mixer_sleeps_` with the progress it waits for.
    std::atomic<std::uint32_t> work_epoch_{0};
    std::atomic<std::uint32_t> stream_sleepers_{0};
    std::atomic<bool> stream_closing_{false};
    std::atomic<bool> stream_dropped_{false};  // the render was cancelled: chunks go unrendered
    std::atomic<std::uint32_t> progress_epoch_{0};
    std::atomic<bool> mixer_sleeps_{false};
    std::atomic<std::uint64_t> mixer_wants_{0};
};

}  // namespace ortle::audio
