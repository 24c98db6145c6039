#pragma once
// Which of the exchange's channels feed a plug-in's audio inputs, on the audio thread. The
// desktop side sends a stereo track as channels 0 and 1 and a side-chain key as 2 and 3; a
// plug-in's main inputs take the track, its side-chain inputs (an LV2 lv2:isSideChain port, a
// VST3 or CLAP second bus) the key. A group of one input (a mono plug-in, a mono side chain)
// takes the mean of its pair, so that a stereo track loses neither side; a group of two takes
// the pair as it is. One track channel alone (a mono source) feeds both inputs of a stereo group.

#include <cstddef>
#include <span>

namespace ortle::plughost {

// The first exchange channel of each group.
inline constexpr std::size_t main_input_channel = 0;
inline constexpr std::size_t side_chain_input_channel = 2;

// Writes `frames` samples for input `index` of a group of `count` inputs whose pair starts at
// exchange channel `first` into `to`: the pair's mean, one channel of it, or silence where the
// exchange has no such channel (and for inputs past the pair). Allocates nothing.
void feed_input(std::span<const float* const> exchange, std::size_t first, std::size_t index, std::size_t count,
                float* to, std::size_t frames) noexcept;

}  // namespace ortle::plughost
