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

// Switches an entry in or out: a changed flag starts (or turns round) its crossfade; the same
// flag again changes nothing; an index beyond the chain is ignored.
void chain_set_bypass(EffectChain& chain, std::size_t index, bool bypassed);

// Runs the chain in place over one block (both slices as long as the block), with denormals
// flushed to zero for the whole run.
void chain_process(EffectChain& chain, std::span<float> left, std::span<float> right);

// The sum of the effects' latencies, bypassed ones included.
std::uint32_t chain_latency(const EffectChain& chain);

}  // namespace ortle::audio
