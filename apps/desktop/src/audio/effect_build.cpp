/*
 * Turns stored effect records into processors the engine can run. A single record is built by its
 * kind, with its impulse file loaded and resampled first where it names one, and its stored
 * parameters applied last. A whole chain sends each record either through that path or to the
 * plug-in source its context selects, then adds the sidechain key and the bypass flags. A record
 * that fails leaves a pass-through and a warning in its place, so positions in the chain match
 * positions in the record list. Nothing is kept between calls.
 */
#include "audio/effect_build.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/convolution_reverb.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/resample_linear.hpp"
#include "ortle/audio/dsp/sidechain_tap.hpp"
#include "ortle/audio/graph/hw_insert.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

// One channel of interleaved samples, at the target rate (a plain copy when the rates agree).
std::vector<float> channel_at_rate(const std::vector<float>& interleaved, std::size_t channels, std::size_t channel,
                                   std::uint32_t from_rate, std::uint32_t to_rate) {
    // Needs at least one channel, because the count is a divisor here and the step of the loop
    // below.
    std::vector<float> one;
    one.reserve(interleaved.size() / channels);
    // Stereo samples lie as L0 R0 L1 R1, so channel 1 of 2 takes indices 1, 3, 5 and so on.
    for (std::size_t i = channel; i < interleaved.size(); i += channels) one.push_back(interleaved[i]);
    // An unknown rate (0) on either side also gives the plain copy, which keeps the division below
    // away from zero.
    if (from_rate == to_rate || from_rate == 0 || to_rate == 0) return one;
    const std::uint64_t length = audio::resampled_length(one.size(), from_rate, to_rate);
    // The ratio is source rate over target rate: 44100 to 48000 gives 0.91875, and 96000 to 48000
    // gives 2.
    return audio::resample_linear(one, double(from_rate) / double(to_rate), static_cast<std::size_t>(length));
}

// A value of the parameter map: absent gives the default, NaN gives `nan_value`.
float param_or(const project::EffectSpec& spec, const char* name, float absent, float nan_value) {
    // Absent and NaN are separate cases because a caller may want different values for them: the
    // hardware insert's "out" is 1 when absent and 0 when NaN. Infinities pass through unchanged.
    const auto it = spec.params.find(name);
    if (it == spec.params.end()) return absent;
    return std::isnan(it->second) ? nan_value : it->second;
}

}  // namespace

base::Result<std::pair<std::vector<float>, std::vector<float>>> load_impulse_response(const std::string& path,
                                                                                      std::uint32_t sample_rate) {
    auto wav = audio::read_take_audio(path);
    if (!wav) {
        // The reader says "Could not read {path}: …" where this file's sentence is "{path}: …".
        const std::string prefix = "Could not read ";
        std::string error = std::move(wav).error();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. "Could not read a.wav: x" becomes "a.wav: x", while an error worded otherwise is
        // passed on whole.
        if (error.rfind(prefix + path + ": ", 0) == 0) error.erase(0, prefix.size());
        return base::fail(std::move(error));
    }
    // The reader keeps the first two channels of a file with more: all an impulse uses.
    const std::size_t channels = std::max<std::size_t>(wav->channels, 1);
    // Checked before the channels are split, so a file that opens but holds no samples is an error
    // and not a silent impulse.
    if (wav->samples.empty()) return base::fail(base::fill("{}: the file is empty", path));
    std::vector<float> left = channel_at_rate(wav->samples, channels, 0, wav->sample_rate, sample_rate);
    // The second channel is min(1, channels - 1): index 1 for stereo and index 0 again for mono.
    // The lower bound of 1 on the channel count keeps the subtraction from wrapping round.
    std::vector<float> right =
        channel_at_rate(wav->samples, channels, std::min<std::size_t>(1, channels - 1), wav->sample_rate, sample_rate);
    return std::pair(std::move(left), std::move(right));
}

base::Result<std::unique_ptr<audio::Effect>> build_effect(const project::EffectSpec& spec, std::uint32_t sample_rate) {
    std::unique_ptr<audio::Effect> effect;
    if (spec.kind == "plugin") {
        // The stored parameters are still offered to the pass-through at the end, where they have
        // no effect.
        effect = std::make_unique<NullEffect>();
    } else if (spec.kind == "amp.amp") {
        // Held as an Amp until the cabinet is set, because the pointer it is moved into afterwards
        // offers only the general effect interface. Without a file the amp stays as constructed;
        // with a file that does not load, the whole effect fails.
        auto amp = std::make_unique<audio::Amp>(sample_rate);
        if (spec.file) {
            auto impulse = load_impulse_response(*spec.file, sample_rate);
            if (!impulse) return base::fail("Cabinet IR " + impulse.error());
            amp->amp_set_ir(impulse->first, impulse->second);
        }
        effect = std::move(amp);
    } else if (spec.kind == "reverb.convolution") {
        if (spec.file) {
            auto impulse = load_impulse_response(*spec.file, sample_rate);
            if (!impulse) return base::fail("Reverb IR " + impulse.error());
            effect = audio::new_convolution_reverb_from(sample_rate, impulse->first, impulse->second, true);
        } else {
            effect = audio::new_convolution_reverb(sample_rate);
        }
    } else if (spec.kind == "hw.insert") {
        // The output pair defaults to 1; a NaN pair or latency counts as 0.
        effect = audio::new_hw_insert(param_or(spec, "out", 1.0f, 0.0f), param_or(spec, "in", 0.0f, 0.0f),
                                      param_or(spec, "latency", 0.0f, 0.0f), param_or(spec, "mix", 1.0f, 1.0f));
    } else {
        // An empty result is how an unknown kind shows itself; it has to be caught before the
        // parameter loop dereferences the effect.
        effect = audio::new_builtin_effect(spec.kind, sample_rate);
        if (!effect) return base::fail(base::fill("Unknown effect \"{}\".", spec.kind));
    }
    // The map keeps its names in byte order.
    for (const auto& [name, value] : spec.params) (void)audio::set_param_by_name(*effect, name, value);
    return effect;
}

base::Result<void> test_build_effects(const project::EffectChain& effects) {
    // The rate effects are test-built at before a change takes them.
    constexpr std::uint32_t kTestBuildRate = 48000;
    // Stops at the first failure. Impulse files are really read here, so a missing one is found,
    // but a "plugin" record passes without its plug-in being tried, since the builder gives a
    // pass-through for that kind.
    for (const project::EffectSpec& spec : effects)
        ORTLE_TRY(build_effect(spec, kTestBuildRate));
    return {};
}

ChainBuildContext live_chain_context(PluginProcessors& plugins) { return ChainBuildContext{nullptr, &plugins, nullptr}; }

ChainBuildContext offline_chain_context(PluginProcessors& plugins, OfflineProcessors& keep_alive) {
    // The cast asks whether the same link object also offers offline instances. If it does not,
    // the keep-alive list is left out of the context and the plug-ins come from the live
    // processors.
    auto* offline = dynamic_cast<OfflineEffects*>(&plugins);
    if (offline == nullptr) return live_chain_context(plugins);
    return ChainBuildContext{offline, &plugins, &keep_alive};
}

namespace {

base::Result<std::unique_ptr<audio::Effect>> plugin_effect(const project::PluginRef& plugin, std::uint32_t sample_rate,
                                                           const ChainBuildContext& context) {
    // The offline route needs both the link and the list that keeps its instances; with either one
    // absent the live processors are used, and without those a pass-through.
    if (context.offline != nullptr && context.keep_alive != nullptr)
        return context.offline->offline_effect_processor(plugin, sample_rate, *context.keep_alive);
    if (context.live == nullptr) return std::unique_ptr<audio::Effect>(std::make_unique<NullEffect>());
    return context.live->realtime_effect_processor(plugin, sample_rate);
}

}  // namespace

BuiltChain build_effect_chain(std::span<const project::EffectSpec> specs, std::uint32_t sample_rate,
                              const ChainBuildContext& context, std::span<const std::string> sidechain_buses) {
    BuiltChain built;
    std::vector<std::unique_ptr<audio::Effect>> processors;
    processors.reserve(specs.size());
    for (const project::EffectSpec& spec : specs) {
        // The plug-in route needs both the kind and a plug-in reference. A "plugin" record without
        // a reference goes to build_effect and becomes a pass-through without a warning.
        base::Result<std::unique_ptr<audio::Effect>> made =
            spec.plugin && spec.kind == "plugin" ? plugin_effect(*spec.plugin, sample_rate, context)
                                                 : build_effect(spec, sample_rate);
        if (!made) {
            built.warnings.push_back(std::move(made).error());
            // The placeholder keeps processor i at record i, which the bypass loop below and the
            // meter list of a chain rely on. The sidechain step is skipped for it.
            processors.push_back(std::make_unique<NullEffect>());
            continue;
        }
        std::unique_ptr<audio::Effect> processor = std::move(*made);
        if (spec.sidechain) {
            const auto it = std::find(sidechain_buses.begin(), sidechain_buses.end(), *spec.sidechain);
            if (it != sidechain_buses.end()) {
                // The key is the bus's position in the list: with buses "a" and "b", a sidechain
                // on "b" gets 1. The list therefore has to be in the bus order of the arrangement.
                processor = audio::new_sidechain_tap(std::move(processor),
                                                     static_cast<std::uint64_t>(it - sidechain_buses.begin()));
            } else {
                built.warnings.push_back(
                    base::fill("The sidechain bus {} is gone; the effect follows its own signal.", *spec.sidechain));
            }
        }
        processors.push_back(std::move(processor));
    }
    built.chain = audio::new_effect_chain(std::move(processors));
    for (std::size_t i = 0; i < specs.size() && i < built.chain->bypass.size(); ++i)
        built.chain->bypass[i] = specs[i].bypass ? 1 : 0;
    return built;
}

}  // namespace ortle::desktop
