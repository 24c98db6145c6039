#pragma once
// The guard in front of the framework's JSON parser. JUCE 7's parser recurses once per nesting
// level, gathers an integer's digits in a 64-bit integer and an exponent's in an int without a
// check, and takes the character after a "-" as a digit without looking at it (reading on past a
// 0 byte there). The guard walks a text exactly as that parser would, without recursion, and
// says whether the parser may run on it.

#include <juce_core/juce_core.h>

namespace fernhollow {

// What the framework's parser makes of a text.
enum class JsonTextCheck {
    parses,     // it reads the text without a fault
    malformed,  // it refuses the text, before it reaches anything unsafe
    refused,    // it cannot read the text safely: nesting deeper than 64, an integer part of more
                // than 18 digits, an exponent of more than six digits, or no digit after a "-"
};

// Walks the text as the framework's JSON parser reads it (white space as it skips it, a top-level
// object or array, text after that value ignored).
JsonTextCheck checkJsonText(const juce::String& text);

}  // namespace fernhollow
