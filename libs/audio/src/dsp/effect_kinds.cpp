#include "ortle/audio/dsp/effect_kinds.hpp"

#include <array>

#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/boost.hpp"
#include "ortle/audio/dsp/compressor.hpp"
#include "ortle/audio/dsp/convolution_reverb.hpp"
#include "ortle/audio/dsp/delay.hpp"
#include "ortle/audio/dsp/drive.hpp"
#include "ortle/audio/dsp/equaliser.hpp"
#include "ortle/audio/dsp/gate.hpp"
#include "ortle/audio/dsp/master_limiter.hpp"
#include "ortle/audio/dsp/modulation.hpp"
#include "ortle/audio/dsp/reverb.hpp"
#include "ortle/audio/dsp/tremolo.hpp"
#include "ortle/audio/dsp/tuner.hpp"
#include "ortle/audio/graph/hw_insert.hpp"

namespace ortle::audio {

namespace {

struct Kind {
    std::string_view kind;
    std::span<const EffectParam> params;
};

constexpr std::array<Kind, 23> kKindTables = {{
    {"eq.parametric", kEqParams},
    {"dyn.compressor", kCompressorParams},
    {"dyn.gate", kGateParams},
    {"drive.overdrive", kOverdriveParams},
    {"drive.distortion", kDistortionParams},
    {"drive.fuzz", kFuzzParams},
    {"drive.boost", kBoostParams},
    {"amp.amp", kAmpParams},
    {"mod.tremolo", kTremoloParams},
    {"mod.chorus", kChorusParams},
    {"mod.flanger", kFlangerParams},
    {"mod.phaser", kPhaserParams},
    {"mod.vibe", kVibeParams},
    {"util.tuner", kTunerParams},
    {"master.limiter", kLimiterParams},
    {"reverb.convolution", kConvolutionReverbParams},
    {"delay.digital", kDigitalDelayParams},
    {"delay.tape", kTapeDelayParams},
    {"delay.analog", kAnalogDelayParams},
    {"reverb.plate", kPlateParams},
    {"reverb.hall", kHallParams},
    {"reverb.spring", kSpringParams},
    {"hw.insert", kHwInsertParams},
}};

// The kinds `new_builtin_effect` builds: every table's but the insert's, which the desktop side
// builds from the effect record's values.
constexpr std::array<std::string_view, 22> kKinds = [] {
    std::array<std::string_view, 22> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = kKindTables[i].kind;
    return kinds;
}();

}  // namespace

std::span<const std::string_view> builtin_effect_kinds() { return kKinds; }

std::unique_ptr<Effect> new_builtin_effect(std::string_view kind, std::uint32_t sample_rate) {
    if (kind == "eq.parametric") return std::make_unique<ParametricEq>(sample_rate);
    if (kind == "dyn.compressor") return std::make_unique<Compressor>(sample_rate);
    if (kind == "dyn.gate") return std::make_unique<NoiseGate>(sample_rate);
    if (kind == "drive.overdrive") return std::make_unique<Drive>(DriveVariant::overdrive, sample_rate);
    if (kind == "drive.distortion") return std::make_unique<Drive>(DriveVariant::distortion, sample_rate);
    if (kind == "drive.fuzz") return std::make_unique<Drive>(DriveVariant::fuzz, sample_rate);
    if (kind == "drive.boost") return std::make_unique<Boost>(sample_rate);
    if (kind == "amp.amp") return std::make_unique<Amp>(sample_rate);
    if (kind == "mod.tremolo") return std::make_unique<Tremolo>(sample_rate);
    if (kind == "mod.chorus") return std::make_unique<Modulation>(ModulationVariant::chorus, sample_rate);
    if (kind == "mod.flanger") return std::make_unique<Modulation>(ModulationVariant::flanger, sample_rate);
    if (kind == "mod.phaser") return std::make_unique<Modulation>(ModulationVariant::phaser, sample_rate);
    if (kind == "mod.vibe") return std::make_unique<Modulation>(ModulationVariant::vibe, sample_rate);
    if (kind == "util.tuner") return std::make_unique<Tuner>(sample_rate);
    if (kind == "master.limiter") return std::make_unique<MasterLimiter>(sample_rate);
    if (kind == "reverb.convolution") return new_convolution_reverb(sample_rate);
    if (kind == "delay.digital") return new_delay(0, sample_rate);
    if (kind == "delay.tape") return new_delay(1, sample_rate);
    if (kind == "delay.analog") return new_delay(2, sample_rate);
    if (kind == "reverb.plate") return new_reverb(0, sample_rate);
    if (kind == "reverb.hall") return new_reverb(1, sample_rate);
    if (kind == "reverb.spring") return new_reverb(2, sample_rate);
    return nullptr;
}

std::span<const EffectParam> builtin_effect_params(std::string_view kind) {
    for (const Kind& k : kKindTables) {
        if (k.kind == kind) return k.params;
    }
    return {};
}

ParamIndex builtin_param_index(std::string_view kind, std::string_view name) {
    if (kind == "eq.parametric") return to_param_index(eq_param_index(name));
    return to_param_index(find_param(builtin_effect_params(kind), name));
}

}  // namespace ortle::audio
