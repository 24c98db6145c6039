#pragma once
// The engine bridges: a hosted plug-in as one of the engine's own processors. An EffectBridge is
// an audio::Effect, an InstrumentBridge an audio::Instrument; both move the audio through the
// host's exchange in fixed chunks of 64 frames, whatever the engine's block size, and hand out
// the results through two queues that start with 64 zeros.
//
// A live bridge waits for each chunk's result until the rendering callback's deadline (the
// share of the device period that block_deadline gives), 0.9 ms at most a chunk, so its signal comes
// 64 frames late, as an offline bridge's does (exports, bounces, with a host of its own; it waits
// up to 30 s). A live effect bridge told not to wait (set_wait_for_host(false)) sends chunk k and
// hears chunk k − 1 instead: 128 frames late. latency() reports that plus the plug-in's own
// latency. When the host is late (it missed the deadline; the writer counts it) an effect holds
// the processed sound's level: it passes its input with the same delay at the gain that the
// plug-in's recent output had over its input (unity before it has processed any sound), crossfaded
// over one chunk from a continuation of the plug-in's last output (its last period, found in the
// output's recent history, played on from where the output stopped, so that the waveform goes on
// in phase), and back into the processed sound the same way when the host is in time again. When
// the host has stopped (it crashed or hung) the input's gain moves from that held level to unity
// over 50 ms. An instrument falls silent.
//
// A live effect bridge installed in place of a chain that held a bridge on the same exchange (the
// chain was built again around a plug-in that kept running) takes that bridge's place in the
// stream: its queued output, its partial chunk, its link's position and its levels, so the
// plug-in's sound goes on without the 64 frames of silence a new bridge starts with.
//
// A live effect bridge on a reloaded instance is told which exchange the instance it replaces
// used (a Handover). Installed in place of the chain that held that instance's bridge, it takes
// the old bridge's place in the stream the same way and goes on sending each chunk to the old
// host as well as to its own: the old host's output is heard, with no gap and no jump, while the
// new one runs on the same input, unheard, until it has settled (its output alike to the old
// one's, or its level steady; at most handover_settle_time after its first processed chunk: see
// below), then the two crossfade with equal gains over handover_fade_time, and the bridge raises
// the handover's flag, after which the old host hears nothing more and may be shut down. A bridge
// that finds no such old bridge raises the flag at its first chunk.
//
// Every operation runs on the engine's rendering thread: the buffers, queues and pending lists
// are made at construction and nothing allocates, locks or blocks longer than the wait.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ortle/audio/engine/block_deadline.hpp"

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"

namespace ortle::plughost {

inline constexpr std::size_t bridge_chunk_frames = 64;
inline constexpr std::chrono::nanoseconds offline_bridge_wait = std::chrono::seconds(30);
inline constexpr std::chrono::nanoseconds short_bridge_wait = std::chrono::nanoseconds(900000);
// How long a stopped host's effect takes to bring its unprocessed input up to its full level.
inline constexpr std::chrono::milliseconds stopped_fade_time{50};
// How long a reloaded instance's output takes to replace the old instance's.
inline constexpr std::chrono::milliseconds handover_fade_time{30};
// How many chunks a bridge with an old instance to fade from waits for the new one's first
// processed chunk before it lets the old one go all the same (about 1.4 s at 48 kHz).
inline constexpr std::size_t handover_wait_chunks = 1024;
// A new instance has settled once its output has matched the old one's (within
// settled_difference of its energy) for handover_match_chunks chunks in a row (about 11 ms at
// 48 kHz), or its level against the old one's (or against the input, while the old one gives no
// processed sound) has held within steady_spread_db for handover_steady_chunks (about 43 ms).
inline constexpr std::size_t handover_match_chunks = 8;
inline constexpr std::size_t handover_steady_chunks = 32;
// -30 dB: a crossfade between two outputs this alike moves the level by 0.3 dB at most.
inline constexpr double settled_difference = 0.001;
inline constexpr double steady_spread_db = 0.1;
// The longest a new instance is given to settle once it processes, before the crossfade starts
// all the same (a plug-in that never holds still: one that modulates, or builds a long tail).
inline constexpr std::chrono::milliseconds handover_settle_time{400};
// How much of its recent output a bridge keeps to continue from when a chunk is late: room for
// two periods of a tone down to about 94 Hz at 48 kHz.
inline constexpr std::size_t held_history_frames = 1024;
// The held level's bounds: a plug-in's recent output over its input, at most +18 dB.
inline constexpr float max_held_gain = 7.943282f;

// A first-in first-out queue of samples of a fixed capacity; pop of an empty queue gives 0.
class SampleQueue {
public:
    static constexpr std::size_t capacity = 256;

    SampleQueue() { fit(bridge_chunk_frames); }
    std::size_t size() const { return size_; }
    void push(std::span<const float> samples);
    float pop();
    // Exactly `frames` samples: cut from the back, or zeros added at the back.
    void fit(std::size_t frames);

private:
    std::array<float, capacity> samples_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// A parameter id from its name: decimal digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> parse_param_id(std::string_view name);

// What a bridge on a reloaded instance fades from: the exchange of the instance it replaces (only
// compared, never reached through) and the flag it raises once it needs that instance no more.
struct Handover {
    const Exchange* from = nullptr;
    std::shared_ptr<std::atomic<bool>> done;
};

class EffectBridge final : public audio::Effect {
public:
    EffectBridge(ExchangeWriter writer, std::uint32_t latency, bool offline, std::uint32_t sample_rate = 48000,
                 Handover handover = {});

    void process(std::span<float> left, std::span<float> right) override;
    // A parameter's index is its plug-in id (parse_param_id); set_param queues the change for
    // the next chunk, one per id, at most 64.
    std::optional<std::size_t> param_index(std::string_view name) const override;
    void set_param(std::size_t index, float value) override;
    void reset() override {}
    std::uint32_t latency() const override;
    void process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                           std::span<const float> key_right) override;
    // A live bridge waits for each chunk (until the thread's block deadline, 0.9 ms at most)
    // while true, as it does from the start; false makes it hear the previous chunk instead. An
    // offline one ignores it.
    void set_wait_for_host(bool wait) override;
    bool may_sleep() const override { return false; }
    // Takes the place of the outgoing bridge of the instance this one's handover names (see above).
    bool continue_from(audio::Effect& outgoing) override;

    std::span<const ParamChange> pending() const { return {pending_.data(), pending_count_}; }
    const BlockWait& wait() const { return wait_; }
    // Whether the bridge still sends its chunks to the old instance too.
    bool handing_over() const { return phase_ == Phase::Fading; }
    std::size_t queued() const { return queue_left_.size(); }
    // The gain a late chunk's input is passed at: the plug-in's recent output over its input.
    float held_gain() const { return held_gain_; }

private:
    using Chunk = std::array<float, bridge_chunk_frames>;
    // What the last queued chunk was.
    enum class Sound : std::uint8_t { Silent, Processed, Held, Stopped };
    // Where a handover stands: none given or over, not yet installed, or both instances running.
    enum class Phase : std::uint8_t { None, Waiting, Fading };

    void run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
             std::span<const float> key_right);
    void exchange_chunk();
    void queue_processed(const Chunk& dry_left, const Chunk& dry_right);
    void queue_unprocessed(const Chunk& dry_left, const Chunk& dry_right, bool stopped);
    // Mixes the new instance's chunk into the result while both run, once it has settled.
    void fade_to_new(BlockStatus status, bool old_processed, const Chunk& dry_left, const Chunk& dry_right);
    bool new_has_settled(bool old_processed, const Chunk& dry_left, const Chunk& dry_right);
    void end_handover();
    // The chunk that carries the last queued output on in phase (its recent history's last period).
    void continue_output(Chunk& left, Chunk& right) const;
    void remember_output();
    // Everything of the outgoing bridge's stream but its link.
    void take_stream_of(const EffectBridge& old);

    ExchangeWriter writer_;
    ExchangeWriter old_writer_;  // the replaced instance's link, while the handover runs and after
    BlockWait wait_;
    bool offline_;
    std::uint32_t latency_;
    std::uint32_t fade_frames_;  // stopped_fade_time at the bridge's rate
    Sound sound_ = Sound::Silent;
    // The plug-in's output and input energy, averaged over its recent processed chunks.
    double wet_energy_ = 0.0, dry_energy_ = 0.0;
    float held_gain_ = 1.0f;
    float dry_gain_ = 0.0f;       // the gain of the unprocessed input now
    float dry_gain_step_ = 0.0f;  // per frame, while a stopped host's input fades up
    std::array<float, bridge_chunk_frames> in_left_{}, in_right_{}, key_left_{}, key_right_{};
    std::array<float, bridge_chunk_frames> prev_left_{}, prev_right_{}, out_left_{}, out_right_{};
    std::array<float, bridge_chunk_frames> result_left_{}, result_right_{};  // the chunk queued next
    std::array<float, bridge_chunk_frames> new_left_{}, new_right_{};  // the new instance's, while both run
    std::array<float, held_history_frames> history_left_{}, history_right_{};  // the last output queued, newest last
    Handover handover_;
    Phase phase_ = Phase::None;
    std::uint32_t handover_frames_;  // handover_fade_time at the bridge's rate
    std::uint32_t faded_ = 0;        // frames of the crossfade done
    std::size_t handover_chunks_ = 0;
    std::size_t settle_limit_chunks_;  // handover_settle_time in chunks at the bridge's rate
    std::size_t new_outputs_ = 0;      // the new instance's processed chunks while both run
    std::size_t matched_chunks_ = 0;   // of them, the last ones in a row alike to the old one's
    std::size_t steady_chunks_ = 0;    // the last ones in a row whose level held, between:
    double steady_low_ = std::numeric_limits<double>::quiet_NaN(), steady_high_ = steady_low_;  // dB
    bool crossfading_ = false;
    std::size_t position_ = 0;
    SampleQueue queue_left_, queue_right_;
    std::array<ParamChange, max_block_params> pending_{};
    std::size_t pending_count_ = 0;
    bool started_ = false;
    bool skip_next_ = false;
    bool sent_last_ = true, old_sent_last_ = true;  // the last chunk reached the host (of writer_, old_writer_)
};

class InstrumentBridge final : public audio::Instrument {
public:
    InstrumentBridge(ExchangeWriter writer, std::uint32_t latency, bool offline);

    // Records the event (status from the command's upper bits and the plug-in's channel in the
    // lower four) at the frame of the chunk the next sample is taken at; at most 894 per chunk.
    // The plug-in hears its track on MIDI channel 1 (the lowest nibble 0), whatever channels the
    // song gives the track's strings, and a drum track on the percussion channel 10 (nibble 9).
    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void render(std::span<float> left, std::span<float> right) override;
    void render_with_input(std::span<float> left, std::span<float> right, std::span<const float> input_left,
                           std::span<const float> input_right) override;
    // A note-off for every held key, channel by channel from the lowest key, while room is left.
    void all_notes_off(bool hard) override;
    std::uint32_t latency() const override;
    // A plug-in keeps its own settings: no General MIDI set-up reaches it.
    bool general_midi() const override { return false; }
    bool is_idle() const override { return false; }

    std::span<const MidiEvent> pending() const { return {midi_.data(), midi_count_}; }
    bool held(std::uint8_t channel, std::uint8_t key) const;

private:
    void run(std::span<float> left, std::span<float> right, std::span<const float> input_left,
             std::span<const float> input_right);
    void exchange_chunk();
    void append(MidiEvent event);

    ExchangeWriter writer_;
    BlockWait wait_;
    bool offline_;
    std::uint32_t latency_;
    std::array<float, bridge_chunk_frames> in_left_{}, in_right_{}, out_left_{}, out_right_{};
    std::size_t position_ = 0;
    SampleQueue queue_left_, queue_right_;
    std::array<std::array<std::uint64_t, 2>, 16> held_{};
    std::array<MidiEvent, max_block_midi> midi_{};
    std::size_t midi_count_ = 0;
};

// The slot code's constructors, with the writer start_plugin_host handed out and the latency
// the host reported for the loaded plug-in.
std::unique_ptr<EffectBridge> new_realtime_effect_bridge(ExchangeWriter writer, std::uint32_t latency,
                                                        std::uint32_t sample_rate = 48000, Handover handover = {});
std::unique_ptr<EffectBridge> new_offline_effect_bridge(ExchangeWriter writer, std::uint32_t latency);
std::unique_ptr<InstrumentBridge> new_realtime_instrument_bridge(ExchangeWriter writer, std::uint32_t latency);
std::unique_ptr<InstrumentBridge> new_offline_instrument_bridge(ExchangeWriter writer, std::uint32_t latency);

}  // namespace ortle::plughost
