// Runs on the engine's rendering thread, an audio thread: neither allocates, locks nor waits
// longer than the bridge's wait.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

double difference_energy(const std::array<float, bridge_chunk_frames>& left,
                         const std::array<float, bridge_chunk_frames>& right,
                         const std::array<float, bridge_chunk_frames>& other_left,
                         const std::array<float, bridge_chunk_frames>& other_right) {
    double sum = 0.0;
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        const double l = double{left[k]} - double{other_left[k]}, r = double{right[k]} - double{other_right[k]};
        sum += l * l + r * r;
    }
    return sum;
}

// The periods a late chunk may repeat, and the stretch of the history they are compared over.
constexpr std::size_t shortest_period = 16;
constexpr std::size_t longest_period = held_history_frames / 2;
constexpr std::size_t period_window = 128;
static_assert(longest_period + period_window <= held_history_frames);

// The lag at which the history's newest period_window frames (both channels) are most alike to
// the frames that lag before them: the waveform's period, or a whole number of them.
std::size_t period_of(const std::array<float, held_history_frames>& left,
                      const std::array<float, held_history_frames>& right) {
    constexpr std::size_t end = held_history_frames;
    double newest = 0.0;
    for (std::size_t n = end - period_window; n < end; ++n)
        newest += double{left[n]} * double{left[n]} + double{right[n]} * double{right[n]};
    // The energy of the compared stretch, slid back one frame at a time as the lag grows.
    double older = 0.0;
    for (std::size_t n = end - period_window - shortest_period; n < end - shortest_period; ++n)
        older += double{left[n]} * double{left[n]} + double{right[n]} * double{right[n]};
    std::size_t best = longest_period;
    double best_score = -2.0;
    for (std::size_t lag = shortest_period; lag <= longest_period; ++lag) {
        if (lag > shortest_period) {
            const std::size_t gone = end - lag, come = end - period_window - lag;
            older += double{left[come]} * double{left[come]} + double{right[come]} * double{right[come]} -
                     double{left[gone]} * double{left[gone]} - double{right[gone]} * double{right[gone]};
        }
        double product = 0.0;
        for (std::size_t n = end - period_window; n < end; ++n)
            product += double{left[n]} * double{left[n - lag]} + double{right[n]} * double{right[n - lag]};
        const double scale = std::sqrt(std::max(newest * older, 0.0));
        const double score = scale > 1e-30 ? product / scale : 0.0;
        // A clearly better match only: a later multiple of the same period scores as well, and
        // the shortest keeps the repeat closest to the last output.
        if (score > best_score + 1e-3) {
            best_score = score;
            best = lag;
        }
    }
    return best;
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
    }
    if (!from_processed) return;
    // Taking over from processed sound: the plug-in's output carried on in phase fades out as the
    // held input fades in, so neither the level nor the waveform jumps.
    Chunk on_left{}, on_right{};
    continue_output(on_left, on_right);
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        const float g = static_cast<float>(k + 1) / static_cast<float>(bridge_chunk_frames);
        left[k] = left[k] * g + on_left[k] * (1.0f - g);
        right[k] = right[k] * g + on_right[k] * (1.0f - g);
    }
}

void EffectBridge::continue_output(Chunk& left, Chunk& right) const {
    const std::size_t period = period_of(history_left_, history_right_);
    const std::size_t from = held_history_frames - period;
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        left[k] = history_left_[from + k % period];
        right[k] = history_right_[from + k % period];
    }
}

void EffectBridge::remember_output() {
    constexpr std::size_t kept = held_history_frames - bridge_chunk_frames;
    std::copy(history_left_.begin() + bridge_chunk_frames, history_left_.end(), history_left_.begin());
    std::copy(history_right_.begin() + bridge_chunk_frames, history_right_.end(), history_right_.begin());
    std::copy(result_left_.begin(), result_left_.end(), history_left_.begin() + kept);
    std::copy(result_right_.begin(), result_right_.end(), history_right_.begin() + kept);
}

void EffectBridge::take_stream_of(const EffectBridge& old) {
    sound_ = old.sound_;
    wet_energy_ = old.wet_energy_;
    dry_energy_ = old.dry_energy_;
    held_gain_ = old.held_gain_;
    dry_gain_ = old.dry_gain_;
    dry_gain_step_ = old.dry_gain_step_;
    in_left_ = old.in_left_;
    in_right_ = old.in_right_;
    key_left_ = old.key_left_;
    key_right_ = old.key_right_;
    prev_left_ = old.prev_left_;
    prev_right_ = old.prev_right_;
    history_left_ = old.history_left_;
    history_right_ = old.history_right_;
    position_ = old.position_;
    queue_left_ = old.queue_left_;
    queue_right_ = old.queue_right_;
    started_ = old.started_;
    skip_next_ = old.skip_next_;
    // Changes not yet sent reach the plug-in all the same (this bridge's own, newer, first).
    for (const ParamChange& change : old.pending()) {
        const bool newer = std::any_of(pending_.begin(), pending_.begin() + pending_count_,
                                       [&change](const ParamChange& own) { return own.id == change.id; });
        if (!newer && pending_count_ < pending_.size()) pending_[pending_count_++] = change;
    }
}

bool EffectBridge::continue_from(audio::Effect& outgoing) {
    if (offline_ || started_) return false;
    auto* old = dynamic_cast<EffectBridge*>(&outgoing);
    if (old == nullptr || old == this || old->offline_ || old->wait_.waits() != wait_.waits()) return false;
    if (phase_ == Phase::Waiting && old->writer_.exchange.get() == handover_.from) {
        // The old bridge's place in the stream, and its link (copied, so that nothing is freed
        // here) to go on sending to the instance this one replaces.
        take_stream_of(*old);
        old_writer_ = old->writer_;
        old_sent_last_ = old->sent_last_;
        phase_ = Phase::Fading;
        return true;
    }
    if (phase_ != Phase::None || writer_.exchange == nullptr || old->writer_.exchange != writer_.exchange) return false;
    // The same plug-in, in a chain built again: its stream goes on where the old bridge left it,
    // a handover the old bridge was in the middle of included (the shared handles are copied over
    // empty ones, so nothing is freed here).
    take_stream_of(*old);
    writer_.next_seq = old->writer_.next_seq;
    writer_.published = old->writer_.published;
    sent_last_ = old->sent_last_;
    if (old->phase_ == Phase::Fading) {
        old_writer_ = old->old_writer_;
        old_sent_last_ = old->old_sent_last_;
        handover_ = old->handover_;
        phase_ = Phase::Fading;
        faded_ = old->faded_;
        handover_chunks_ = old->handover_chunks_;
        new_outputs_ = old->new_outputs_;
        matched_chunks_ = old->matched_chunks_;
        steady_chunks_ = old->steady_chunks_;
        steady_low_ = old->steady_low_;
        steady_high_ = old->steady_high_;
        crossfading_ = old->crossfading_;
    }
    return true;
}

void EffectBridge::end_handover() {
    phase_ = Phase::None;
    if (handover_.done) handover_.done->store(true, std::memory_order_release);
}

bool EffectBridge::new_has_settled(bool old_processed, const Chunk& dry_left, const Chunk& dry_right) {
    const double fresh = energy(new_left_, new_right_);
    // What the new instance's chunk is measured against: the old one's, or the input while the
    // old one gives no processed sound.
    const double reference = old_processed ? energy(result_left_, result_right_) : energy(dry_left, dry_right);
    const bool silent = reference <= silent_energy, fresh_silent = fresh <= silent_energy;
    // Alike: both instances give the same sound.
    const bool alike = old_processed && (silent ? fresh_silent
                                                : difference_energy(new_left_, new_right_, result_left_, result_right_) <=
                                                      settled_difference * reference);
    matched_chunks_ = alike ? matched_chunks_ + 1 : 0;
    // Steady: its level against the reference holds within steady_spread_db.
    if (silent || fresh_silent) {
        steady_chunks_ = silent && fresh_silent ? steady_chunks_ + 1 : 0;
        if (steady_chunks_ == 0) steady_low_ = steady_high_ = std::numeric_limits<double>::quiet_NaN();
    } else {
        const double ratio = 10.0 * std::log10(fresh / reference);
        const double low = std::isnan(steady_low_) ? ratio : std::min(steady_low_, ratio);
        const double high = std::isnan(steady_high_) ? ratio : std::max(steady_high_, ratio);
        if (high - low > steady_spread_db) {
            steady_low_ = steady_high_ = ratio;
            steady_chunks_ = 1;
        } else {
            steady_low_ = low;
            steady_high_ = high;
            ++steady_chunks_;
        }
    }
    return matched_chunks_ >= handover_match_chunks || steady_chunks_ >= handover_steady_chunks ||
           new_outputs_ >= settle_limit_chunks_;
}

void EffectBridge::fade_to_new(BlockStatus status, bool old_processed, const Chunk& dry_left, const Chunk& dry_right) {
    if (status != BlockStatus::Output) {
        // The new instance gave nothing for this chunk: the old one's sound alone. A new host that
        // died, or never processes, lets the old one go, and its own link takes over as it would.
        if (status == BlockStatus::Stopped || ++handover_chunks_ > handover_wait_chunks) end_handover();
        return;
    }
    ++new_outputs_;
    // The new instance runs on the track's input, unheard, until its output has settled.
    if (!crossfading_ && !new_has_settled(old_processed, dry_left, dry_right)) return;
    crossfading_ = true;
    // Equal gains: the two instances play the same plug-in with the same settings, so their
    // outputs are alike and their sum keeps the level.
    for (std::size_t k = 0; k < bridge_chunk_frames; ++k) {
        if (faded_ < handover_frames_) ++faded_;
        const float g = static_cast<float>(faded_) / static_cast<float>(handover_frames_);
        result_left_[k] += (new_left_[k] - result_left_[k]) * g;
        result_right_[k] += (new_right_[k] - result_right_[k]) * g;
    }
    if (faded_ < handover_frames_) return;
    // The new instance alone from here.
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
    // In the pipelined mode a result is the previous chunk's only when that chunk was sent: after a
    // late chunk that was not, it is an older chunk's, out of time, and is held over like a late one.
    const auto send = [&](ExchangeWriter& link, bool& sent_last, std::span<const std::span<float>> results) {
        const std::uint64_t before = link.next_seq;
        const std::size_t count = std::min<std::size_t>(link.exchange->channels(), inputs.size());
        BlockStatus got =
            exchange_block(link, std::span(inputs).first(count), results, chunk_wait(wait_, offline_), params, {});
        if (!wait_.waits() && got == BlockStatus::Output && !sent_last) got = BlockStatus::Late;
        sent_last = link.next_seq != before;
        return got;
    };
    const BlockStatus status = send(sounding, both ? old_sent_last_ : sent_last_, outputs);
    BlockStatus fresh = BlockStatus::Stopped;
    if (both) {
        const std::array<std::span<float>, 2> new_outputs{new_left_, new_right_};
        fresh = send(writer_, sent_last_, new_outputs);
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
        if (both) fade_to_new(fresh, status == BlockStatus::Output, dry_left, dry_right);
        queue_left_.push(result_left_);
        queue_right_.push(result_right_);
        remember_output();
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
