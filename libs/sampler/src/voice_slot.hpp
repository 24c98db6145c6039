#pragma once
// The slot a note-on takes in the fixed voice arrays of the built-in instruments.

#include <array>
#include <cstdint>

namespace ortle::sampler {

// The first slot in use with this key and channel (restarted in place); else the first free
// slot; else the one with the smallest start stamp, the first in slot order on ties.
template <class Voice, std::size_t N, class IsFree>
Voice& note_on_slot(std::array<Voice, N>& voices, std::uint8_t key, std::uint8_t channel, IsFree is_free) {
    for (Voice& v : voices)
        if (!is_free(v) && v.key == key && v.channel == channel) return v;
    for (Voice& v : voices)
        if (is_free(v)) return v;
    Voice* oldest = &voices[0];
    for (Voice& v : voices)
        if (v.stamp < oldest->stamp) oldest = &v;
    return *oldest;
}

}  // namespace ortle::sampler
