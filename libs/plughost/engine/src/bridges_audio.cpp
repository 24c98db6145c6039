// Runs on the engine's rendering thread, an audio thread: neither allocates, locks nor waits
// longer than the bridge's wait.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/plughost/engine/bridges.hpp"

namespace ortle::plughost {

namespace {

// The General MIDI percussion channel (10), which a drum track plays on.
constexpr unsigned percussion_channel = 9;

// The wait of one chunk: a live bridge's ends at the rendering callback's deadline, and lasts no
// longer than the thread's longest wait (0.9 ms where the thread has no deadline).
BlockWait chunk_wait(const BlockWait& wait, bool offline) {
    if (offline || !wait.waits()) return wait;
    if (const auto deadline = audio::block_deadline()) return BlockWait::up_to(deadline->longest_wait).until(deadline->at);
    return wait;
}

}  // namespace

void SampleQueue::push(std::span<const float> samples) {
    for (const float s : samples) {
        if (size_ == capacity) return;
        samples_[(head_ + size_) % capacity] = s;
        ++size_;
    }
}

float SampleQueue::pop() {
    if (size_ == 0) return 0.0f;
    const float s = samples_[head_];
    head_ = (head_ + 1) % capacity;
    --size_;
    return s;
}

void SampleQueue::fit(std::size_t frames) {
    frames = std::min(frames, capacity);
    while (size_ < frames) {
        samples_[(head_ + size_) % capacity] = 0.0f;
        ++size_;
    }
    size_ = frames;
}

// ---- effects ----

void EffectBridge::process(std::span<float> left, std::span<float> right) { run(left, right, {}, {}); }

void EffectBridge::process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                                     std::span<const float> key_right) {
    run(left, right, key_left, key_right);
}

void EffectBridge::set_param(std::size_t index, float value) {
    if (index > std::numeric_limits<std::uint32_t>::max()) return;
    const auto id = static_cast<std::uint32_t>(index);
    auto* end = std::remove_if(pending_.begin(), pending_.begin() + pending_count_,
                               [id](const ParamChange& change) { return change.id == id; });
    pending_count_ = static_cast<std::size_t>(end - pending_.begin());
    if (pending_count_ < pending_.size()) pending_[pending_count_++] = ParamChange{id, 0, double{value}};
}

void EffectBridge::run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                       std::span<const float> key_right) {
    for (std::size_t i = 0; i < left.size(); ++i) {
        in_left_[position_] = left[i];
        in_right_[position_] = right[i];
        key_left_[position_] = i < key_left.size() ? key_left[i] : 0.0f;
        key_right_[position_] = i < key_right.size() ? key_right[i] : 0.0f;
        if (++position_ == bridge_chunk_frames) exchange_chunk();
        left[i] = queue_left_.pop();
        right[i] = queue_right_.pop();
    }
}

namespace {

// How much each processed chunk weighs in the averages of the held level (about five chunks).
constexpr double held_smoothing = 0.8;
// A chunk whose input energy is below this (about -100 dBFS) says nothing of the plug-in's gain.
constexpr double silent_energy = 1e-10 * static_cast<double>(2 * bridge_chunk_frames);

double energy(const std::array<float, bridge_chunk_frames>& left, const std::array<float, bridge_chunk_frames>& right) {
    double sum = 0.0;
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        sum += double{left[k]} * double{left[k]} + double{right[k]} * double{right[k]};
    }
    return sum;
}

}  // namespace

void EffectBridge::queue_processed(const Chunk& dry_left, const Chunk& dry_right) {
    const double dry = energy(dry_left, dry_right);
    if (dry > silent_energy) {
        const bool first = dry_energy_ == 0.0;
        wet_energy_ = first ? energy(out_left_, out_right_)
                            : held_smoothing * wet_energy_ + (1.0 - held_smoothing) * energy(out_left_, out_right_);
        dry_energy_ = first ? dry : held_smoothing * dry_energy_ + (1.0 - held_smoothing) * dry;
        held_gain_ = static_cast<float>(std::min<double>(std::sqrt(wet_energy_ / dry_energy_), max_held_gain));
    }
    if (sound_ == Sound::Held) {
        // Back from a late stretch: the held input hands over to the processed sound over the chunk.
        for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
            const float g = static_cast<float>(k + 1) / static_cast<float>(bridge_chunk_frames);
            out_left_[k] = out_left_[k] * g + dry_left[k] * dry_gain_ * (1.0f - g);
            out_right_[k] = out_right_[k] * g + dry_right[k] * dry_gain_ * (1.0f - g);
        }
    }
    result_left_ = out_left_;
    result_right_ = out_right_;
    last_left_ = out_left_;
    last_right_ = out_right_;
    sound_ = Sound::Processed;
}

void EffectBridge::queue_unprocessed(const Chunk& dry_left, const Chunk& dry_right, bool stopped) {
    const bool from_processed = sound_ == Sound::Processed;
    if (sound_ != Sound::Held && sound_ != Sound::Stopped) dry_gain_ = held_gain_;
    if (stopped && sound_ != Sound::Stopped) {
        // The host is gone for good: its input comes up to its full level over the fade time,
        // from the held level, or from silence when no level is known yet.
        if (sound_ != Sound::Held && dry_energy_ == 0.0) dry_gain_ = 0.0f;
        dry_gain_step_ = (1.0f - dry_gain_) / static_cast<float>(fade_frames_);
        sound_ = Sound::Stopped;
    } else if (!stopped) {
        sound_ = Sound::Held;
    }
    Chunk& left = result_left_;
    Chunk& right = result_right_;
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        if (sound_ == Sound::Stopped && dry_gain_ != 1.0f) {
            dry_gain_ += dry_gain_step_;
            if ((dry_gain_step_ >= 0.0f) == (dry_gain_ >= 1.0f)) dry_gain_ = 1.0f;
        }
        left[k] = dry_left[k] * dry_gain_;
        right[k] = dry_right[k] * dry_gain_;
        if (from_processed) {
            // Taking over from processed sound: the plug-in's last chunk, repeated, fades out as
            // the held input fades in, so neither the level nor the waveform jumps.
            const float g = static_cast<float>(k + 1) / static_cast<float>(bridge_chunk_frames);
            left[k] = left[k] * g + last_left_[k] * (1.0f - g);
            right[k] = right[k] * g + last_right_[k] * (1.0f - g);
        }
    }
}

bool EffectBridge::continue_from(audio::Effect& outgoing) {
    if (phase_ != Phase::Waiting) return false;
    auto* old = dynamic_cast<EffectBridge*>(&outgoing);
    if (old == nullptr || old == this || old->offline_ || old->writer_.exchange.get() != handover_.from ||
        old->wait_.waits() != wait_.waits())
        return false;
    // The old bridge's place in the stream: its link (copied, so that nothing is freed here), the
    // chunk it was filling, what it had queued and the levels it knew.
    old_writer_ = old->writer_;
    sound_ = old->sound_;
    wet_energy_ = old->wet_energy_;
    dry_energy_ = old->dry_energy_;
    held_gain_ = old->held_gain_;
    dry_gain_ = old->dry_gain_;
    dry_gain_step_ = old->dry_gain_step_;
    in_left_ = old->in_left_;
    in_right_ = old->in_right_;
    key_left_ = old->key_left_;
    key_right_ = old->key_right_;
    prev_left_ = old->prev_left_;
    prev_right_ = old->prev_right_;
    last_left_ = old->last_left_;
    last_right_ = old->last_right_;
    position_ = old->position_;
    queue_left_ = old->queue_left_;
    queue_right_ = old->queue_right_;
    started_ = old->started_;
    skip_next_ = old->skip_next_;
    // Changes not yet sent reach both instances.
    for (const ParamChange& change : old->pending()) {
        const bool newer = std::any_of(pending_.begin(), pending_.begin() + pending_count_,
                                       [&change](const ParamChange& own) { return own.id == change.id; });
        if (!newer && pending_count_ < pending_.size()) pending_[pending_count_++] = change;
    }
    phase_ = Phase::Fading;
    return true;
}

void EffectBridge::end_handover() {
    phase_ = Phase::None;
    if (handover_.done) handover_.done->store(true, std::memory_order_release);
}

void EffectBridge::fade_to_new(BlockStatus status) {
    if (status != BlockStatus::Output) {
        // The new instance gave nothing for this chunk: the old one's sound alone. A new host that
        // died, or never processes, lets the old one go, and its own link takes over as it would.
        if (status == BlockStatus::Stopped || ++handover_chunks_ > handover_wait_chunks) end_handover();
        return;
    }
    // Equal gains: the two instances play the same plug-in with the same settings, so their
    // outputs are alike and their sum keeps the level.
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        if (faded_ < handover_frames_) ++faded_;
        const float g = static_cast<float>(faded_) / static_cast<float>(handover_frames_);
        result_left_[k] += (new_left_[k] - result_left_[k]) * g;
        result_right_[k] += (new_right_[k] - result_right_[k]) * g;
    }
    if (faded_ < handover_frames_) return;
    // The new instance alone from here: what it played is what a late chunk repeats.
    last_left_ = new_left_;
    last_right_ = new_right_;
    sound_ = Sound::Processed;
    end_handover();
}

void EffectBridge::exchange_chunk() {
    // Installed without the old bridge to take over: there is nothing to fade from.
    if (phase_ == Phase::Waiting) end_handover();
    const bool both = phase_ == Phase::Fading;
    const std::array<std::span<const float>, 4> inputs{in_left_, in_right_, key_left_, key_right_};
    const std::array<std::span<float>, 2> outputs{out_left_, out_right_};
    const std::span<const ParamChange> params(pending_.data(), pending_count_);
    // While both instances run, the old one's chunk takes the usual road (held levels, fades) and
    // the new one's is mixed in after.
    ExchangeWriter& sounding = both ? old_writer_ : writer_;
    const std::size_t channels = std::min<std::size_t>(sounding.exchange->channels(), inputs.size());
    const BlockStatus status =
        exchange_block(sounding, std::span(inputs).first(channels), outputs, chunk_wait(wait_, offline_), params, {});
    BlockStatus fresh = BlockStatus::Stopped;
    if (both) {
        const std::array<std::span<float>, 2> new_outputs{new_left_, new_right_};
        const std::size_t new_channels = std::min<std::size_t>(writer_.exchange->channels(), inputs.size());
        fresh = exchange_block(writer_, std::span(inputs).first(new_channels), new_outputs, chunk_wait(wait_, offline_),
                               params, {});
    }
    pending_count_ = 0;
    const bool skip = skip_next_;
    started_ = true;
    skip_next_ = false;
    if (!skip) {
        // The input that the chunk coming out now belongs to: this chunk's while the bridge waits
        // for its result, the previous one's in the pipelined mode.
        const Chunk& dry_left = wait_.waits() ? in_left_ : prev_left_;
        const Chunk& dry_right = wait_.waits() ? in_right_ : prev_right_;
        if (status == BlockStatus::Output) {
            queue_processed(dry_left, dry_right);
        } else if (status == BlockStatus::NoOutputYet) {
            result_left_ = out_left_;
            result_right_ = out_right_;
        } else {
            queue_unprocessed(dry_left, dry_right, status == BlockStatus::Stopped);
        }
        if (both) fade_to_new(fresh);
        queue_left_.push(result_left_);
        queue_right_.push(result_right_);
    }
    prev_left_ = in_left_;
    prev_right_ = in_right_;
    position_ = 0;
}

// ---- instruments ----

void InstrumentBridge::append(MidiEvent event) {
    if (midi_count_ < midi_.size()) midi_[midi_count_++] = event;
}

void InstrumentBridge::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const unsigned ch = (channel & 0x0F) == percussion_channel ? percussion_channel : 0;
    const unsigned key = data1 & 0x7F;
    const std::uint64_t bit = std::uint64_t{1} << (key & 63);
    auto& word = held_[ch][key >> 6];
    const unsigned kind = status & 0xF0;
    if (kind == 0x80 || (kind == 0x90 && data2 == 0)) {
        word &= ~bit;
    } else if (kind == 0x90) {
        word |= bit;
    }
    append(MidiEvent{static_cast<std::uint32_t>(position_), static_cast<std::uint8_t>(kind | ch),
                     static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(data2 & 0x7F), 0});
}

void InstrumentBridge::all_notes_off(bool /*hard*/) {
    for (unsigned ch = 0; ch < 16; ++ch) {
        for (unsigned key = 0; key < 128; ++key) {
            if (((held_[ch][key >> 6] >> (key & 63)) & 1) == 0) continue;
            append(MidiEvent{static_cast<std::uint32_t>(position_), static_cast<std::uint8_t>(0x80 | ch),
                             static_cast<std::uint8_t>(key), 0, 0});
        }
    }
    held_ = {};
}

void InstrumentBridge::render(std::span<float> left, std::span<float> right) { run(left, right, {}, {}); }

void InstrumentBridge::render_with_input(std::span<float> left, std::span<float> right,
                                         std::span<const float> input_left, std::span<const float> input_right) {
    run(left, right, input_left, input_right);
}

void InstrumentBridge::run(std::span<float> left, std::span<float> right, std::span<const float> input_left,
                           std::span<const float> input_right) {
    for (std::size_t i = 0; i < left.size(); ++i) {
        in_left_[position_] = i < input_left.size() ? input_left[i] : 0.0f;
        in_right_[position_] = i < input_right.size() ? input_right[i] : 0.0f;
        if (++position_ == bridge_chunk_frames) exchange_chunk();
        left[i] = queue_left_.pop();
        right[i] = queue_right_.pop();
    }
}

void InstrumentBridge::exchange_chunk() {
    const std::array<std::span<const float>, 2> inputs{in_left_, in_right_};
    const std::array<std::span<float>, 2> outputs{out_left_, out_right_};
    const BlockStatus status = exchange_block(writer_, inputs, outputs, chunk_wait(wait_, offline_), {},
                                              std::span<const MidiEvent>(midi_.data(), midi_count_));
    midi_count_ = 0;
    if (status == BlockStatus::Output || status == BlockStatus::NoOutputYet) {
        queue_left_.push(out_left_);
        queue_right_.push(out_right_);
    } else {
        // Late or stopped: silence that keeps the timing.
        queue_left_.fit(bridge_chunk_frames);
        queue_right_.fit(bridge_chunk_frames);
    }
    position_ = 0;
}

}  // namespace ortle::plughost
