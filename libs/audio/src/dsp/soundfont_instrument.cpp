#include "ortle/audio/dsp/soundfont_instrument.hpp"

#include <algorithm>

namespace ortle::audio {

SoundFontInstrument::SoundFontInstrument(std::unique_ptr<SoundFontSynth> main, std::unique_ptr<SoundFontSynth> clean_di,
                                         std::uint32_t sample_rate)
    : main_(std::move(main)), clean_di_(std::move(clean_di)), sample_rate_(static_cast<double>(sample_rate)) {
    if (clean_di_) {
        scratch_left_.assign(kCleanDiChunk, 0.0f);
        scratch_right_.assign(kCleanDiChunk, 0.0f);
    }
    // At most a block less one frame is dropped at a time.
    const std::size_t block = std::max(main_->block_frames(), clean_di_ ? clean_di_->block_frames() : 1);
    dropped_left_.assign(std::min<std::size_t>(block, 1u << 16), 0.0f);
    dropped_right_.assign(dropped_left_.size(), 0.0f);
    const double period = main_->modulation_period() * sample_rate_;
    // A period shorter than a block, or one that overflows the frame count, restarts nothing.
    if (period >= static_cast<double>(dropped_left_.size()) && period < 1.0e15) period_frames_ = period;
}

}  // namespace ortle::audio
