/*
 * Builds a sidechain tap that takes ownership of the wrapped effect and keeps the bus number it
 * listens to.
 */
#include "ortle/audio/dsp/sidechain_tap.hpp"

namespace ortle::audio {

SidechainTap::SidechainTap(std::unique_ptr<Effect> inner, std::uint64_t bus) : inner_(std::move(inner)), bus_(bus) {}

std::unique_ptr<SidechainTap> new_sidechain_tap(std::unique_ptr<Effect> inner, std::uint64_t bus) {
    return std::make_unique<SidechainTap>(std::move(inner), bus);
}

}  // namespace ortle::audio
