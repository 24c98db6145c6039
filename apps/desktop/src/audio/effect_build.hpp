#pragma once
// The engine processors of a project's effects: one effect from its stored record, a whole chain
// with its plug-in effects, sidechain keys and bypass flags, and the impulse files of the amp's
// cabinet and the convolution reverb. Runs on the desktop side; the chain built belongs to the
// caller, which sends it to the engine.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine_neighbours.hpp"
#include "audio/offline_effects.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

// A pass-through effect: leaves the sound as it is, ignores every parameter, has no latency and
// no meter. It stands for a plug-in effect without a plug-in and for an entry that failed.
class NullEffect final : public audio::Effect {
public:
    void process(std::span<float>, std::span<float>) override {}
    void set_param(std::size_t, float) override {}
    void reset() override {}
};

// The two channels of an impulse file at the rate: channel 0, and channel 1 (channel 0 again for
// a mono file); a file of more channels gives its first two. Fails with "{path}: {system text}", "{path}: {WAV reader's text}" or
// "{path}: the file is empty".
base::Result<std::pair<std::vector<float>, std::vector<float>>> load_impulse_response(const std::string& path,
                                                                                      std::uint32_t sample_rate);

// The processor of one effect record by its kind, every stored parameter set on it in the byte
// order of the names (each name resolved through the processor's table; names it lacks are passed
// over). Fails with "Unknown effect \"{}\"." for a kind it does not know, "Cabinet IR
// {}" or "Reverb IR {}" when the amp's or reverb's file does not load. A "plugin" kind gives the
// pass-through (the plug-in itself is the chain's business).
base::Result<std::unique_ptr<audio::Effect>> build_effect(const project::EffectSpec& spec, std::uint32_t sample_rate);

// Builds every effect at 48000 Hz and drops it, as a change does before it takes a chain: the
// builder's sentence for the first effect that cannot be built.
base::Result<void> test_build_effects(const project::EffectChain& effects);

struct BuiltChain {
    std::unique_ptr<audio::EffectChain> chain;
    std::vector<std::string> warnings;
};

// Where a chain's plug-in effects come from: for live playback the slot processors of the
// plug-in link; for an offline render (present only then) the link's offline instances, which
// keep their hosts in the render's keep-alive list until the render ends.
struct ChainBuildContext {
    OfflineEffects* offline = nullptr;
    PluginProcessors* live = nullptr;
    OfflineProcessors* keep_alive = nullptr;
};

// The context of a live chain.
ChainBuildContext live_chain_context(PluginProcessors& plugins);
// The context of a chain an offline render plays, keeping its instances in `keep_alive`; a link
// without offline instances gives the live one.
ChainBuildContext offline_chain_context(PluginProcessors& plugins, OfflineProcessors& keep_alive);

// The chain of the effect records, one entry each: a plug-in effect through the context's plug-in
// processors (offline ones for an offline render), every other through build_effect. An entry
// that cannot be built is a pass-through and its sentence a warning; a sidechain naming one of
// `sidechain_buses` is keyed by that bus, one naming none stays unkeyed with "The sidechain bus
// {} is gone; the effect follows its own signal."; the bypass flags are the records'. Never fails.
BuiltChain build_effect_chain(std::span<const project::EffectSpec> specs, std::uint32_t sample_rate,
                              const ChainBuildContext& context, std::span<const std::string> sidechain_buses);

}  // namespace ortle::desktop
