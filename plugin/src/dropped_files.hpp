#pragma once
// Files dropped on the GYRE page: their bytes are stored in the plug-in's "samples" folder so
// that the sample has a file behind it, then loaded like a picked file.

#include <juce_core/juce_core.h>

#include <functional>

namespace fernhollow {

// The file name a dropped file is stored under: the legal form of `name` (the framework's rule);
// "dropped.wav" when that is empty, "." or "..".
juce::String droppedFileName(const juce::String& name);

// Stores `bytes` in `folder` (created when missing) under droppedFileName(name): an existing file
// with the same bytes is reused, one with other bytes moves the new file to the next free name
// ("dropped2.wav", "dropped3.wav", …). The file is always a direct child of `folder`. Answers the
// file, or sets `error` to "cannot write " + path and answers the empty file.
juce::File storeDroppedFile(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes,
                            juce::String& error);

// storeDroppedFile, then `load` of the stored file; "cannot write " + path when storing failed.
juce::String loadDroppedAudio(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes,
                              const std::function<juce::String(const juce::File&)>& load);

}  // namespace fernhollow
