#pragma once
// The eleven GYRE factory presets, each built by its own builder from one start state. Nothing
// is cached: every call builds a fresh record, the same on every call.

#include "gyre_settings.hpp"

namespace fernhollow {

constexpr int gyre_factory_count = 11;

// Preset `index` (below 0 gives 0, above 10 gives 10).
GyreSettings buildGyreFactoryPreset(int index);
juce::String factoryPresetName(int index);

// A preset under construction and the building steps the builders share.
struct FactoryPresetBuilder {
    GyreSettings settings;
    int modCount = 0;

    FactoryPresetBuilder(const juce::String& name, bool legacyWobble);  // the start state
    LayerImpulse& setGeneratedImpulse(int layer, int generator, float seconds, int seed);
    void setLiveImpulse(int layer);
    void drawPresetLoop(float cx, float cy, float rx, float ry, float rotation, float wobble);
    void assignPuckMacros();
    void addPresetMod(int source, int destination, float amount);
};

}  // namespace fernhollow
