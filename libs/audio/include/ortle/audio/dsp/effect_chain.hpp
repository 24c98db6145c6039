#pragma once
// An effect chain: the processors a track, bus, rig, rack slot or the master runs over its
// stereo signal, in order, with click-free bypass (a linear 480-sample crossfade) and a
// compensation delay that keeps a bypassed effect's latency in the path, so that the path's
// latency never changes with bypass. Built on the desktop side; on the audio thread it is only
// run, switched and handed back. Nothing here allocates after the build.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/player/chain_calls.hpp"

namespace ortle::audio {

// A delay of exactly n samples on both channels, with one position for both.
struct CompensationDelay {
    std::vector<float> left;
    std::vector<float> right;
    std::uint64_t position = 0;
};

struct EffectChain {
    // Samples of a bypass crossfade; also the length of the work buffers and of the chunks a
    // block is cut into while a fade runs.
    static constexpr std::uint32_t kFade = 480;

    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<std::uint8_t> bypass;                        // 1: switched out
    std::vector<std::optional<CompensationDelay>> compensation;  // for effects with a latency
    std::vector<std::uint32_t> fade;                         // samples left of a crossfade
    std::array<float, kFade> scratch_left{};
    std::array<float, kFade> scratch_right{};
};

// Takes the processors; each one that reports a latency gets a compensation delay of that many
// samples. Every effect starts switched in, with no fade.
std::unique_ptr<EffectChain> new_effect_chain(std::vector<std::unique_ptr<Effect>> effects);

// chain_process, chain_set_bypass, chain_latency and the entry accessors are declared with the
// calls the rack, the rigs and the command applier make (chain_calls.hpp). chain_process runs with
// denormals flushed to zero; chain_latency counts bypassed entries too.

}  // namespace ortle::audio
