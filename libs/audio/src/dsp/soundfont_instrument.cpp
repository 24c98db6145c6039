#include "ortle/audio/dsp/soundfont_instrument.hpp"

namespace ortle::audio {

SoundFontInstrument::SoundFontInstrument(std::unique_ptr<SoundFontSynth> main, std::unique_ptr<SoundFontSynth> clean_di)
    : main_(std::move(main)), clean_di_(std::move(clean_di)) {
    if (clean_di_) {
        scratch_left_.assign(kCleanDiChunk, 0.0f);
        scratch_right_.assign(kCleanDiChunk, 0.0f);
    }
}

}  // namespace ortle::audio
