/*
 * Builds the sources the player renders: a sample player, soundfont instruments with a silent
 * fallback, and a MIDI output. soundfont_or_silence turns a null font or a failed build into
 * silence, so its callers get a source and no error. One process-wide font, published once through
 * an atomic slot, is handed to each soundfont build, so it must be set before a source is built
 * for that source to receive it.
 */
#include "ortle/audio/player/sources.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "ortle/audio/dsp/resample_linear.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/midi/midi_out.hpp"
#include "ortle/base/cores.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

void render_silence(std::span<float> left, std::span<float> right) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
}

Owned<Instrument> new_silent_source() { return make_owned<Instrument, SilentSource>(); }

// `count` caps how much of `samples` is used; a count past the end takes them all. Equal rates
// copy the input unchanged, and an empty input yields an empty vector rather than a null pointer.
SampleBuffer shared_resampled(std::span<const float> samples, std::size_t count, std::uint32_t from_rate,
                              std::uint32_t to_rate) {
    const auto input = samples.first(std::min(count, samples.size()));
    SampleBuffer buffer;
    buffer.rate = static_cast<double>(to_rate);
    if (from_rate == to_rate) {
        buffer.samples = std::make_shared<const std::vector<float>>(input.begin(), input.end());
    } else if (input.empty()) {
        buffer.samples = std::make_shared<const std::vector<float>>();
    } else {
        // Input samples per output sample: going from 48000 to 24000 gives 2.0.
        const double step = static_cast<double>(from_rate) / static_cast<double>(to_rate);
        const std::uint64_t length = resampled_length(input.size(), from_rate, to_rate);
        buffer.samples = std::make_shared<const std::vector<float>>(
            resample_linear(input, step, static_cast<std::size_t>(length)));
    }
    return buffer;
}

SamplePlayer::SamplePlayer(SampleBuffer buffer) : samples_(std::move(buffer.samples)), rate_(buffer.rate) {}

void SamplePlayer::render(std::span<float> left, std::span<float> right) {
    if (!playing_) {
        render_silence(left, right);
        return;
    }
    const std::size_t frames = std::min(left.size(), right.size());
    const std::size_t have = samples_ ? samples_->size() : 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // The sum wraps when position_ is near the top of its range. A wrapped value is smaller
        // than position_, so the first test below gives silence instead of replaying the start.
        const std::uint64_t at = position_ + i;
        const float v = at >= position_ && at < have ? (*samples_)[static_cast<std::size_t>(at)] : 0.0f;
        left[i] = v;
        right[i] = v;
    }
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Saturates, because a position that wrapped to 0 would make the sample sound again.
    position_ = position_ > most - left.size() ? most : position_ + left.size();
}

// Stopping leaves position_ as it is; starting sets it from the seconds, so 1.5 s at a rate of
// 48000 gives sample 72000.
void SamplePlayer::locate(bool playing, double seconds) {
    if (!playing) {
        playing_ = false;
        return;
    }
    playing_ = true;
    const double at = std::round(seconds * rate_);
    // The negated test also catches NaN, so NaN, zero and negative times all start at sample 0.
    if (!(at > 0.0)) {
        position_ = 0;
    } else if (at >= 18446744073709551615.0) {
        // The limit above rounds to 2^64 as a double, so whatever gets past it fits the integer
        // cast.
        position_ = std::numeric_limits<std::uint64_t>::max();
    } else {
        position_ = static_cast<std::uint64_t>(at);
    }
}

namespace {
// Set once and never freed: readers copy the reference without a lock.
std::atomic<const std::shared_ptr<const SoundFont>*> shared_font_slot{nullptr};
}  // namespace

// The first font that isn't null wins; later calls leave the slot alone.
void set_shared_soundfont(std::shared_ptr<const SoundFont> soundfont) {
    if (!soundfont || shared_font_slot.load(std::memory_order_acquire) != nullptr) return;
    auto* cell = new std::shared_ptr<const SoundFont>(std::move(soundfont));
    const std::shared_ptr<const SoundFont>* expected = nullptr;
    // Two callers can both have seen an empty slot. The exchange lets one publish, and the other
    // deletes its own cell, which no reader has seen.
    if (!shared_font_slot.compare_exchange_strong(expected, cell, std::memory_order_acq_rel)) delete cell;
}

std::shared_ptr<const SoundFont> shared_soundfont() {
    const auto* cell = shared_font_slot.load(std::memory_order_acquire);
    return cell != nullptr ? *cell : nullptr;
}

base::Result<std::unique_ptr<SoundFontInstrument>> new_soundfont_source_with_shared(std::shared_ptr<const SoundFont> soundfont,
                                                                                   std::uint32_t sample_rate) {
    return new_soundfont_instrument(std::move(soundfont), shared_soundfont(), sample_rate);
}

Owned<Instrument> soundfont_or_silence(std::shared_ptr<const SoundFont> soundfont, std::uint32_t sample_rate) {
    if (!soundfont) return new_silent_source();
    auto source = new_soundfont_source_with_shared(std::move(soundfont), sample_rate);
    if (!source) return new_silent_source();
    return Owned<Instrument>(std::move(*source));
}

// The calling thread builds sources alongside the helpers. Passing 0 for `threads` takes the
// number of usable cores as the limit.
std::vector<Owned<Instrument>> soundfonts_or_silence(const std::shared_ptr<const SoundFont>& soundfont,
                                                     std::uint32_t sample_rate, std::size_t count,
                                                     std::size_t threads) {
    std::vector<Owned<Instrument>> built(count);
    if (!soundfont) {
        for (Owned<Instrument>& source : built) source = new_silent_source();
        return built;
    }
    // Each thread takes the next source to build until none is left. The font loads that every
    // build makes run side by side once they have taken the font's samples (soundfont.cpp).
    std::atomic<std::size_t> next{0};
    const auto build = [&] {
        // fetch_add gives each index to one thread, so the threads write different elements
        // without a lock. Relaxed order is enough: the joins below make those writes visible to
        // the caller.
        for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = next.fetch_add(1, std::memory_order_relaxed)) {
            built[k] = soundfont_or_silence(soundfont, sample_rate);
        }
    };
    const std::size_t limit = threads == 0 ? base::usable_cores() : threads;
    // The caller counts as one worker: a limit of 8 with 3 sources starts 2 helpers.
    const std::size_t helpers = std::min(limit, count) > 1 ? std::min(limit, count) - 1 : 0;
    std::vector<base::Thread> started;
    started.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        auto thread = base::start_thread("font-load", build);
        // Not an error: the shared counter leaves the remaining sources to the threads that did
        // start.
        if (!thread) break;
        started.push_back(std::move(*thread));
    }
    build();
    // A helper that ran out of memory left its source unbuilt: it is built here.
    for (base::Thread& thread : started) (void)thread.join();
    for (Owned<Instrument>& source : built)
        if (!source) source = soundfont_or_silence(soundfont, sample_rate);
    return built;
}

Owned<Instrument> make_soundfont_source(const Engine& engine) {
    return soundfont_or_silence(engine.soundfont, engine.sample_rate);
}

// Unlike the soundfont builders, this has no silent fallback: a port that can't be opened is
// reported to the caller.
base::Result<Owned<Instrument>> make_midi_out_source(MidiPortLayer& ports, std::string_view port,
                                                     std::optional<std::uint8_t> channel) {
    ORTLE_TAKE(source, open_midi_out_port(ports, port, channel));
    return Owned<Instrument>(std::move(source));
}

}  // namespace ortle::audio
