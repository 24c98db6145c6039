// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The interface every built-in effect processor stands behind, the reading cell a processor
// publishes to other threads, and the 10 ms ramp that moves gain-like parameters without clicks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ortle/audio/dsp/effect_params.hpp"

namespace ortle::audio {

// One 32-bit float written by a processor at the end of a block and read lock-free by any
// number of threads; shared by reference count, so it outlives the processor that made it.
class MeterCell {
public:
    float load() const { return value_.load(std::memory_order_relaxed); }
    void store(float value) { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<float> value_{0.0f};
    static_assert(std::atomic<float>::is_always_lock_free);
};

// A stereo effect processor, owned by one chain and driven on the audio thread. Nothing here
// allocates, locks or reports an error.
class Effect {
public:
    virtual ~Effect() = default;

    // Processes one block in place; both slices are as long as the block.
    virtual void process(std::span<float> left, std::span<float> right) = 0;
    // The processor's parameters in index order (effect_params.hpp); empty when it takes none.
    virtual std::span<const EffectParam> params() const { return {}; }
    // The index of a parameter name, resolved on the desktop side; none for a name the processor
    // does not know.
    virtual std::optional<std::size_t> param_index(std::string_view name) const { return find_param(params(), name); }
    // Sets parameter `index` of `params()`, stored by its entry's rule; an index past the table
    // (kNoParam among them) is ignored.
    virtual void set_param(std::size_t index, float value) = 0;
    // The stored value of parameter `index`; NaN past the table.
    virtual float param_value(std::size_t /*index*/) const { return std::numeric_limits<float>::quiet_NaN(); }
    // The song tempo in beats per minute.
    virtual void set_tempo(float /*bpm*/) {}
    // The song clock at the start of the next block, given before every block the chain runs
    // (and while it is bypassed or asleep): with `running` the block plays from `seconds` of song
    // time, `beats` beats into the played song, at normal speed; otherwise the clock stands.
    // Modulation effects take their LFO phase from it, so that live playback and an export sound
    // alike at the same place; others ignore it.
    virtual void locate(bool /*running*/, double /*seconds*/, double /*beats*/) {}
    // Before a block in which an automation lane drives parameter `index` with the song clock
    // running (given before the lane's value, when that is sent): the song seconds `start` of the
    // lane's first point and the integral over song seconds of the lane's values from there to
    // the block's start. An effect whose LFO runs at that parameter takes the LFO's phase from
    // it: the rate the parameter had of its own times `start`, plus the integral, which is the
    // phase an LFO that ran from the song's start has there. Others ignore it.
    virtual void follow_lane(std::size_t /*index*/, double /*start*/, double /*integral*/) {}
    // Drops the signal memory and restarts the ramps; parameters stay.
    virtual void reset() = 0;
    // A new reference to the processor's reading cell; none when it publishes no reading.
    virtual std::shared_ptr<MeterCell> shared_meter() const { return nullptr; }
    // How many samples the output lags the input.
    virtual std::uint32_t latency() const { return 0; }
    // Processes one block whose level detector listens to the key (samples past the end of a
    // key slice count as silence); processors without a detector ignore the key.
    virtual void process_sidechain(std::span<float> left, std::span<float> right,
                                   std::span<const float> /*key_left*/, std::span<const float> /*key_right*/) {
        process(left, right);
    }
    // The owning track's context byte; built-in processors ignore it, wrappers pass it on.
    virtual void set_context(std::uint8_t /*context*/) {}
    // Whether the processor can run; built-in processors always can.
    virtual bool ready() const { return true; }
    // Whether a plug-in bridge may wait a little for its host on each chunk; built-in processors
    // have no host and ignore it.
    virtual void set_wait_for_host(bool /*wait*/) {}
    // Called on the rendering thread when the chain holding this processor replaces one that held
    // `outgoing`, for each of the outgoing chain's processors until one call answers true. A
    // processor that carries the outgoing one's sound on (a plug-in bridge on a reloaded instance,
    // which crossfades from the old instance to its own) takes what it needs, leaving `outgoing`
    // to be freed off the thread, and answers true; built-in processors take nothing.
    virtual bool continue_from(Effect& /*outgoing*/) { return false; }
    // Whether the rack may stop rendering a source and this chain during long silence; plug-in
    // bridges, whose host keeps its own time, answer false.
    virtual bool may_sleep() const { return true; }
    // Whether processing writes the rendering thread's own state (its hardware outputs): such a
    // processor runs on that thread, in track order, even when an offline render has a pool.
    virtual bool writes_thread_state() const { return false; }
    // Whether processing reads what other parts of the render left on the rendering thread
    // (sidechain keys, hardware inputs): such a processor renders chunk by chunk with the rest of
    // the graph, never ahead of it.
    virtual bool reads_thread_state() const { return writes_thread_state(); }

protected:
    Effect() = default;
    Effect(const Effect&) = default;
    Effect& operator=(const Effect&) = default;
};

// Sets the parameter of that name (`param_index`) on the desktop side, where names are resolved;
// false, with nothing set, for a name the processor does not know.
bool set_param_by_name(Effect& effect, std::string_view name, float value);

// A linear ramp towards the wanted value of a parameter, 10 ms long. The processor calls
// `update` at the start of each block and `advance` once per sample.
class ParamRamp {
public:
    explicit ParamRamp(float sample_rate);

    // Takes the block's wanted value: jumps to it on the first block after construction or
    // `restart`, otherwise starts a new ramp when it differs from the target (or either is NaN).
    void update(float wanted);
    // Moves one sample on and returns the value for that sample.
    float advance() {
        if (remaining_ > 0) {
            --remaining_;
            current_ = remaining_ == 0 ? target_ : current_ + step_;
        }
        return current_;
    }
    // The first block after this jumps to its wanted value.
    void restart() { started_ = false; }

    float current() const { return current_; }
    float target() const { return target_; }
    std::uint32_t remaining() const { return remaining_; }
    std::uint32_t length() const { return length_; }
    bool moving() const { return remaining_ > 0; }

private:
    float current_ = 0.0f;
    float target_ = 0.0f;
    float step_ = 0.0f;
    std::uint32_t remaining_ = 0;
    std::uint32_t length_ = 1;
    bool started_ = false;
};

}  // namespace ortle::audio
