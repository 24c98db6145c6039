#pragma once
// The GYRE layer assets: a layer's source or impulse description turned into an immutable,
// ready-to-play asset for the engine, with the layer's display texts and waveform list. The
// builders run on the runtime's worker (or in prepare), never on the audio thread; they read no
// files (a file's audio arrives decoded in the description).
#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

#include "gyre_runtime.hpp"
#include "gyre_settings.hpp"

namespace fernhollow {

// The shell's descriptions as the runtime carries them.
struct LayerSourceSpec : SourceSpec {
    explicit LayerSourceSpec(const LayerSource& source) : value(source) { kind = source.kind; }
    LayerSource value;
};
struct LayerImpulseSpec : ImpulseSpec {
    explicit LayerImpulseSpec(const LayerImpulse& impulse) : value(impulse) { kind = impulse.kind; }
    LayerImpulse value;
};

SourceAsset* buildSourceAsset(const LayerSource& spec, double rate, LayerStatus& status);
ImpulseAsset* buildImpulseAsset(int layer, const LayerImpulse& spec, double rate, bool keytrack, LayerStatus& status);
// The two builders over the runtime's descriptions (a missing description is the default one).
AssetBuilders gyreAssetBuilders();

// (min, max) per bin of the mono mix, divided by the buffer's peak: 2 x bins values.
std::vector<float> computePeaks(const float* left, const float* right, int frames, int bins);
// Whole milliseconds and " ms" below one second, else seconds with two decimals and " s".
std::string durationText(double seconds);
// "C4", "F#2" for notes 0..127 (nearest, halves away from zero), else "?".
std::string noteName(float note);

}  // namespace fernhollow
