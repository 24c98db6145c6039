// Partly audio-thread code: what the audio thread calls here never locks or does I/O, and allocates
// only to grow a buffer or list past any size before (each listed in scripts/audio_call_graph.py).
#include "ortle/audio/player/source_rack.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/graph/inst_input.hpp"
#include "ortle/audio/player/chain_calls.hpp"
#include "ortle/audio/render/render_pool.hpp"

namespace ortle::audio {
namespace {

// Renders a list of instrument slots, each with an optional effect chain, and sums them into a
// stereo mix while metering each slot and the total. A direct render goes through render_slot and
// finish_slot, on the calling thread or spread over the pool. To render ahead, a run is begun,
// filled with chunks and messages, started, and then mixed chunk by chunk. Messages recorded
// meanwhile are replayed per slot by play_ahead. With the stream on, workers keep claiming slots
// of started runs, and operations that swap slots, chains or bypass states close it first.
constexpr std::size_t kInitialFrames = 4096;

// A worker of the stream spins this long for the next run before it sleeps; the mixer waiting
// for a chunk spins this long before it sleeps until a slot reaches it (a run of a slot can take
// milliseconds: spinning through it would take a core from the workers on a busy machine).
constexpr int kStreamSpins = 2000;
constexpr int kStreamWaitSpins = 4000;

// Eases a spin loop on x86, where the pause hint leaves more of the core to its other hardware
// thread. Elsewhere the body is empty and the loop just reads its atomic again.
void stream_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The largest magnitude of the samples, NaN ignored. Every slot's every chunk is measured, so
// four maxima run side by side: maxps(m, most) is `m > most ? m : most` lane by lane, which
// passes a NaN over as the plain comparison does, and the largest of maxima is the largest.
float peak_of_lanes(std::span<const float> samples) {
    const float* v = samples.data();
    const std::size_t n = samples.size();
    std::size_t i = 0;
    float peak = 0.0f;
#if defined(__SSE2__)
    // The mask clears each sign bit, so -0.5 counts as 0.5 in the maximum.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 most = _mm_setzero_ps();
    // The running maximum has to stay the second operand: maxps returns that one when either is
    // NaN, so swapping them would let a NaN sample replace the peak found so far.
    for (; i + 4 <= n; i += 4) most = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(v + i), magnitude), most);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, most);
    for (const float m : lanes) {
        if (m > peak) peak = m;
    }
#endif
    // Takes what the vector loop left: of 10 samples it handled 8 and the last 2 come here.
    // Without SSE2 this loop measures them all.
    for (; i < n; ++i) {
        const float m = std::fabs(v[i]);
        if (m > peak) peak = m;
    }
    return peak;
}

// One effect that is not ready or does not allow sleep keeps the whole slot rendering. A slot
// without a chain has nothing to hold it awake.
bool chain_may_sleep(EffectChain* chain) {
    if (chain == nullptr) return true;
    for (std::size_t i = 0; i < chain_effect_count(*chain); ++i) {
        const Effect& effect = chain_effect(*chain, i);
        if (!effect.ready() || !effect.may_sleep()) return false;
    }
    return true;
}

}  // namespace

// The scratch buffers start at kInitialFrames and grow later in reserve_frames. Reserving
// kRackSlots entries lets the slot lists grow to that size without moving.
SourceRack::SourceRack(SourceFactory factory, std::shared_ptr<RackMeters> meters, ReleaseSink* release)
    : factory_(std::move(factory)),
      meters_(std::move(meters)),
      release_(release),
      slot_left_(kInitialFrames),
      slot_right_(kInitialFrames),
      input_left_(kInitialFrames),
      input_right_(kInitialFrames) {
    sources_.reserve(kRackSlots);
    chains_.reserve(kRackSlots);
    idle_.reserve(kRackSlots);
}

// Stream workers hold a plain pointer to this rack, so they are joined before its members are
// destroyed.
SourceRack::~SourceRack() { close_stream(); }

// Hands the object to the release sink when there is one, which then decides where it ends.
// Without a sink it ends with this parameter.
void SourceRack::drop(Owned<Instrument> source) {
    if (source && release_ != nullptr) release_->release(std::move(source));
}

void SourceRack::drop(Owned<EffectChain> chain) {
    if (chain && release_ != nullptr) release_->release(std::move(chain));
}

// Only appends, never shrinks. Without a factory the new slots are empty, which is why loops over
// the slots check for a null source.
void SourceRack::fill_to(std::size_t count) {
    while (sources_.size() < count) sources_.push_back(factory_ ? factory_() : Owned<Instrument>());
}

// The four buffers are resized together, so the size of one stands for all. They keep the largest
// size asked for, and a later call with fewer frames costs only the comparison.
void SourceRack::reserve_frames(std::size_t frames) {
    if (slot_left_.size() >= frames) return;
    slot_left_.resize(frames);
    slot_right_.resize(frames);
    input_left_.resize(frames);
    input_right_.resize(frames);
}

void SourceRack::rack_midi(RackTarget slot, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) {
    // While a run is recorded or the stream is open, pool threads may be inside the sources. The
    // message is then kept as an event and reaches its source in play_ahead, between the same
    // chunks as it was sent.
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::Midi, .slot = slot ? *slot : kAheadEverySlot, .channel = channel, .status = status,
                .data1 = data1, .data2 = data2});
        return;
    }
    if (slot) {
        // A slot that has been silent long enough is no longer rendered, so its idle count must
        // restart or the message would stay unheard.
        clear_idle(*slot);
        if (Instrument* s = source(*slot)) s->handle_midi(channel, status, data1, data2);
        return;
    }
    // A message for every channel user is General MIDI's (channels shared across tracks): other
    // sources hear only what is sent to their own slot.
    std::fill(idle_.begin(), idle_.end(), 0);
    for (auto& s : sources_) {
        if (s && s->general_midi()) s->handle_midi(channel, status, data1, data2);
    }
}

void SourceRack::rack_setup_midi(std::uint16_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                                 std::uint8_t data2) {
    const Instrument* s = source(track);
    // The source can be asked here even while the stream is open, because replacing one closes the
    // stream first. An empty slot passes this test, and its message then finds no source.
    if (s != nullptr && !s->general_midi()) return;
    rack_midi(track, channel, status, data1, data2);
}

void SourceRack::rack_channel_midi(std::uint16_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                                   std::uint8_t data2, bool setup) {
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::ChannelMidi, .slot = track, .channel = channel, .status = status, .data1 = data1,
                .data2 = data2, .flag = setup});
        return;
    }
    std::fill(idle_.begin(), idle_.end(), 0);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        Instrument* s = sources_[i].get();
        if (s == nullptr) continue;
        // General MIDI sources hear the message whichever slot they are in. Another kind of source
        // hears it only in the track's own slot and only when it is not setup: for track 3 with
        // setup false, a source of another kind in slot 3 gets it and one in slot 4 does not.
        if (s->general_midi() || (!setup && i == track)) s->handle_midi(channel, status, data1, data2);
    }
}

void SourceRack::rack_note(RackTarget slot, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                           std::uint8_t string_index) {
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::Note, .slot = slot ? *slot : kAheadEverySlot, .channel = channel, .data1 = key,
                .data2 = velocity, .string_index = string_index});
        return;
    }
    if (slot) {
        clear_idle(*slot);
        if (Instrument* s = source(*slot)) s->note(channel, key, velocity, string_index);
        return;
    }
    std::fill(idle_.begin(), idle_.end(), 0);
    // Unlike a MIDI message sent to every slot, a note sent to every slot also reaches sources
    // that are not General MIDI.
    for (auto& s : sources_) {
        if (s) s->note(channel, key, velocity, string_index);
    }
}

void SourceRack::rack_notes_off(bool hard) {
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::NotesOff, .flag = hard});
        return;
    }
    // The idle counts stay as they are, so ending notes does not wake a sleeping slot.
    for (auto& s : sources_) {
        if (s) s->all_notes_off(hard);
    }
}

void SourceRack::rack_resize(std::size_t count, std::span<Owned<Instrument>> added) {
    close_stream();
    const std::size_t n = std::min(count, kRackSlots);
    // Room for every slot is reserved: appending allocates nothing.
    std::size_t next = 0;
    // Added sources fill empty slots in slot order before the list grows. With slots A, empty, B,
    // a count of 4 and X, Y added, X goes to slot 1 and Y becomes slot 3. Those that find no place
    // stay in the caller's span.
    for (std::size_t slot = 0; slot < n && next < added.size(); ++slot) {
        if (slot == sources_.size()) {
            sources_.push_back(std::move(added[next++]));
        } else if (!sources_[slot]) {
            sources_[slot] = std::move(added[next++]);
        }
    }
    // Slots still lacking up to the new count come from the factory. Slots beyond it are then
    // dropped from the end.
    fill_to(n);
    while (sources_.size() > n) {
        drop(std::move(sources_.back()));
        sources_.pop_back();
    }
    while (chains_.size() > n) {
        drop(std::move(chains_.back()));
        chains_.pop_back();
    }
    chains_.resize(n);
    // All slots start awake after a resize, whatever their counts were before.
    idle_.assign(n, 0);
}

// The slot's previous source goes back to the caller through the same reference, so nothing is
// destroyed here. With a slot number out of range the caller keeps its source and the slots stay
// unchanged.
void SourceRack::rack_set_source(std::size_t slot, Owned<Instrument>& source) {
    close_stream();
    if (slot >= kRackSlots) return;
    // Fills the slots below so that the append lands exactly on this one: with 2 sources and slot
    // 5, slots 2 to 4 are made first.
    fill_to(slot);
    if (sources_.size() == slot) {
        sources_.push_back(std::move(source));
    } else {
        swap(sources_[slot], source);
    }
    if (idle_.size() < sources_.size()) idle_.resize(sources_.size(), 0);
    idle_[slot] = 0;
}

void SourceRack::rack_set_chain(std::size_t slot, Owned<EffectChain>& chain) {
    close_stream();
    if (slot >= kRackSlots) return;
    if (chains_.size() < slot + 1) chains_.resize(slot + 1);
    if (chain) {
        // The new chain must learn the tempo now, since rack_set_tempo ignores a repeated value
        // and would not bring it later.
        for (std::size_t i = 0; i < chain_effect_count(*chain); ++i) chain_effect(*chain, i).set_tempo(tempo_);
    }
    swap(chains_[slot], chain);
    clear_idle(slot);
}

void SourceRack::rack_set_param(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, float value) {
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::Param, .slot = slot, .param = param_index, .effect = effect, .value = value});
        return;
    }
    // The effect number is an index into the chain. A missing chain or an index past its end drops
    // the change without an error.
    if (EffectChain* c = chain(slot); c != nullptr && effect < chain_effect_count(*c)) {
        chain_effect(*c, effect).set_param(param_index, value);
    }
    // A sleeping slot does not process its chain, so without this the changed parameter would not
    // take effect in the sound.
    clear_idle(slot);
}

void SourceRack::rack_set_bypass(std::size_t slot, std::uint64_t effect, bool bypassed) {
    // A bypass change has no recorded form. The stream therefore ends first, and the runs already
    // started are rendered with the old state.
    close_stream();
    if (EffectChain* c = chain(slot); c != nullptr) chain_set_bypass(*c, effect, bypassed);
    clear_idle(slot);
}

void SourceRack::rack_set_tempo(float bpm) {
    // Written as a negated comparison so that a NaN tempo returns here too. Small changes are also
    // ignored, such as 120 to 120.005.
    if (!(std::fabs(bpm - tempo_) > 0.01f)) return;
    // Stored at once even when the change is only recorded: the next comparison and any chain set
    // later need the newest value.
    tempo_ = bpm;
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::Tempo, .value = bpm});
        return;
    }
    for (auto& c : chains_) {
        if (!c) continue;
        for (std::size_t i = 0; i < chain_effect_count(*c); ++i) chain_effect(*c, i).set_tempo(bpm);
    }
}

std::uint32_t SourceRack::rack_latency(std::size_t slot) const {
    std::uint64_t latency = 0;
    if (const Instrument* s = source(slot)) latency += s->latency();
    if (const EffectChain* c = chain(slot)) latency += chain_latency(*c);
    // The sum is made in 64 bits and held at the 32-bit maximum, so a huge latency cannot wrap
    // round to a small one.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(latency, std::numeric_limits<std::uint32_t>::max()));
}

void SourceRack::rack_locate(bool playing, double seconds, double beats) {
    if (ahead_recording_ || stream_open_) {
        record({.kind = AheadKind::Locate, .flag = playing, .seconds = seconds, .beats = beats});
        return;
    }
    for (auto& s : sources_) {
        if (s) s->locate(playing, seconds);
    }
    for (auto& c : chains_) {
        if (c) chain_locate(*c, playing, seconds, beats);
    }
}

void SourceRack::rack_follow_lane(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, double start,
                                  double integral) {
    if (ahead_recording_ || stream_open_) {
        // The event has no fields of its own for a lane: seconds carries the start and beats the
        // integral, and play_ahead hands them back in that order.
        record({.kind = AheadKind::FollowLane, .slot = slot, .param = param_index, .effect = effect, .seconds = start,
                .beats = integral});
        return;
    }
    if (EffectChain* c = chain(slot); c != nullptr && effect < chain_effect_count(*c)) {
        chain_effect(*c, effect).follow_lane(param_index, start, integral);
    }
}

void SourceRack::rack_render(std::span<float> left, std::span<float> right) {
    rack_render_with_hook(left, right, nullptr, nullptr);
}

// Renders one slot that must hold a source, with its effects applied in place, and returns whether
// the chunk may count towards sleep. It changes no state shared between slots, neither mix nor
// idle counts, so the pool can call it for different slots at once; finish_slot or count_idle does
// the rest.
bool SourceRack::render_slot(std::size_t i, std::span<float> slot_left, std::span<float> slot_right, bool inputs,
                             std::span<float> in_left, std::span<float> in_right) {
    Instrument* s = sources_[i].get();
    EffectChain* c = chain(i);
    if (inputs && inst_input_read(i, in_left, in_right)) {
        // Meters lie in left and right pairs: slot 3 uses entries 6 and 7.
        meters_->input[2 * i].raise(peak_of_lanes(in_left));
        meters_->input[2 * i + 1].raise(peak_of_lanes(in_right));
        s->render_with_input(slot_left, slot_right, in_left, in_right);
        if (c != nullptr) chain_process(*c, slot_left, slot_right);
        // A slot fed by an input never counts as idle, since sound may arrive in any chunk.
        return false;
    }
    // Asked before the chunk is rendered. A sleeping slot returns true as well, so its count keeps
    // rising until something resets it.
    const bool may_sleep = s->is_idle() && chain_may_sleep(c);
    // Being allowed to sleep is not enough: the slot must also have been silent for
    // kRackSleepFrames frames, which lets a quiet tail end before rendering stops. The buffers are
    // then cleared, because they still hold older samples.
    if (may_sleep && idle_[i] >= kRackSleepFrames) {
        std::fill(slot_left.begin(), slot_left.end(), 0.0f);
        std::fill(slot_right.begin(), slot_right.end(), 0.0f);
    } else {
        s->render(slot_left, slot_right);
        if (c != nullptr) chain_process(*c, slot_left, slot_right);
    }
    return may_sleep;
}

void SourceRack::finish_slot(std::size_t i, std::span<const float> slot_left, std::span<const float> slot_right,
                             bool may_sleep, bool inputs, RackHook hook, void* context, std::span<float> left,
                             std::span<float> right) {
    const std::size_t frames = left.size();
    if (inputs) inst_input_capture(InputKind::Slot, static_cast<std::uint32_t>(i), slot_left, slot_right);

    // A hook that returns true has taken the slot's signal, which then stays out of the sum. The
    // slot is still metered and its silence still counted.
    const bool taken = hook != nullptr && hook(context, i, slot_left, slot_right);
    if (!taken) {
        for (std::size_t k = 0; k < frames; ++k) {
            left[k] += slot_left[k];
            right[k] += slot_right[k];
        }
    }
    const float peak_left = peak_of_lanes(slot_left);
    const float peak_right = peak_of_lanes(slot_right);
    // A set bit in the mask leaves this slot's output meters untouched. The bound is tested first
    // so that the shift is not made for a slot outside the rack.
    if (i < kRackSlots && ((meter_mask_ >> i) & 1u) == 0) {
        meters_->output[2 * i].raise(peak_left);
        meters_->output[2 * i + 1].raise(peak_right);
    }
    count_idle(i, may_sleep, peak_left, peak_right, frames);
}

void SourceRack::count_idle(std::size_t i, bool may_sleep, float peak_left, float peak_right, std::size_t frames) {
    if (may_sleep && peak_left < kRackSilence && peak_right < kRackSilence) {
        const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        // The count stops at its maximum instead of wrapping. At 10 below the maximum, a chunk of
        // 64 frames gives the maximum; a wrapped count would be small and wake the slot.
        idle_[i] = idle_[i] > most - frames ? most : idle_[i] + frames;
    } else {
        idle_[i] = 0;
    }
}

// Whether this chunk's slots may render side by side: a pool with workers, more than one slot,
// and no effect that writes the rendering thread's own state (those run in slot order).
bool SourceRack::pool_fits() const {
    if (pool_ == nullptr || pool_->threads() < 2 || sources_.size() < 2) return false;
    for (const auto& c : chains_) {
        if (!c) continue;
        for (std::size_t e = 0; e < chain_effect_count(*c); ++e) {
            if (chain_effect(*c, e).writes_thread_state()) return false;
        }
    }
    return true;
}

void SourceRack::pool_task(void* rack, std::size_t slot) {
    auto& self = *static_cast<SourceRack*>(rack);
    if (!self.sources_[slot]) return;
    // Each slot owns one stretch of the shared buffers, so tasks never write over each other. With
    // a stride of 512 and 128 frames, slot 2 uses samples 1024 to 1151.
    const auto l = std::span(self.pool_left_).subspan(slot * self.pool_stride_, self.pool_frames_);
    const auto r = std::span(self.pool_right_).subspan(slot * self.pool_stride_, self.pool_frames_);
    self.pool_slots_[slot].may_sleep = self.render_slot(slot, l, r, false, {}, {});
}

void SourceRack::rack_render_with_hook(std::span<float> left, std::span<float> right, RackHook hook, void* context) {
    // The slots render here: the stream's runs come first.
    close_stream();
    const std::size_t frames = left.size();
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    // The buffers must have their size before spans are taken from them, because growing them
    // later would leave those spans dangling.
    reserve_frames(frames);
    // render_slot and count_idle index this list without a check, so it has to cover every source
    // before the first slot renders.
    if (idle_.size() < sources_.size()) idle_.resize(sources_.size(), 0);
    const bool inputs = inst_input_active();

    if (!inputs && pool_fits()) {
        // Every slot renders into its own buffers on the pool; the rest goes in slot order.
        const std::size_t count = sources_.size();
        // The stride only grows, and the buffers are made for kRackSlots at once, so adding slots
        // later does not allocate here again.
        if (pool_stride_ < frames || pool_slots_.size() < count) {
            pool_stride_ = std::max(pool_stride_, frames);
            pool_left_.assign(kRackSlots * pool_stride_, 0.0f);
            pool_right_.assign(kRackSlots * pool_stride_, 0.0f);
            pool_slots_.resize(kRackSlots);
        }
        pool_frames_ = frames;
        pool_->run(count, &SourceRack::pool_task, this);
        // Mixing goes in slot order on this thread, whatever order the pool finished in. Float
        // sums depend on their order, so this keeps them the same as without the pool, and the
        // hook sees the slots one after another.
        for (std::size_t i = 0; i < count; ++i) {
            if (!sources_[i]) continue;
            const auto l = std::span(pool_left_).subspan(i * pool_stride_, frames);
            const auto r = std::span(pool_right_).subspan(i * pool_stride_, frames);
            finish_slot(i, l, r, pool_slots_[i].may_sleep, false, hook, context, left, right);
        }
    } else {
        const auto slot_left = std::span(slot_left_).first(frames);
        const auto slot_right = std::span(slot_right_).first(frames);
        const auto in_left = std::span(input_left_).first(frames);
        const auto in_right = std::span(input_right_).first(frames);
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (!sources_[i]) continue;
            const bool may_sleep = render_slot(i, slot_left, slot_right, inputs, in_left, in_right);
            finish_slot(i, slot_left, slot_right, may_sleep, inputs, hook, context, left, right);
        }
    }
    if (!total_outside_) rack_raise_total(peak_of_lanes(left), peak_of_lanes(right));
}

// Whether the slots may render runs ahead on the pool: a pool with workers, more than one slot,
// no instrument input and no source or effect that reads or writes the rendering thread's state.
bool SourceRack::ahead_fits() const {
    if (pool_ == nullptr || pool_->threads() < 2 || sources_.size() < 2 || inst_input_active()) return false;
    for (const auto& s : sources_) {
        if (s && s->reads_thread_state()) return false;
    }
    for (const auto& c : chains_) {
        if (!c) continue;
        for (std::size_t e = 0; e < chain_effect_count(*c); ++e) {
            // Stricter than pool_fits, which still accepts an effect that only reads the rendering
            // thread's state.
            if (chain_effect(*c, e).reads_thread_state() || chain_effect(*c, e).writes_thread_state()) return false;
        }
    }
    return true;
}

// Opens a run for recording, or returns true when one is already open. False means that no run can
// be taken now: the slots do not allow it, the ring is full, or the last run outside the stream
// has not been finished.
bool SourceRack::rack_ahead_begin() {
    if (ahead_recording_) return true;
    if (stream_on_) {
        // While the stream runs its slots and chains stay as they are: only the inputs can change.
        if (stream_open_ ? inst_input_active() : !ahead_fits()) return false;
        const std::uint64_t started = started_runs_.load(std::memory_order_relaxed);
        // Runs that are started but not yet mixed still own their place in the ring. If it had 4
        // places, 6 started and 2 mixed would refuse a new run; once 3 are mixed, run 6 may use
        // place 2.
        if (started - mixed_runs_ >= kRackAheadRuns) return false;
        recording_run_ = static_cast<std::size_t>(started % kRackAheadRuns);
    } else {
        if (ahead_started_ || !ahead_fits()) return false;
        recording_run_ = (recording_run_ + 1) % kRackAheadRuns;
    }
    // Workers write their idle counts while the stream is open, and a resize could move the list
    // under them.
    if (!stream_open_ && idle_.size() < sources_.size()) idle_.resize(sources_.size(), 0);
    AheadRun& run = ahead_runs_[recording_run_];
    run.events.clear();
    run.chunks.clear();
    run.frames = 0;
    // The messages sent since the last run come before its first chunk.
    run.events.insert(run.events.end(), stream_kept_.begin(), stream_kept_.end());
    stream_kept_.clear();
    ahead_recording_ = true;
    return true;
}

void SourceRack::record(const AheadEvent& event) {
    // Between two runs of an open stream there is no run to write to. The message waits for the
    // next run, or for close_stream if none follows, and its chunk number 0 puts it before that
    // run's first chunk.
    if (!ahead_recording_) {
        stream_kept_.push_back(event);
        stream_kept_.back().chunk = 0;
        return;
    }
    AheadRun& run = ahead_runs_[recording_run_];
    run.events.push_back(event);
    // The number of chunks so far is the chunk the event comes before. A message after two chunks
    // gets 2 and is played ahead of the third, or at the end of the run if no third is added.
    run.events.back().chunk = static_cast<std::uint32_t>(run.chunks.size());
}

void SourceRack::rack_ahead_chunk(std::size_t frames) {
    if (!ahead_recording_) return;
    AheadRun& run = ahead_runs_[recording_run_];
    // The offset is the sum of the chunks before: chunks of 64 and 32 frames start at 0 and 64 and
    // leave the run at 96 frames.
    run.chunks.push_back(AheadChunk{run.frames, frames});
    run.frames += frames;
}

// What the rack's message operations do, for one slot.
void SourceRack::play_ahead(std::size_t i, const AheadEvent& e) {
    // Every slot walks the full event list and applies only what concerns itself. Threads can thus
    // replay one run at different times without touching each other's source, chain or idle count.
    // These cases must stay in step with the direct branches of the message operations.
    Instrument* s = sources_[i].get();
    const bool every = e.slot == kAheadEverySlot;
    const bool own = e.slot == i;
    switch (e.kind) {
        case AheadKind::Midi:
            if (every) {
                idle_[i] = 0;
                if (s != nullptr && s->general_midi()) s->handle_midi(e.channel, e.status, e.data1, e.data2);
            } else if (own) {
                idle_[i] = 0;
                if (s != nullptr) s->handle_midi(e.channel, e.status, e.data1, e.data2);
            }
            return;
        case AheadKind::ChannelMidi:
            idle_[i] = 0;
            // The flag holds the setup mark here, so a setup message skips a source that is not
            // General MIDI even in its own slot.
            if (s != nullptr && (s->general_midi() || (!e.flag && own)))
                s->handle_midi(e.channel, e.status, e.data1, e.data2);
            return;
        case AheadKind::Note:
            if (every || own) {
                idle_[i] = 0;
                if (s != nullptr) s->note(e.channel, e.data1, e.data2, e.string_index);
            }
            return;
        case AheadKind::NotesOff:
            if (s != nullptr) s->all_notes_off(e.flag);
            return;
        case AheadKind::Param:
            if (!own) return;
            if (EffectChain* c = chain(i); c != nullptr && e.effect < chain_effect_count(*c)) {
                chain_effect(*c, e.effect).set_param(e.param, e.value);
            }
            idle_[i] = 0;
            return;
        case AheadKind::Tempo:
            if (EffectChain* c = chain(i)) {
                for (std::size_t k = 0; k < chain_effect_count(*c); ++k) chain_effect(*c, k).set_tempo(e.value);
            }
            return;
        case AheadKind::Locate:
            if (s != nullptr) s->locate(e.flag, e.seconds);
            if (EffectChain* c = chain(i)) chain_locate(*c, e.flag, e.seconds, e.beats);
            return;
        case AheadKind::FollowLane:
            if (!own) return;
            if (EffectChain* c = chain(i); c != nullptr && e.effect < chain_effect_count(*c)) {
                chain_effect(*c, e.effect).follow_lane(e.param, e.seconds, e.beats);
            }
            return;
    }
}

void SourceRack::render_ahead(std::size_t slot, AheadRun& run, StreamSlot* stream) {
    const auto& events = run.events;
    const auto& chunks = run.chunks;
    // An empty slot renders nothing but still replays events and reports progress. The mixer waits
    // for all slots, so one that stayed behind would hold it up.
    const bool sounds = static_cast<bool>(sources_[slot]);
    const auto all_left = std::span(run.left).subspan(slot * run.stride, run.stride);
    const auto all_right = std::span(run.right).subspan(slot * run.stride, run.stride);
    std::size_t next = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        // Events lie in recorded order with chunk numbers that never fall, so one index moving
        // forward finds those due before chunk k.
        for (; next < events.size() && events[next].chunk == k; ++next) play_ahead(slot, events[next]);
        // Cancelling skips the sound of the chunks left, but their messages are still played, so
        // parameters and tempo end where they were set.
        if (sounds && (stream == nullptr || !stream_dropped_.load(std::memory_order_relaxed))) {
            const auto l = all_left.subspan(chunks[k].offset, chunks[k].frames);
            const auto r = all_right.subspan(chunks[k].offset, chunks[k].frames);
            const bool may_sleep = render_slot(slot, l, r, false, {}, {});
            // Peaks are laid out slot by slot: with 3 chunks, chunk 2 of slot 1 is entry 5.
            AheadPeak& peak = run.peaks[slot * chunks.size() + k];
            peak = AheadPeak{peak_of_lanes(l), peak_of_lanes(r)};
            count_idle(slot, may_sleep, peak.left, peak.right, chunks[k].frames);
        }
        // The last chunk is not reported here. stream_render reports the whole run instead, after
        // the messages that follow that chunk have been played.
        if (stream != nullptr && k + 1 < chunks.size()) {
            // The high half is the run and the low half its finished chunks, so a plain comparison
            // orders them: run 5 with 2 chunks done is below the start of run 6.
            const std::uint64_t progress = (run.seq << 32) | (k + 1);
            stream->progress.store(progress, std::memory_order_seq_cst);
            stream_progressed(progress, false);
        }
    }
    for (; next < events.size(); ++next) play_ahead(slot, events[next]);
}

void SourceRack::ahead_task(void* rack, std::size_t slot) {
    auto& self = *static_cast<SourceRack*>(rack);
    self.render_ahead(slot, self.ahead_runs_[self.rendering_run_], nullptr);
}

void SourceRack::rack_ahead_render() {
    rack_ahead_start();
    rack_ahead_finish();
}

void SourceRack::rack_ahead_start() {
    if (!ahead_recording_) return;
    ahead_recording_ = false;
    AheadRun& run = ahead_runs_[recording_run_];
    // No thread reads this run's buffers: the run that had them before has been mixed.
    const std::size_t count = sources_.size();
    // A run keeps its largest stride, and new memory is needed only for a longer run or more
    // slots.
    if (run.stride < run.frames || run.left.size() < count * run.stride) {
        run.stride = std::max(run.stride, run.frames);
        run.left.assign(count * run.stride, 0.0f);
        run.right.assign(count * run.stride, 0.0f);
    }
    // Sized before any thread starts, because the slots write their peaks by index.
    run.peaks.resize(count * run.chunks.size());
    if (stream_on_) {
        if (!stream_open_) open_stream();
        run.seq = started_runs_.load(std::memory_order_relaxed);
        // The run's records are written before it counts as started.
        started_runs_.store(run.seq + 1, std::memory_order_release);
        work_epoch_.fetch_add(1, std::memory_order_seq_cst);
        // Waking is skipped when nobody sleeps. A worker counts itself before it waits on the
        // epoch, so either it is seen here or its wait sees the changed epoch.
        if (stream_sleepers_.load(std::memory_order_seq_cst) > 0) work_epoch_.notify_all();
        return;
    }
    // ahead_task finds its run through this member, so it is set before the pool starts.
    rendering_run_ = recording_run_;
    pool_->start(count, &SourceRack::ahead_task, this);
    ahead_started_ = true;
}

// Has to come between the start and the first mix of a run outside the stream, since only this
// wait ensures the slots are done. It also lets rack_ahead_begin take the next run.
void SourceRack::rack_ahead_finish() {
    if (!ahead_started_) return;
    ahead_started_ = false;
    pool_->wait();
}

void SourceRack::rack_ahead_mix(std::size_t which, std::size_t index, std::span<float> left, std::span<float> right,
                                RackHook hook, void* context) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const AheadRun& run = ahead_runs_[which % kRackAheadRuns];
    if (index >= run.chunks.size()) return;
    // Chunk 0 needs one finished chunk from every slot, hence the index plus one. A run already
    // counted as mixed needs no wait.
    if (stream_on_ && run.seq + 1 > mixed_runs_ && stream_slots_) stream_wait(run.seq, index + 1);
    const AheadChunk& chunk = run.chunks[index];
    // A chunk longer than the given buffers is cut. A shorter one leaves the rest silent, as
    // cleared above.
    const std::size_t frames = std::min({chunk.frames, left.size(), right.size()});
    // The peaks tell how many slots the run was rendered with, so slots added since are left out.
    // The division is sound because an empty chunk list has already returned.
    const std::size_t count = std::min(sources_.size(), run.peaks.size() / run.chunks.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!sources_[i]) continue;
        const auto l = std::span<const float>(run.left).subspan(i * run.stride + chunk.offset, frames);
        const auto r = std::span<const float>(run.right).subspan(i * run.stride + chunk.offset, frames);
        const bool taken = hook != nullptr && hook(context, i, l, r);
        if (!taken) {
            for (std::size_t k = 0; k < frames; ++k) {
                left[k] += l[k];
                right[k] += r[k];
            }
        }
        // Measured by the thread that rendered the slot, so the mixer does not read the samples
        // again for the meters.
        const AheadPeak& peak = run.peaks[i * run.chunks.size() + index];
        if (i < kRackSlots && ((meter_mask_ >> i) & 1u) == 0) {
            meters_->output[2 * i].raise(peak.left);
            meters_->output[2 * i + 1].raise(peak.right);
        }
    }
    if (!total_outside_) rack_raise_total(peak_of_lanes(left), peak_of_lanes(right));
}

void SourceRack::rack_ahead_mixed(std::size_t which) {
    if (!stream_on_ || !stream_slots_) return;
    // The run's records go to a later run only once every slot is through with them (the
    // messages after its last chunk included).
    const std::uint64_t seq = ahead_runs_[which % kRackAheadRuns].seq;
    if (seq + 1 <= mixed_runs_) return;
    // Waits for the start of the following run, a mark each slot reaches only after the messages
    // behind the last chunk.
    stream_wait(seq + 1, 0);
    // Frees the run's place in the ring for rack_ahead_begin.
    mixed_runs_ = seq + 1;
}

void SourceRack::rack_set_ahead_stream(bool on, std::size_t run_frames) {
    if (!on) {
        close_stream();
        stream_on_ = false;
        return;
    }
    // No worker starts here: the stream opens with the first run started.
    stream_on_ = true;
    // No run of an earlier stream is still to be mixed.
    mixed_runs_ = started_runs_.load(std::memory_order_relaxed);
    if (!stream_slots_) stream_slots_ = std::make_unique<StreamSlot[]>(kRackSlots);
    // Every run's buffers, peaks and lists made now, so that the render allocates nothing per
    // run (a run with more chunks or messages than these grows its lists once).
    const std::size_t count = sources_.size();
    // Space for at least 64 chunks and four messages per chunk. A run of 4096 frames reserves 256
    // chunks and 1024 messages, one of 512 frames the minimum of 64 and 256.
    const std::size_t chunks = std::max<std::size_t>(run_frames / 16, 64);
    for (AheadRun& run : ahead_runs_) {
        if (run.stride < run_frames || run.left.size() < count * run.stride) {
            run.stride = std::max(run.stride, run_frames);
            run.left.assign(count * run.stride, 0.0f);
            run.right.assign(count * run.stride, 0.0f);
        }
        run.chunks.reserve(chunks);
        run.peaks.reserve(count * chunks);
        run.events.reserve(4 * chunks);
    }
    stream_kept_.reserve(256);
}

void SourceRack::rack_ahead_cancel() {
    // Set before closing so that the runs still open pass without being rendered, and lowered only
    // after the workers are joined.
    stream_dropped_.store(true, std::memory_order_relaxed);
    close_stream();
    stream_dropped_.store(false, std::memory_order_relaxed);
    stream_on_ = false;
}

void SourceRack::open_stream() {
    stream_count_ = sources_.size();
    if (idle_.size() < stream_count_) idle_.resize(stream_count_, 0);
    // Every slot has rendered every run started before.
    const std::uint64_t done = started_runs_.load(std::memory_order_relaxed) << 32;
    for (std::size_t i = 0; i < kRackSlots; ++i) {
        stream_slots_[i].progress.store(done, std::memory_order_relaxed);
        stream_slots_[i].busy.store(false, std::memory_order_relaxed);
    }
    stream_closing_.store(false, std::memory_order_relaxed);
    mixer_sleeps_.store(false, std::memory_order_relaxed);
    stream_open_ = true;
    // One task per worker, each taking runs until the stream ends; the pool's start publishes
    // the slots' state to them.
    pool_->start(pool_->threads() - 1, &SourceRack::stream_task, this);
}

// Ends the stream once the runs already started are through, and does nothing when none is open.
// After it returns no stream worker touches the sources or chains, so callers may swap them
// directly.
void SourceRack::close_stream() {
    if (!stream_open_) return;
    stream_closing_.store(true, std::memory_order_seq_cst);
    work_epoch_.fetch_add(1, std::memory_order_seq_cst);
    work_epoch_.notify_all();
    // This thread renders what is left beside the workers, then joins them.
    stream_task(this, 0);
    pool_->wait();
    stream_open_ = false;
    // The messages sent after the last run reach the sources now, as they would have.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        for (const AheadEvent& event : stream_kept_) play_ahead(i, event);
    }
    stream_kept_.clear();
}

// Takes the free slot that is furthest behind, among runs started and below the limit. If slots
// stand at runs 5, 4 and 6 with 6 started, slot 1 is taken for run 4. A slot has one holder at a
// time, which keeps its runs in order, as its source carries state from one to the next. False
// means that no free slot has work.
bool SourceRack::stream_claim(std::uint64_t limit, std::size_t& slot, std::uint64_t& seq) {
    const std::uint64_t end = std::min(started_runs_.load(std::memory_order_acquire), limit);
    for (;;) {
        std::size_t best = stream_count_;
        std::uint64_t best_run = end;
        for (std::size_t i = 0; i < stream_count_; ++i) {
            if (stream_slots_[i].busy.load(std::memory_order_relaxed)) continue;
            const std::uint64_t next = stream_slots_[i].progress.load(std::memory_order_relaxed) >> 32;
            if (next < best_run) {
                best = i;
                best_run = next;
            }
        }
        if (best == stream_count_) return false;
        StreamSlot& candidate = stream_slots_[best];
        bool free = false;
        // Another thread took the slot since the scan, so the choice is made anew.
        if (!candidate.busy.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
        // Held now: its progress is the last its previous holder left.
        const std::uint64_t next = candidate.progress.load(std::memory_order_acquire) >> 32;
        // The previous holder may have finished a run between the scan and the claim, leaving
        // nothing to do here. The slot is given back and the search repeated.
        if (next >= end) {
            candidate.busy.store(false, std::memory_order_release);
            continue;
        }
        slot = best;
        seq = next;
        return true;
    }
}

void SourceRack::stream_render(std::size_t slot, std::uint64_t seq) {
    StreamSlot& stream = stream_slots_[slot];
    render_ahead(slot, ahead_runs_[seq % kRackAheadRuns], &stream);
    const std::uint64_t progress = (seq + 1) << 32;
    // The progress is stored before the slot is freed; otherwise the next holder could read the
    // old value and render the same run twice.
    stream.progress.store(progress, std::memory_order_seq_cst);
    stream.busy.store(false, std::memory_order_release);
    // Comes after the slot is free, so that a mixer woken by it can claim the slot for its next
    // run.
    stream_progressed(progress, true);
}

void SourceRack::stream_progressed(std::uint64_t progress, bool run_end) {
    // The mixer says it sleeps before it looks at the progress; the slot publishes its progress
    // before it looks for the sleeping mixer: one of them sees the other.
    if (!mixer_sleeps_.load(std::memory_order_seq_cst)) return;
    // Within a run, only progress that reaches the wanted mark wakes the mixer. The end of a run
    // always does, because the freed slot may have another run the mixer can render itself.
    if (!run_end && progress < mixer_wants_.load(std::memory_order_seq_cst)) return;
    progress_epoch_.fetch_add(1, std::memory_order_seq_cst);
    progress_epoch_.notify_all();
}

// A later run satisfies any chunk count of an earlier one: the start of run 6 is above chunk 3 of
// run 5.
bool SourceRack::stream_ready(std::uint64_t wanted) const {
    for (std::size_t i = 0; i < stream_count_; ++i) {
        if (stream_slots_[i].progress.load(std::memory_order_acquire) < wanted) return false;
    }
    return true;
}

void SourceRack::stream_wait(std::uint64_t seq, std::size_t chunks) {
    const std::uint64_t wanted = (seq << 32) | chunks;
    // The runs the wait needs: those before run `seq`, and run `seq` when a chunk of it is.
    const std::uint64_t limit = chunks > 0 ? seq + 1 : seq;
    int spins = 0;
    for (;;) {
        if (stream_ready(wanted)) return;
        // A run the chunk needs that no worker has taken yet is rendered here.
        std::size_t slot = 0;
        std::uint64_t run = 0;
        if (stream_claim(limit, slot, run)) {
            stream_render(slot, run);
            spins = 0;
            continue;
        }
        if (spins < kStreamWaitSpins) {
            ++spins;
            stream_relax();
            continue;
        }
        // Stored before the sleep flag, so a slot that sees the flag compares with this wait's
        // mark and not an older one.
        mixer_wants_.store(wanted, std::memory_order_seq_cst);
        mixer_sleeps_.store(true, std::memory_order_seq_cst);
        // Read before the second look at the progress: a wake-up sent after this point changes the
        // epoch, and the wait below returns at once.
        const std::uint32_t epoch = progress_epoch_.load(std::memory_order_seq_cst);
        if (stream_ready(wanted)) {
            mixer_sleeps_.store(false, std::memory_order_relaxed);
            return;
        }
        // A slot may have been freed after the first claim failed, by a holder that looked before
        // the flag was up and sent no wake-up.
        const bool claimed = stream_claim(limit, slot, run);
        if (!claimed) progress_epoch_.wait(epoch, std::memory_order_seq_cst);
        // Lowered before rendering, so that this thread's own progress does not send wake-ups to
        // itself.
        mixer_sleeps_.store(false, std::memory_order_relaxed);
        if (claimed) stream_render(slot, run);
        spins = 0;
    }
}

void SourceRack::stream_task(void* rack, std::size_t) {
    auto& self = *static_cast<SourceRack*>(rack);
    for (;;) {
        // Looked at before the claim: once the stream ends no run starts, so a failed claim
        // then means every run is rendered or held by a thread that renders it.
        const bool closing = self.stream_closing_.load(std::memory_order_seq_cst);
        const std::uint32_t epoch = self.work_epoch_.load(std::memory_order_seq_cst);
        std::size_t slot = 0;
        std::uint64_t seq = 0;
        // The limit is the largest number, so only the count of started runs bounds a worker. It
        // goes on claiming without a pause until nothing is left.
        if (self.stream_claim(~std::uint64_t{0}, slot, seq)) {
            self.stream_render(slot, seq);
            continue;
        }
        if (closing) return;
        int spin = 0;
        for (; spin < kStreamSpins && self.work_epoch_.load(std::memory_order_acquire) == epoch; ++spin) stream_relax();
        // The epoch moved during the spin, so a new claim is tried without the cost of sleeping.
        if (spin < kStreamSpins) continue;
        // A run started after the epoch was read bumps it: the wait then returns at once.
        self.stream_sleepers_.fetch_add(1, std::memory_order_seq_cst);
        self.work_epoch_.wait(epoch, std::memory_order_seq_cst);
        // Relaxed is enough: a count lowered late costs at most one needless wake-up call.
        self.stream_sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }
}

// The total's pair follows the pairs of all slots: if the rack had 16 slots, they would use
// entries 0 to 31 and the total 32 and 33.
void SourceRack::rack_raise_total(float left, float right) {
    meters_->output[2 * kRackSlots].raise(left);
    meters_->output[2 * kRackSlots + 1].raise(right);
}

}  // namespace ortle::audio
