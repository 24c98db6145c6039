#pragma once
// The one JSON writer for the documents the plug-in sends its pages and stores: one line, object
// keys in insertion order, ": " after a key and ", " between members, text kept as UTF-8 (only
// the quote, the backslash and control characters are escaped), numbers with at most 15 decimal
// places. Values that JSON cannot hold (undefined, methods, binary data, non-finite numbers)
// are written as null.

#include <juce_core/juce_core.h>

namespace fernhollow {

juce::String toJson(const juce::var& value);

}  // namespace fernhollow
