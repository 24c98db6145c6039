#pragma once
// The user's GYRE presets: ".gyre" files (the preset document as XML text) in the data folder
// "gyre", by safe name; and the list of synth patches a layer may name.

#include <juce_core/juce_core.h>

#include "gyre_settings.hpp"

namespace fernhollow {

// [{"name"}] for every "*.gyre" file, ordered by full path ignoring case.
juce::var listGyrePresets();
// "ok", "cannot create " + folder path, or "write failed"; an existing file is replaced only by
// a complete new one.
juce::String saveGyrePreset(const juce::String& name, const GyreSettings& settings);
// True when the preset was read into `settings` (kind "U", the file's name, not edited);
// `message` gets "cannot read " + file name, the settings reader's refusal, or the sample
// warnings joined with "; ".
bool loadGyrePreset(const juce::String& name, GyreSettings& settings, juce::String& message);
// "ok" or "not found".
juce::String deleteGyrePreset(const juce::String& name);
// The 16 factory programs {"name","kind":"F"}, then the user's presets {"name","kind":"U","qzp"}.
juce::var synthPatchList();

}  // namespace fernhollow
